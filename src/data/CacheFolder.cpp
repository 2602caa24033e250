#include "data/CacheFolder.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <dirent.h>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/ArchiveStation.h"
#include "data/Errors.h"
#include "data/SafeFile.h"

namespace {

// The cache's lock, a file of its own that is never replaced, so that every
// writer locks the same one.
constexpr const char* kLockFile = "verrou";
// A writer waits this long for another to finish before it gives up writing
// (a cache only saves time); a write takes milliseconds.
constexpr auto kLockWait = std::chrono::seconds(5);

std::string Quoted(const std::string& path) {
    return "« " + path + " »";
}

class TDescriptor {
public:
    explicit TDescriptor(int fd) : Fd(fd) {}
    ~TDescriptor() {
        if (Fd >= 0)
            ::close(Fd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return Fd; }
    int Release() { return std::exchange(Fd, -1); }

private:
    int Fd;
};

int OpenRetrying(int folderFd, const char* name, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::openat(folderFd, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool IsLink(int folderFd, const char* name) {
    struct stat info {};
    return ::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// A staging name nobody can guess: the file's own name and 16 random hex
// digits, the way mkstemp makes its names, since no mkstemp takes a folder's
// descriptor.
std::string StagingName(std::string_view name) {
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        random = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (static_cast<std::uint64_t>(::getpid()) << 32);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string staged = "." + std::string(name) + ".";
    for (int digit = 0; digit < 16; ++digit)
        staged += kHex[(random >> (4 * digit)) & 15];
    return staged;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// An exclusive hold on the cache's lock file, or none when it cannot be
// had in time.
class TLock {
public:
    explicit TLock(int folderFd)
        : Fd(OpenRetrying(folderFd, kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                          0644)) {
        struct stat info {};
        if (Fd.Get() < 0 || ::fstat(Fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
            return;
        const auto until = std::chrono::steady_clock::now() + kLockWait;
        for (;;) {
            if (::flock(Fd.Get(), LOCK_EX | LOCK_NB) == 0) {
                Held = true;
                return;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > until)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    bool IsHeld() const { return Held; }

private:
    TDescriptor Fd;
    bool Held = false;
};

// What writers that died mid-way left of `name`: their staging files
// (".name." and 16 hex digits; "name.en-cours-PID" from earlier versions).
// Removed under the lock, where no living writer stages; unlinkat removes
// a link itself, never what it points to.
void RemoveLeftovers(int folderFd, std::string_view name) {
    const int listed = ::dup(folderFd);
    if (listed < 0)
        return;
    DIR* folder = ::fdopendir(listed);
    if (!folder) {
        ::close(listed);
        return;
    }
    ::rewinddir(folder);
    const std::string staged = "." + std::string(name) + ".";
    const std::string earlier = std::string(name) + ".en-cours-";
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view entryName = entry->d_name;
        if ((entryName.size() == staged.size() + 16 && entryName.substr(0, staged.size()) == staged) ||
            entryName.substr(0, earlier.size()) == earlier)
            leftovers.emplace_back(entryName);
    }
    ::closedir(folder);
    for (const std::string& leftover : leftovers) {
        struct stat info {};
        if (::fstatat(folderFd, leftover.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode))
            ::unlinkat(folderFd, leftover.c_str(), 0);
    }
}

} // namespace

std::optional<TCacheFolder> TCacheFolder::Open(const std::filesystem::path& archive, bool create) {
    const TDescriptor folder(OpenRetrying(AT_FDCWD, archive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return std::nullopt;
    const std::string name(kArchiveCacheFolder);
    const std::string shown = (archive / name).string();
    if (create && ::mkdirat(folder.Get(), name.c_str(), 0755) != 0 && errno != EEXIST)
        return std::nullopt;
    TDescriptor cache(OpenRetrying(folder.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (cache.Get() < 0) {
        if (IsLink(folder.Get(), name.c_str()))
            throw TProgramError(Quoted(shown) + " : c'est un lien symbolique, qui n'est pas suivi");
        return std::nullopt;
    }
    return TCacheFolder(cache.Release(), shown);
}

TCacheFolder::~TCacheFolder() {
    if (Fd_ >= 0)
        ::close(Fd_);
}

TCacheFolder::TCacheFolder(TCacheFolder&& other) noexcept
    : Fd_(std::exchange(other.Fd_, -1)), ShownFolder(std::move(other.ShownFolder)) {}

std::string TCacheFolder::Shown(std::string_view name) const {
    return ShownFolder + "/" + std::string(name);
}

bool TCacheFolder::Replace(std::string_view name, std::string_view bytes) const {
    const std::string target(name);
    const auto refuse = [&](const std::string& what) { return TProgramError(Quoted(Shown(name)) + " : " + what); };
    const TLock lock(Fd_);
    if (!lock.IsHeld()) {
        if (IsLink(Fd_, kLockFile))
            throw TProgramError(Quoted(Shown(kLockFile)) + " : c'est un lien symbolique, qui n'est pas suivi");
        return false;
    }
    RemoveLeftovers(Fd_, name);
    // Checked under the lock, where no other writer of the program changes
    // it; a rename replaces a link itself, never its target, but a link
    // there is someone else's doing and is left as it is.
    struct stat info {};
    if (::fstatat(Fd_, target.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode))
            throw refuse("c'est un lien symbolique, qui n'est pas suivi");
        if (!S_ISREG(info.st_mode))
            throw refuse("ce n'est pas un fichier ordinaire");
    }
    // O_EXCL never opens what is already there, a link included.
    std::string staged;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        staged = StagingName(name);
        fd = OpenRetrying(Fd_, staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, bytes);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::renameat(Fd_, staged.c_str(), Fd_, target.c_str()) != 0) {
        ::unlinkat(Fd_, staged.c_str(), 0);
        return false;
    }
    return true;
}

std::optional<std::string> ReadCacheFile(const std::filesystem::path& archive, std::string_view name,
                                         std::size_t maxBytes) {
    try {
        const std::optional<TCacheFolder> cache = TCacheFolder::Open(archive, false);
        if (!cache)
            return std::nullopt;
        const std::string file(name);
        return ReadSafeFileAt(cache->Fd(), file, cache->Shown(file), maxBytes);
    } catch (const TProgramError&) {
        return std::nullopt;
    }
}
