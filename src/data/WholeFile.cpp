/*
 * Replaces a file's content by way of a temporary file in the same folder: create, set
 * permissions, write, sync, close, rename. The order matters, because the rename must come only
 * when the content is complete. Each failing step after the creation removes the temporary file
 * and throws the system's reason.
 */
#include "data/WholeFile.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/Errors.h"
#include "data/SystemReason.h"

namespace {

// A temporary name in the file's own folder, so that the rename stays on one
// file system; hidden, so that a listing of the folder does not show it.
std::string TemporaryName(const std::string& path, unsigned attempt) {
    // The counter is shared by the whole process and atomic, so two threads writing the same path
    // get different names.
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(attempt);
}

[[noreturn]] void Fail(int error) {
    throw TProgramError(SystemReason(error));
}

} // namespace

void WriteWholeFile(const std::string& path, std::string_view bytes) {
    // QSaveFile would do the same, but tells its failures only in English.
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        Fail(EISDIR);

    std::string temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt) {
        temporary = TemporaryName(path, attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL refuses a name already taken, which leads to another attempt under a new name;
        // the loop gives up once attempt 100 finds its name taken too.
        if (fd < 0 && errno != EINTR && (errno != EEXIST || attempt >= 100))
            Fail(errno);
    }
    // The error is passed by value, so close and unlink cannot change it through errno.
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        Fail(error);
    };
    // The umask reduces the mode given to open, so an existing file's permission bits are set
    // explicitly.
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        fail(errno);
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            fail(errno);
        // write may take fewer bytes than asked: if 4 of 10 are taken, the next call starts at
        // byte 4 and asks for 6.
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(fd) != 0)
        fail(errno);
    // The lambda is not used from here on, as it would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        Fail(error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        Fail(error);
    }
}
