/*
 * Reads zip and gzip files through libarchive, inflating on demand. ReadZipFile and ReadZipBytes
 * open an archive and hand it to ReadEntries, which moves from header to header and passes the
 * visitor a TZipEntry on that one shared reader, so an entry can be read only during its visit.
 * Prefix gathers bytes in Bytes_; Next first gives those out, then refills the same buffer chunk
 * after chunk, and Ended_ records the read of zero bytes that marks the end. TGzipSource does the
 * same over a single raw stream, with a descriptor and a reader of its own.
 */
#include "import/ZipSource.h"

#include <cerrno>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/SystemReason.h"
#include "import/StationRecord.h"

std::string LibarchiveReason(archive* reader) {
    // libarchive's own words, in English, kept on the message's one line
    // (some of them end with a line feed).
    const char* text = reader ? archive_error_string(reader) : nullptr;
    std::string reason;
    // The cast keeps bytes of 0x80 and above, negative where char is signed, from passing for
    // control characters.
    for (const char* c = text; c && *c; ++c)
        reason += static_cast<unsigned char>(*c) < ' ' ? ' ' : *c;
    while (!reason.empty() && reason.back() == ' ')
        reason.pop_back();
    return reason;
}

namespace {

// Far more than any station's element file (a century of days is 1.4 MB)
// or KNMI's daily file (3.4 MB): an entry that inflates beyond it is no
// station file, and stops before it fills the memory.
constexpr std::size_t kLargestEntry = 256u << 20;

struct TArchiveFree {
    void operator()(archive* zip) const { archive_read_free(zip); }
};
using TArchive = std::unique_ptr<archive, TArchiveFree>;

[[noreturn]] void ZipFault(archive* zip, const std::string& shown) {
    // Copied out before the throw, since unwinding frees the reader that owns the text.
    const std::string reason = LibarchiveReason(zip);
    throw TStationFileError(
        shown, 0, "zip illisible ou abîmé" + (reason.empty() ? std::string() : " (libarchive : " + reason + ")"));
}

TArchive NewZipReader() {
    TArchive zip(archive_read_new());
    if (!zip)
        throw TStationFileError("zip", 0, "mémoire insuffisante pour lire un zip");
    archive_read_support_format_zip(zip.get());
    return zip;
}

void ReadEntries(archive* zip, const std::string& shown, const TZipVisitor& visit, const std::atomic<bool>* cancel) {
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(zip, &entry);
        if (status == ARCHIVE_EOF)
            return;
        // ARCHIVE_WARN still leaves a usable entry; only the graver codes below it end the
        // reading.
        if (status < ARCHIVE_WARN)
            ZipFault(zip, shown);
        if (cancel != nullptr && cancel->load())
            throw TImportError(TImportError::TKind::Cancelled, "importation annulée : rien n'a été écrit ni remplacé");
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const char* path = archive_entry_pathname(entry);
        const std::string name = path ? path : "";
        // Messages and station.txt name it on one line, whatever its name.
        std::string printable = name;
        // A name such as "a\nb.txt" is shown as "a?b.txt", while Name() keeps the bytes as they
        // are.
        for (char& c : printable)
            c = static_cast<unsigned char>(c) < ' ' || c == '\x7f' ? '?' : c;
        TZipEntry file(zip, name, shown + "/" + printable);
        visit(file);
    }
}

} // namespace

bool IsZipStart(std::string_view firstBytes) {
    return firstBytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) ||
           firstBytes.substr(0, 4) == std::string_view("PK\x05\x06", 4);
}

std::string_view TZipEntry::Prefix(std::size_t size) {
    constexpr std::size_t kChunk = 64 * 1024;
    // Bytes already held are kept, so a longer prefix reads only what is lacking: after
    // Prefix(4096), Prefix(100000) asks for 65536 bytes, then for 30368 if the first read came
    // full.
    while (!Ended_ && Bytes_.size() < size) {
        const std::size_t before = Bytes_.size();
        // Tested before each read, so Bytes_ can pass the limit by one chunk at most.
        if (before > kLargestEntry)
            throw TStationFileError(Shown_, 0,
                                    "fichier de plus de 256 Mo dans le zip : ce n'est pas un fichier de station");
        const std::size_t want = std::min(kChunk, size - before);
        Bytes_.resize(before + want);
        const la_ssize_t got = archive_read_data(Zip_, Bytes_.data() + before, want);
        if (got < 0) {
            Bytes_.resize(before);
            ZipFault(Zip_, Shown_);
        }
        Bytes_.resize(before + static_cast<std::size_t>(got));
        // Only a read of zero bytes marks the end: an entry of exactly `size` bytes is not yet
        // Ended when this returns.
        Ended_ = got == 0;
    }
    return Bytes_;
}

