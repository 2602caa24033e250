#include "import/StagedWriter.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "data/ArchiveStation.h"
#include "data/SystemReason.h"
#include "import/StationRecord.h"

namespace {

[[noreturn]] void WriteFailure(const std::string& path, const std::string& what, int error,
                               std::vector<std::string> inPlace = {}) {
    throw TImportError(TImportError::TKind::Write, QuotedName(path) + " : " + what + " (" + SystemReason(error) + ")",
                       std::move(inPlace));
}

int OpenDirectory(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Makes the entries of a folder durable: a new file's name, a rename.
void SyncDirectory(const std::string& path) {
    const int fd = OpenDirectory(path);
    if (fd < 0)
        return; // the entries are written anyway, only later
    ::fsync(fd);
    ::close(fd);
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The whole text to `path`, a new file. It is not flushed here: every staged
// file is flushed at once before any is renamed (FlushStaged). On a failure
// the file is removed and the error raised names `shownPath`, the month file
// it stands for.
void WriteNewFile(const std::string& path, std::string_view text, const std::string& shownPath) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        WriteFailure(shownPath, "écriture impossible", errno);
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(path.c_str());
        WriteFailure(shownPath, "écriture impossible", error);
    };
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        done += static_cast<std::size_t>(count);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        WriteFailure(shownPath, "écriture impossible", error);
    }
}

// Flushes one staged file to the disk; the error raised names `shownPath`.
void FlushFile(const std::string& path, const std::string& shownPath) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        WriteFailure(shownPath, "écriture impossible", errno);
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        WriteFailure(shownPath, "écriture impossible", error);
    }
    ::close(fd);
}

// Linux reports the write-back errors of a whole file system through
// syncfs(2) from 5.8 on; before, syncfs flushes but may return 0 after an
// error, and only fsync on each file tells it.
bool SyncfsReportsErrors() {
    utsname name{};
    if (::uname(&name) != 0)
        return false;
    unsigned major = 0;
    unsigned minor = 0;
    if (std::sscanf(name.release, "%u.%u", &major, &minor) != 2)
        return false;
    return major > 5 || (major == 5 && minor >= 8);
}

// The entries of a folder, without "." and "..".
std::vector<std::string> EntryNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Removes the staging folders in `folder` that no running import holds:
// those of an import that was killed before it could remove them. A running
// import holds the lock of each of its staging folders until it ends.
void RemoveStaleStaging(const std::string& folder) {
    for (const std::string& name : EntryNames(folder)) {
        if (name.compare(0, kStagingPrefix.size(), kStagingPrefix) != 0)
            continue;
        const std::string path = JoinPath(folder, name);
        const int fd = OpenDirectory(path);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Only the files an import stages are there; anything else
            // keeps the folder.
            for (const std::string& staged : EntryNames(path))
                ::unlink(JoinPath(path, staged).c_str());
            ::rmdir(path.c_str());
        }
        ::close(fd);
    }
}

} // namespace

std::string JoinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return path;
}

TStagedWriter::TStagedWriter(const std::string& archive, const std::atomic<bool>* cancel)
    : Cancel_(cancel), Archive_(archive) {
    MakeFolders(archive, archive);
    ArchiveFd_ = OpenDirectory(archive);
    if (ArchiveFd_ < 0)
        WriteFailure(archive, "dossier inaccessible", errno);
    // The lock is the archive folder's own: nothing is added to the archive
    // for it, and it goes with the process however that ends.
    for (;;) {
        if (::flock(ArchiveFd_, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            WriteFailure(archive, "verrouillage du dossier impossible", errno);
        if (Cancelled())
            return;
        const timespec pause{0, 50'000'000};
        ::nanosleep(&pause, nullptr);
    }
    RemoveStaleStaging(archive);
    for (const std::string& name : EntryNames(archive)) {
        const std::string path = JoinPath(archive, name);
        if (!IsHiddenName(name) && IsFolder(path))
            RemoveStaleStaging(path);
    }
}

TStagedWriter::~TStagedWriter() {
    for (const TStaged& staged : Staged_)
        if (!staged.Staged.empty())
            ::unlink(staged.Staged.c_str());
    for (const TStagingFolder& folder : StagingFolders_) {
        ::rmdir(folder.Path.c_str());
        ::close(folder.Fd);
    }
    for (auto it = Created_.rbegin(); it != Created_.rend(); ++it)
        ::rmdir(it->c_str());
    for (const TFileSystem& fileSystem : FileSystems_)
        ::close(fileSystem.Fd);
    if (ArchiveFd_ >= 0)
        ::close(ArchiveFd_);
}

// Makes `path` and the folders above it that are missing. Their entries are
// made durable with the files' (SyncEntries).
void TStagedWriter::MakeFolders(const std::string& path, const std::string& shownPath) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) == 0)
        return;
    if (errno != ENOENT)
        WriteFailure(shownPath, "dossier inaccessible", errno);
    const std::string parent = ParentOf(path);
    if (parent != path)
        MakeFolders(parent, shownPath);
    if (::mkdir(path.c_str(), 0777) != 0) {
        if (errno == EEXIST)
            return;
        WriteFailure(path, "création du dossier impossible", errno);
    }
    Created_.push_back(path);
}

