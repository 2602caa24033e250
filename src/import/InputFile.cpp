#include "import/InputFile.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/SystemReason.h"
#include "import/StationRecord.h"

TOpenInput::TOpenInput(const std::string& path) {
    do {
        Fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (Fd_ < 0 && errno == EINTR);
    if (Fd_ < 0 || ::fstat(Fd_, &Info_) != 0)
        Error_ = errno;
}

TOpenInput::~TOpenInput() {
    if (Fd_ >= 0)
        ::close(Fd_);
}

void TOpenInput::RequireRegular(const std::string& path) const {
    if (Error_ != 0 || S_ISDIR(Info_.st_mode))
        throw TStationFileError(path, 0, "lecture impossible (" + SystemReason(Error_ != 0 ? Error_ : EISDIR) + ")");
    if (!S_ISREG(Info_.st_mode))
        throw TStationFileError(path, 0, "lecture impossible (ce n'est pas un fichier ordinaire)");
}

TInputFile ReadInputFile(const std::string& path) {
    const auto fail = [&](int error) {
        return TStationFileError(path, 0, "lecture impossible (" + SystemReason(error) + ")");
    };
    const TOpenInput input(path);
    input.RequireRegular(path);
    const int fd = input.Fd();
    const struct stat& info = input.Info();

    // Read at the size fstat gives, into a buffer that is not zero-filled
    // first, then once more into a small buffer to see the end: the file may
    // have grown since, and a guess in between would cost a copy of the
    // whole file.
    if (static_cast<std::size_t>(info.st_size) > kStationFileCap)
        throw TStationFileError(path, 0, StationFileTooLong());
    const auto size = static_cast<std::size_t>(info.st_size);
    auto bytes = std::make_unique_for_overwrite<char[]>(size);
    std::size_t got = 0;
    std::string grown; // what came after that size
    for (;;) {
        char probe[4096];
        const bool full = got == size;
        const ssize_t count = full ? ::read(fd, probe, sizeof probe) : ::read(fd, bytes.get() + got, size - got);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw fail(errno);
        }
        if (count == 0)
            break;
        if (full) {
            grown.append(probe, static_cast<std::size_t>(count));
            if (got + grown.size() > kStationFileCap)
                throw TStationFileError(path, 0, StationFileTooLong());
        } else
            got += static_cast<std::size_t>(count);
    }
    if (grown.empty())
        return TInputFile(std::move(bytes), got);
    return TInputFile(std::string(bytes.get(), got) + grown);
}