std::size_t TZipEntry::ReadOn(char* into, std::size_t size) {
    // A read of size 0 would give 0 and be taken below for the end of the entry.
    if (Ended_ || size == 0)
        return 0;
    const la_ssize_t got = archive_read_data(Zip_, into, size);
    if (got < 0)
        ZipFault(Zip_, Shown_);
    Ended_ = got == 0;
    return static_cast<std::size_t>(got);
}

std::string_view TZipEntry::Next() {
    // The view given lies in Bytes_, which the following call refills, so it must be used up
    // before asking again.
    return NextChunk(Bytes_, Streaming_, Ended_, [this](char* into, std::size_t size) {
        const la_ssize_t got = archive_read_data(Zip_, into, size);
        if (got < 0)
            ZipFault(Zip_, Shown_);
        return static_cast<std::size_t>(got);
    });
}

void ReadZipFile(const std::string& path, const TZipVisitor& visit, const std::atomic<bool>* cancel) {
    TArchive zip = NewZipReader();
    if (archive_read_open_filename(zip.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK)
        ZipFault(zip.get(), path);
    ReadEntries(zip.get(), path, visit, cancel);
}

void ReadZipBytes(std::string_view bytes, const std::string& shown, const TZipVisitor& visit) {
    TArchive zip = NewZipReader();
    if (archive_read_open_memory(zip.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        ZipFault(zip.get(), shown);
    ReadEntries(zip.get(), shown, visit, nullptr);
}

TGzipSource::TGzipSource(const std::string& path) : Path_(path) {
    do {
        // O_NONBLOCK keeps the open of a FIFO without a writer from hanging before fstat can turn
        // it away.
        Fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (Fd_ < 0 && errno == EINTR);
    if (Fd_ < 0)
        throw TStationFileError(path, 0, "lecture impossible (" + SystemReason(errno) + ")");
    struct stat info {};
    // The destructor does not run when a constructor throws, so each failure from here on closes
    // Fd_ itself.
    if (::fstat(Fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(Fd_);
        throw TStationFileError(path, 0, "lecture impossible (ce n'est pas un fichier ordinaire)");
    }
    Gzip_ = archive_read_new();
    if (Gzip_ == nullptr) {
        ::close(Fd_);
        throw TStationFileError(path, 0, "mémoire insuffisante pour lire un fichier gzip");
    }
    archive_read_support_filter_gzip(Gzip_);
    // The raw format gives the inflated stream as one entry, whose header must be read before its
    // data.
    archive_read_support_format_raw(Gzip_);
    archive_entry* entry = nullptr;
    if (archive_read_open_fd(Gzip_, Fd_, 64 * 1024) != ARCHIVE_OK ||
        archive_read_next_header(Gzip_, &entry) != ARCHIVE_OK) {
        const std::string shown = path;
        try {
            ZipFault(Gzip_, shown);
        } catch (const TStationFileError&) {
            archive_read_free(Gzip_);
            ::close(Fd_);
            throw TStationFileError(shown, 0, "fichier gzip illisible ou abîmé");
        }
    }
}

TGzipSource::~TGzipSource() {
    // archive_read_open_fd leaves the descriptor to its caller: it is closed here, once the reader
    // using it is gone.
    archive_read_free(Gzip_);
    ::close(Fd_);
}

std::string_view TGzipSource::Prefix(std::size_t size) {
    constexpr std::size_t kChunk = 64 * 1024;
    while (!Ended_ && Bytes_.size() < size) {
        const std::size_t before = Bytes_.size();
        if (before > kStationFileCap)
            throw TStationFileError(Path_, 0, StationFileTooLong());
        const std::size_t want = std::min(kChunk, size - before);
        Bytes_.resize(before + want);
        const la_ssize_t got = archive_read_data(Gzip_, Bytes_.data() + before, want);
        if (got < 0) {
            // Drops the bytes resize added for a read that failed, so Bytes_ holds inflated data
            // only.
            Bytes_.resize(before);
            throw TStationFileError(Path_, 0, "fichier gzip illisible ou abîmé");
        }
        Bytes_.resize(before + static_cast<std::size_t>(got));
        Ended_ = got == 0;
    }
    return Bytes_;
}

std::string_view TGzipSource::Next() {
    return NextChunk(Bytes_, Streaming_, Ended_, [this](char* into, std::size_t size) {
        const la_ssize_t got = archive_read_data(Gzip_, into, size);
        if (got < 0)
            throw TStationFileError(Path_, 0, "fichier gzip illisible ou abîmé");
        return static_cast<std::size_t>(got);
    });
}
