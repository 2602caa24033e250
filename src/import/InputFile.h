#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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

// Reads the regular file at `path` whole. A file that cannot be read
// (missing, a folder, a device, no permission) or is longer than
// kStationFileCap raises TStationFileError naming `path`.
TInputFile ReadInputFile(const std::string& path);
