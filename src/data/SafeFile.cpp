#include "data/SafeFile.h"

#include <cerrno>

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

struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
};

} // namespace

std::optional<std::string> ReadSafeFileAt(int folderFd, const std::string& name, const std::string& shownPath,
                                          std::size_t maxBytes, TLinkRule links) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (links == TLinkRule::Refuse ? O_NOFOLLOW : 0);
    int fd = -1;
    do {
        fd = ::openat(folderFd, name.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        // O_NOFOLLOW makes the open of a link fail with ELOOP.
        struct stat info {};
        if (error == ELOOP && links == TLinkRule::Refuse &&
            ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
            Fail(shownPath, "c'est un lien symbolique, qui n'est pas suivi");
        Fail(shownPath, "lecture impossible (" + SystemReason(error) + ")");
    }
    TCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        Fail(shownPath, "lecture impossible (" + SystemReason(errno) + ")");
    if (S_ISDIR(info.st_mode))
        Fail(shownPath, "lecture impossible (" + SystemReason(EISDIR) + ")");
    if (!S_ISREG(info.st_mode))
        Fail(shownPath, "lecture impossible (ce n'est pas un fichier ordinaire)");
    const std::string tooLong =
        "plus de " + std::to_string(maxBytes) + " octets : ce n'est pas un fichier du programme";
    if (static_cast<std::size_t>(info.st_size) > maxBytes)
        Fail(shownPath, tooLong);

    // The size fstat gives is only a hint: the file may grow while it is
    // read, so the cap holds on the bytes read.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            Fail(shownPath, "lecture impossible (" + SystemReason(errno) + ")");
        }
        if (count == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(count) > maxBytes)
            Fail(shownPath, tooLong);
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

std::optional<std::string> ReadSafeFile(const std::string& path, std::size_t maxBytes, TLinkRule links) {
    return ReadSafeFileAt(AT_FDCWD, path, path, maxBytes, links);
}
