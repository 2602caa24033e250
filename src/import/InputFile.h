#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <sys/stat.h>

// The bytes of one input file, read whole before any of it is parsed.
class TInputFile {
public:
    TInputFile(std::unique_ptr<char[]> bytes, std::size_t size) : Bytes_(std::move(bytes)), Size_(size) {}
    explicit TInputFile(std::string bytes) : Grown_(std::move(bytes)) {}

    std::string_view Bytes() const { return Bytes_ ? std::string_view(Bytes_.get(), Size_) : std::string_view(Grown_); }

private:
    std::unique_ptr<char[]> Bytes_;
    std::size_t Size_ = 0;
    std::string Grown_; // a file that grew while it was read
};

// An input file open for reading without blocking (O_NONBLOCK: a FIFO or a
// device named as input is never waited for), with what fstat says of it;
// closed with it. `Error` is the errno of an open or fstat that failed.
class TOpenInput {
public:
    explicit TOpenInput(const std::string& path);
    ~TOpenInput();
    TOpenInput(const TOpenInput&) = delete;
    TOpenInput& operator=(const TOpenInput&) = delete;

    // Raises TStationFileError naming `path` unless the file opened and is
    // a regular file: "lecture impossible (…)" with the system's reason (a
    // folder's included), or "(ce n'est pas un fichier ordinaire)".
    void RequireRegular(const std::string& path) const;

    int Fd() const { return Fd_; }
    int Error() const { return Error_; }
    const struct stat& Info() const { return Info_; }

private:
    int Fd_ = -1;
    int Error_ = 0;
    struct stat Info_ {};
};

// Reads the regular file at `path` whole. A file that cannot be read
// (missing, a folder, a device, no permission) or is longer than
// kStationFileCap raises TStationFileError naming `path`.
TInputFile ReadInputFile(const std::string& path);
