/*
 * Opens a file relative to a folder descriptor, accepts it only if it is a regular file within a
 * byte cap, and hands out its bytes in order. The two free functions go through TSafeFile, which
 * owns the descriptor and counts what has been read, so successive reads share one position and
 * one cap. A missing file gives an empty optional, while the other faults end in a TProgramError
 * that quotes the shown path.
 */
#include "data/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/Errors.h"
#include "data/SystemReason.h"

namespace {

std::string Quoted(const std::string& path) {
    return "« " + path + " »";
}

[[noreturn]] void Fail(const std::string& shownPath, const std::string& fault) {
    throw TProgramError(Quoted(shownPath) + " : " + fault);
}

[[noreturn]] void FailTooLong(const std::string& shownPath, std::size_t maxBytes) {
    Fail(shownPath, "plus de " + std::to_string(maxBytes) + " octets : ce n'est pas un fichier du programme");
}

} // namespace

std::optional<TSafeFile> TSafeFile::OpenAt(int folderFd, const std::string& name, const std::string& shownPath,
                                           std::size_t maxBytes, TLinkRule links) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (links == TLinkRule::Refuse ? O_NOFOLLOW : 0);
    int fd = -1;
    do {
        fd = ::openat(folderFd, name.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved at once, because the fstatat below may overwrite errno before the message is
        // built.
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        // O_NOFOLLOW makes the open of a link fail with ELOOP.
        struct stat info {};
        // ELOOP also comes from too many links among the folders of the path, so the name itself
        // is examined before the message blames a link.
        if (error == ELOOP && links == TLinkRule::Refuse &&
            ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
            Fail(shownPath, "c'est un lien symbolique, qui n'est pas suivi");
        Fail(shownPath, "lecture impossible (" + SystemReason(error) + ")");
    }
    // From here the object owns the descriptor, so its destructor closes it when a check below
    // throws. The size stays 0 until fstat has given it.
    TSafeFile file(fd, shownPath, 0, maxBytes);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        Fail(shownPath, "lecture impossible (" + SystemReason(errno) + ")");
    if (S_ISDIR(info.st_mode))
        Fail(shownPath, "lecture impossible (" + SystemReason(EISDIR) + ")");
    if (!S_ISREG(info.st_mode))
        Fail(shownPath, "lecture impossible (ce n'est pas un fichier ordinaire)");
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        FailTooLong(shownPath, maxBytes);
    file.Size_ = static_cast<std::uint64_t>(info.st_size);
    return file;
}

TSafeFile::TSafeFile(int fd, std::string shownPath, std::uint64_t size, std::size_t maxBytes)
    : Fd(fd), ShownPath(std::move(shownPath)), Size_(size), MaxBytes(maxBytes) {}

TSafeFile::~TSafeFile() {
    if (Fd >= 0)
        ::close(Fd);
}

// The source is left with -1, which its destructor skips; otherwise the descriptor would be closed
// twice.
TSafeFile::TSafeFile(TSafeFile&& other) noexcept
    : Fd(std::exchange(other.Fd, -1)), ShownPath(std::move(other.ShownPath)), Size_(other.Size_),
      MaxBytes(other.MaxBytes), Done(other.Done) {}

std::string TSafeFile::Read(std::size_t count) {
    std::string bytes;
    // Room for what the file still holds, at most: the learned models' few
    // MB are not copied again at each doubling of the string.
    bytes.reserve(std::min<std::uint64_t>(count, Size_ > Done ? Size_ - Done : 0));
    char buffer[65536];
    while (bytes.size() < count) {
        // With count 100000, full reads ask for 65536 bytes, then 34464. A short read just makes
        // the loop ask again.
        const std::size_t wanted = std::min(sizeof buffer, count - bytes.size());
        const ssize_t got = ::read(Fd, buffer, wanted);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            Fail(ShownPath, "lecture impossible (" + SystemReason(errno) + ")");
        }
        if (got == 0)
            break;
        // The size fstat gives is only a hint: the file may grow while it is
        // read, so the cap holds on the bytes read.
        if (Done + static_cast<std::size_t>(got) > MaxBytes)
            FailTooLong(ShownPath, MaxBytes);
        Done += static_cast<std::size_t>(got);
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

std::string TSafeFile::ReadRest() {
    std::string bytes;
    // The comparison keeps the unsigned subtraction from wrapping when more has been read than
    // fstat announced.
    bytes.reserve(Size_ > Done ? static_cast<std::size_t>(Size_) - Done : 0);
    for (;;) {
        const std::string more = Read(65536);
        // Read returns nothing only at the end of the file: 70000 bytes come as 65536, 4464, then
        // an empty piece.
        if (more.empty())
            return bytes;
        bytes += more;
    }
}

std::optional<std::string> ReadSafeFileAt(int folderFd, const std::string& name, const std::string& shownPath,
                                          std::size_t maxBytes, TLinkRule links) {
    std::optional<TSafeFile> file = TSafeFile::OpenAt(folderFd, name, shownPath, maxBytes, links);
    if (!file)
        return std::nullopt;
    return file->ReadRest();
}

std::optional<std::string> ReadSafeFile(const std::string& path, std::size_t maxBytes, TLinkRule links) {
    // AT_FDCWD resolves a relative path from the working directory. Refuse covers only the last
    // name of the path; links among its folders are still followed.
    return ReadSafeFileAt(AT_FDCWD, path, path, maxBytes, links);
}
