#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// A zip as a source of files, read where it lies, entry after entry,
// without unpacking it to the disk (libarchive): the KNMI's etmgeg_NNN.zip,
// ECA&D's downloads. An entry is inflated only as far as its reader asks,
// so that a zip of thousands of stations costs the memory of the entries
// read, not of the zip.

// Whether a file's first bytes are those of a zip ("PK" and a local file
// header, or the end record of an empty zip).
bool IsZipStart(std::string_view firstBytes);

struct archive;

// One regular file of the zip, while the zip is read.
class TZipEntry {
public:
    TZipEntry(archive* zip, std::string name, std::string shown)
        : Zip_(zip), Name_(std::move(name)), Shown_(std::move(shown)) {}

    // Its path inside the zip.
    const std::string& Name() const { return Name_; }
    // How messages name it: the zip's path, "/", its path inside.
    const std::string& Shown() const { return Shown_; }

    // Its first bytes: at least `size` of them, or the whole entry when it
    // is shorter. Reads no more than it must.
    std::string_view Prefix(std::size_t size);
    // Whether Prefix has read the whole entry.
    bool Ended() const { return Ended_; }
    // The whole entry.
    std::string_view Whole() { return Prefix(static_cast<std::size_t>(-1)); }
    // The rest of the entry as a stream, for a file read without being held
    // whole: the bytes after those Prefix has read, at most `size` at a
    // time; 0 at its end. No size cap: only an entry recognised as a
    // station file is read this way.
    std::size_t ReadOn(char* into, std::size_t size);
    // The entry as it comes (TChunkReader): first what Prefix has read, then
    // the rest a chunk at a time, an empty view at its end. Prefix is no
    // longer to be called once it has.
    std::string_view Next();

private:
    archive* Zip_;
    std::string Name_;
    std::string Shown_;
    std::string Bytes_;
    bool Ended_ = false;
    bool Streaming_ = false;
};

// Reads the zip at `path` (or in `bytes`, named `shown` in messages), calling
// `visit` for each regular file in it, in the zip's order; what `visit` does
// not read of an entry is skipped. A zip that cannot be read (cut, damaged,
// encrypted, an entry beyond 256 MB) raises TStationFileError naming it.
// Between entries, `cancel` set stops it with TImportError Cancelled.
using TZipVisitor = std::function<void(TZipEntry&)>;
void ReadZipFile(const std::string& path, const TZipVisitor& visit, const std::atomic<bool>* cancel = nullptr);
void ReadZipBytes(std::string_view bytes, const std::string& shown, const TZipVisitor& visit);

// A gzip file (file.txt.gz) as a source of bytes, inflated only as far as
// its reader asks: its first block tells what it is, and a file that is no
// station file costs no more. Opened without blocking, a regular file only;
// never inflated past kStationFileCap (a gzip bomb stops there). Raises
// TStationFileError naming `path` for a file that cannot be read or does
// not inflate.
class TGzipSource {
public:
    explicit TGzipSource(const std::string& path);
    ~TGzipSource();
    TGzipSource(const TGzipSource&) = delete;
    TGzipSource& operator=(const TGzipSource&) = delete;

    std::string_view Prefix(std::size_t size);
    bool Ended() const { return Ended_; }
    // As TZipEntry::Next.
    std::string_view Next();

private:
    std::string Path_;
    int Fd_ = -1;
    archive* Gzip_ = nullptr;
    std::string Bytes_;
    bool Ended_ = false;
    bool Streaming_ = false;
};

// libarchive's reason for its last fault on `reader`, on one line ("" when
// it gives none).
std::string LibarchiveReason(archive* reader);

// The size of the chunks a station file is read in as it comes.
inline constexpr std::size_t kStreamChunk = std::size_t{1} << 20;

// The Next of a source read as it comes (TChunkReader), for the zip's
// entries, the gzip files and the plain files alike: first the bytes its
// Prefix has read (`bytes`), then `read(into, size)` a chunk at a time,
// which gives a count (0 at the end) or raises; an empty view at the end.
template <class TRead> std::string_view NextChunk(std::string& bytes, bool& streaming, bool& ended, const TRead& read) {
    if (!streaming) {
        streaming = true;
        if (!bytes.empty())
            return bytes;
    }
    if (ended)
        return {};
    bytes.resize(kStreamChunk);
    std::size_t got = 0;
    try {
        got = read(bytes.data(), bytes.size());
    } catch (...) {
        bytes.clear();
        throw;
    }
    bytes.resize(got);
    ended = got == 0;
    return bytes;
}