const TStagedWriter::TStagingFolder& TStagedWriter::StagingFolder(const std::string& folder,
                                                                  const std::string& shownPath) {
    for (const TStagingFolder& staging : StagingFolders_)
        if (staging.Folder == folder)
            return staging;
    std::string pattern = JoinPath(folder, std::string(kStagingPrefix) + "XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr)
        WriteFailure(shownPath, "écriture impossible", errno);
    const int fd = OpenDirectory(pattern);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        ::rmdir(pattern.c_str());
        WriteFailure(shownPath, "écriture impossible", error);
    }
    StagingFolders_.push_back({folder, pattern, fd});
    HoldFileSystem(fd);
    return StagingFolders_.back();
}

// A file system that staging folders are on, held open from before the
// first file is staged there: syncfs(2) on it then reports every write-back
// error since.
void TStagedWriter::HoldFileSystem(int folderFd) {
    struct stat info {};
    if (::fstat(folderFd, &info) != 0) {
        FlushEach_ = true;
        return;
    }
    for (const TFileSystem& fileSystem : FileSystems_)
        if (fileSystem.Device == info.st_dev)
            return;
    const int fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        FlushEach_ = true;
        return;
    }
    FileSystems_.push_back({info.st_dev, fd});
}

const std::string& TStagedWriter::Stage(const std::string& target, std::string_view text) {
    const std::string folder = ParentOf(target);
    MakeFolders(folder, target);
    const TStagingFolder& staging = StagingFolder(folder, target);
    const std::size_t slash = target.find_last_of('/');
    std::string staged = JoinPath(staging.Path, slash == std::string::npos ? target : target.substr(slash + 1));
    WriteNewFile(staged, text, target);
    Staged_.push_back({std::move(staged), target});
    return staging.Path;
}

// Every staged file on the disk before any is renamed: one syncfs per file
// system instead of one fsync per file (a few hundred flushes of the journal
// on ext4). Where syncfs fails, or cannot tell a failure, each file is
// flushed on its own, so that the error names its file.
void TStagedWriter::FlushStaged() {
    bool flushed = !FlushEach_ && SyncfsReportsErrors();
    for (const TFileSystem& fileSystem : FileSystems_)
        flushed = flushed && ::syncfs(fileSystem.Fd) == 0;
    if (flushed)
        return;
    for (const TStaged& staged : Staged_)
        FlushFile(staged.Staged, staged.Target);
}

// The renames and the new folders made durable: one syncfs per file system,
// or where it fails, an fsync of each folder.
void TStagedWriter::SyncEntries() {
    bool synced = !FlushEach_;
    for (const TFileSystem& fileSystem : FileSystems_)
        synced = synced && ::syncfs(fileSystem.Fd) == 0;
    if (synced)
        return;
    for (const TStagingFolder& folder : StagingFolders_)
        SyncDirectory(folder.Folder);
    for (const std::string& created : Created_)
        SyncDirectory(ParentOf(created));
}

void TStagedWriter::PutInPlace(const std::function<void(std::size_t index)>& placed) {
    FlushStaged();
    std::vector<std::string> inPlace;
    for (std::size_t i = 0; i < Staged_.size(); ++i) {
        TStaged& staged = Staged_[i];
        if (::rename(staged.Staged.c_str(), staged.Target.c_str()) != 0)
            WriteFailure(staged.Target, "mise en place impossible", errno, inPlace);
        staged.Staged.clear();
        inPlace.push_back(staged.Target);
        if (placed)
            placed(i);
    }
    SyncEntries();
    Created_.clear(); // they hold the files now
}
