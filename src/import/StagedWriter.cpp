#include "import/StagedWriter.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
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

[[noreturn]] void LinkRefused(const std::string& path) {
    throw TImportError(TImportError::TKind::Write,
                       QuotedName(path) +
                           " est un lien symbolique, que l'importation ne suit pas : rien n'a été écrit");
}

int OpenDirectory(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A folder inside the folder open as `folderFd`, never through a link.
int OpenDirectoryAt(int folderFd, const std::string& name) {
    int fd = -1;
    do {
        fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool IsLinkAt(int folderFd, const std::string& name) {
    struct stat info {};
    return ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

bool IsFolderAt(int folderFd, const std::string& name) {
    struct stat info {};
    return ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name no one can guess: six characters drawn from 62, as mkdtemp(3)
// draws them, from the system's random source.
std::string RandomSuffix() {
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t count = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    if (got < sizeof bytes) {
        // No random source: the clock still changes between attempts, and
        // O_EXCL keeps a planted name from being used.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        auto mixed = static_cast<unsigned long long>(now.tv_nsec) ^ static_cast<unsigned long long>(::getpid()) << 32;
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(mixed);
            mixed >>= 8;
        }
    }
    std::string suffix;
    for (const unsigned char byte : bytes)
        suffix += kLetters[byte % kLetters.size()];
    return suffix;
}

// The whole text to a new file `name` in the folder open as `folderFd`. It
// is not flushed here: every staged file is flushed at once before any is
// renamed (FlushStaged). On a failure the file is removed and the error
// raised names `shownPath`, the file it stands for.
void WriteNewFile(int folderFd, const std::string& name, std::string_view text, const std::string& shownPath) {
    int fd = -1;
    do {
        fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        WriteFailure(shownPath, "écriture impossible", errno);
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlinkat(folderFd, name.c_str(), 0);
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
        ::unlinkat(folderFd, name.c_str(), 0);
        WriteFailure(shownPath, "écriture impossible", error);
    }
}

// Flushes one staged file to the disk; the error raised names `shownPath`.
void FlushFile(int folderFd, const std::string& name, const std::string& shownPath) {
    int fd = -1;
    do {
        fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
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

bool IsStagingName(const std::string& name) {
    return name.compare(0, kStagingPrefix.size(), kStagingPrefix) == 0;
}

// Removes the staging folders in the folder open as `folderFd` that no
// running import holds: those of an import that was killed before it could
// remove them. A running import holds the lock of each of its staging
// folders until it ends. Only a real folder is entered: a link of that name
// (from an archive unpacked from someone's tarball) is left as it is, and
// so are the files it points to.
void RemoveStaleStaging(int folderFd) {
    for (const std::string& name : FolderEntries(folderFd)) {
        if (!IsStagingName(name) || !IsFolderAt(folderFd, name))
            continue;
        const int fd = OpenDirectoryAt(folderFd, name);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Only the files an import stages are there; anything else
            // (a folder) keeps the staging folder. unlinkat removes a link
            // itself, never what it points to.
            for (const std::string& staged : FolderEntries(fd))
                ::unlinkat(fd, staged.c_str(), 0);
            ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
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

std::vector<std::string> FolderEntries(int folderFd) {
    std::vector<std::string> names;
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

TStagedWriter::TStagedWriter(const std::string& archive, const std::atomic<bool>* cancel)
    : Cancel_(cancel), Archive_(archive) {
    MakeArchiveFolders(archive);
    // The archive folder itself is the one the user named: a link to it is
    // followed. Everything inside is reached from it.
    ArchiveFd_ = OpenDirectory(archive);
    if (ArchiveFd_ < 0)
        WriteFailure(archive, "dossier inaccessible", errno);
    Folders_.push_back({"", ArchiveFd_});
    // The lock is the archive folder's own: nothing is added to the archive
    // for it, and it goes with the process however that ends.
    for (;;) {
        if (::flock(ArchiveFd_, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno == EINTR) {
            if (Cancelled())
                return;
            continue;
        }
        if (errno != EWOULDBLOCK)
            WriteFailure(archive, "verrouillage du dossier impossible", errno);
        if (Cancelled())
            return;
        const timespec pause{0, 50'000'000};
        ::nanosleep(&pause, nullptr);
    }
    RemoveStaleStaging(ArchiveFd_);
    for (const std::string& name : FolderEntries(ArchiveFd_)) {
        if (IsHiddenName(name) || !IsFolderAt(ArchiveFd_, name))
            continue;
        const int fd = OpenDirectoryAt(ArchiveFd_, name);
        if (fd < 0)
            continue;
        RemoveStaleStaging(fd);
        ::close(fd);
    }
}

TStagedWriter::~TStagedWriter() {
    // What was set aside goes back where the renames did not all happen,
    // and is deleted where they did; either way the staging is emptied.
    for (const TAside& aside : Aside_) {
        if (!aside.SetAside)
            continue;
        const std::string asideName = "retire-" + aside.Name;
        if (!Done_)
            ::renameat2(aside.Staging->Fd, asideName.c_str(), aside.Staging->FolderFd, aside.Name.c_str(),
                        RENAME_NOREPLACE);
        ::unlinkat(aside.Staging->Fd, asideName.c_str(), 0);
    }
    for (const TStaged& staged : Staged_)
        if (!staged.InPlace)
            ::unlinkat(staged.Staging->Fd, staged.Name.c_str(), 0);
    for (const TStagingFolder& folder : StagingFolders_) {
        ::unlinkat(folder.FolderFd, folder.Name.c_str(), AT_REMOVEDIR);
        ::close(folder.Fd);
    }
    for (auto it = CreatedFolders_.rbegin(); it != CreatedFolders_.rend(); ++it)
        ::unlinkat(ArchiveFd_, it->c_str(), AT_REMOVEDIR);
    // A year folder whose every month went with the renames goes too (it
    // stays while it holds anything).
    for (const TAside& aside : Aside_)
        if (Done_ && !aside.Staging->Folder.empty())
            ::unlinkat(ArchiveFd_, aside.Staging->Folder.c_str(), AT_REMOVEDIR);
    for (const TFolder& folder : Folders_)
        if (folder.Fd != ArchiveFd_)
            ::close(folder.Fd);
    for (auto it = CreatedAbove_.rbegin(); it != CreatedAbove_.rend(); ++it)
        ::rmdir(it->c_str());
    for (const TFileSystem& fileSystem : FileSystems_)
        ::close(fileSystem.Fd);
    if (ArchiveFd_ >= 0)
        ::close(ArchiveFd_);
}

// Makes `path`, the archive the user named, and the folders above it that
// are missing. Their entries are made durable with the files' (SyncEntries).
void TStagedWriter::MakeArchiveFolders(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) == 0)
        return;
    if (errno != ENOENT)
        WriteFailure(path, "dossier inaccessible", errno);
    const std::string parent = ParentOf(path);
    if (parent != path)
        MakeArchiveFolders(parent);
    if (::mkdir(path.c_str(), 0777) != 0) {
        if (errno == EEXIST)
            return;
        WriteFailure(path, "création du dossier impossible", errno);
    }
    CreatedAbove_.push_back(path);
}

int TStagedWriter::FolderFd(const std::string& folder, const std::string& shownPath) {
    for (const TFolder& known : Folders_)
        if (known.Name == folder)
            return known.Fd;
    const int fd = OpenDirectoryAt(ArchiveFd_, folder);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return -1;
        if (IsLinkAt(ArchiveFd_, folder))
            LinkRefused(JoinPath(Archive_, folder));
        WriteFailure(shownPath, "dossier inaccessible", error);
    }
    Folders_.push_back({folder, fd});
    return fd;
}

const TStagedWriter::TStagingFolder& TStagedWriter::StagingFolder(const std::string& folder,
                                                                  const std::string& shownPath) {
    for (const TStagingFolder& staging : StagingFolders_)
        if (staging.Folder == folder)
            return staging;
    int folderFd = FolderFd(folder, shownPath);
    if (folderFd < 0) {
        if (::mkdirat(ArchiveFd_, folder.c_str(), 0777) == 0)
            CreatedFolders_.push_back(folder);
        else if (errno != EEXIST)
            WriteFailure(JoinPath(Archive_, folder), "création du dossier impossible", errno);
        folderFd = FolderFd(folder, shownPath);
        if (folderFd < 0)
            WriteFailure(JoinPath(Archive_, folder), "création du dossier impossible", ENOENT);
    }
    // mkdtemp(3), relative to the folder's descriptor: a random name, made
    // only where nothing of that name is.
    std::string name;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        name = std::string(kStagingPrefix) + RandomSuffix();
        error = ::mkdirat(folderFd, name.c_str(), 0700) == 0 ? 0 : errno;
    }
    if (error != 0)
        WriteFailure(shownPath, "écriture impossible", error);
    const int fd = OpenDirectoryAt(folderFd, name);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        if (fd >= 0)
            ::close(fd);
        ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
        WriteFailure(shownPath, "écriture impossible", error);
    }
    StagingFolders_.push_back({folder, name, JoinPath(JoinPath(Archive_, folder), name), fd, folderFd});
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

const std::string& TStagedWriter::Stage(const std::string& folder, const std::string& name, std::string_view text,
                                        const std::string& shownPath) {
    const TStagingFolder& staging = StagingFolder(folder, shownPath);
    WriteNewFile(staging.Fd, name, text, shownPath);
    Staged_.push_back({&staging, name, shownPath, false});
    return staging.Path;
}

void TStagedWriter::RemoveWithRenames(const std::string& folder, const std::string& name,
                                      const std::string& shownPath) {
    const TStagingFolder& staging = StagingFolder(folder, shownPath);
    Aside_.push_back({&staging, name, shownPath, false});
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
        FlushFile(staged.Staging->Fd, staged.Name, staged.Shown);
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
        ::fsync(folder.FolderFd);
    if (!CreatedFolders_.empty())
        ::fsync(ArchiveFd_);
    for (const std::string& created : CreatedAbove_) {
        const int fd = OpenDirectory(ParentOf(created));
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

void TStagedWriter::PutInPlace(const std::function<void(std::size_t index)>& placed) {
    FlushStaged();
    // The files to remove go aside first, in one rename each within their
    // folder's file system: a rename that fails here leaves every file where
    // it was (the destructor puts back those already aside).
    for (TAside& aside : Aside_) {
        const std::string asideName = "retire-" + aside.Name;
        if (::renameat(aside.Staging->FolderFd, aside.Name.c_str(), aside.Staging->Fd, asideName.c_str()) != 0) {
            if (errno == ENOENT)
                continue;
            WriteFailure(aside.Shown, "suppression impossible", errno);
        }
        aside.SetAside = true;
    }
    std::vector<std::string> inPlace;
    for (std::size_t i = 0; i < Staged_.size(); ++i) {
        TStaged& staged = Staged_[i];
        if (::renameat(staged.Staging->Fd, staged.Name.c_str(), staged.Staging->FolderFd, staged.Name.c_str()) != 0)
            WriteFailure(staged.Shown, "mise en place impossible", errno, inPlace);
        staged.InPlace = true;
        inPlace.push_back(staged.Shown);
        if (placed)
            placed(i);
    }
    Done_ = true;
    SyncEntries();
    CreatedFolders_.clear(); // they hold the files now
    CreatedAbove_.clear();
}
