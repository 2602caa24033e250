#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

// Files read as streams, never held whole: a recognised station file of
// any size (a Météo-France department's whole history) costs the memory of
// a chunk and a line. Bytes are pulled from a TByteReader; a gzip stream is
// inflated by libarchive as it is read.

// Fills `into` with at most `size` bytes; 0 at the end. May raise
// TStationFileError.
using TByteReader = std::function<std::size_t(char* into, std::size_t size)>;

// `head`, then what `rest` gives: a stream whose first bytes were read to
// recognise it. Both must outlive the reader.
TByteReader Joined(std::string_view head, const TByteReader& rest);

// A stream read line after line, without the LF or CR LF; lines numbered
// from 1. A line longer than `longest` raises TStationFileError naming
// `shown` and the line.
class TLineStream {
public:
    TLineStream(const TByteReader& bytes, const std::string& shown, std::size_t longest)
        : Bytes_(bytes), Shown_(shown), Longest_(longest) {}

    // The next line, valid until the next call; false at the end.
    bool Next(std::string_view& line);
    int Line() const { return Line_; }

private:
    const TByteReader& Bytes_;
    const std::string& Shown_;
    std::size_t Longest_;
    std::string Buffer_;
    std::size_t At_ = 0;
    bool Ended_ = false;
    int Line_ = 0;
};

struct archive;

// A gzip stream inflated as it is read, its compressed bytes pulled from
// `source`. libarchive reads ahead as it opens one: a stream it cannot
// open (no gzip after all, or cut short of its first blocks) is told by
// Opened(), not raised; a fault after that raises TStationFileError naming
// `shown` ("fichier gzip illisible ou abîmé"), and an error of `source` is
// raised as it was.
class TGunzipStream {
public:
    TGunzipStream(const TByteReader& source, const std::string& shown);
    ~TGunzipStream();
    TGunzipStream(const TGunzipStream&) = delete;
    TGunzipStream& operator=(const TGunzipStream&) = delete;

    bool Opened() const { return Opened_; }
    // At most `size` inflated bytes; 0 at the end.
    std::size_t Read(char* into, std::size_t size);

private:
    static ssize_t Pull(archive*, void* self, const void** buffer);
    [[noreturn]] void Fail();

    const TByteReader& Source_;
    const std::string& Shown_;
    std::vector<char> Compressed_;
    std::exception_ptr Error_;
    archive* Gzip_ = nullptr;
    bool Opened_ = false;
};
