/*
 * Serves bytes on demand: each layer asks the one below for at most a given count, and a count of
 * 0 means the end. TLineStream cuts what its reader gives into lines, refilling its buffer only
 * when no LF is left in it. TGunzipStream::Read drives libarchive, which calls back into Pull for
 * compressed bytes.
 */
#include "import/ByteStreams.h"

#include <algorithm>

#include <archive.h>
#include <archive_entry.h>

#include "import/StationRecord.h"
#include "import/ZipSource.h"

namespace {

constexpr std::size_t kChunk = 256 * 1024;

} // namespace

TByteReader Joined(std::string_view head, const TByteReader& rest) {
    // The count lives in the closure, so calls resume where the last stopped: a 10-byte head read
    // 4 bytes at a time gives 4, 4, 2, then `rest`. The short 2 is not the end.
    return [head, &rest, given = std::size_t{0}](char* into, std::size_t size) mutable -> std::size_t {
        if (given < head.size()) {
            const std::size_t count = std::min(size, head.size() - given);
            head.copy(into, count, given);
            given += count;
            return count;
        }
        return rest(into, size);
    };
}

bool TLineStream::Next(std::string_view& line) {
    for (;;) {
        const std::size_t end = Buffer_.find('\n', At_);
        if (end != std::string::npos) {
            line = std::string_view(Buffer_).substr(At_, end - At_);
            At_ = end + 1;
            break;
        }
        // Checked before each refill, so the buffer never outgrows Longest_ plus one chunk. Line_
        // counts lines already returned, hence the + 1.
        if (Buffer_.size() - At_ > Longest_)
            throw TStationFileError(Shown_, Line_ + 1,
                                    "ligne de plus de " + std::to_string(Longest_ / 1024) +
                                        " ko : ce n'est pas une ligne de ces fichiers");
        if (Ended_) {
            // A last line without LF is still returned; a final LF adds no empty line after it.
            if (At_ >= Buffer_.size())
                return false;
            line = std::string_view(Buffer_).substr(At_);
            At_ = Buffer_.size();
            break;
        }
        // Only the start of a line is moved, never the chunk read before.
        Buffer_.erase(0, At_);
        At_ = 0;
        const std::size_t before = Buffer_.size();
        Buffer_.resize(before + kChunk);
        const std::size_t got = Bytes_(Buffer_.data() + before, kChunk);
        // Drops the unfilled tail, whose zero bytes would otherwise be read as text.
        Buffer_.resize(before + got);
        Ended_ = got == 0;
    }
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    ++Line_;
    return true;
}

TGunzipStream::TGunzipStream(const TByteReader& source, const std::string& shown)
    : Source_(source), Shown_(shown), Compressed_(kChunk), Gzip_(archive_read_new()) {
    if (Gzip_ == nullptr)
        throw TStationFileError(shown, 0, "mémoire insuffisante pour décompresser le fichier");
    archive_read_support_filter_gzip(Gzip_);
    // The raw format presents the inflated bytes as a single entry, whose header must be read
    // before its data.
    archive_read_support_format_raw(Gzip_);
    archive_entry* entry = nullptr;
    Opened_ = archive_read_open(Gzip_, this, nullptr, &TGunzipStream::Pull, nullptr) == ARCHIVE_OK &&
              archive_read_next_header(Gzip_, &entry) == ARCHIVE_OK;
    if (!Opened_ && Error_)
        std::rethrow_exception(Error_);
}

TGunzipStream::~TGunzipStream() {
    archive_read_free(Gzip_);
}

std::size_t TGunzipStream::Read(char* into, std::size_t size) {
    const la_ssize_t got = archive_read_data(Gzip_, into, size);
    if (got < 0)
        Fail();
    return static_cast<std::size_t>(got);
}

ssize_t TGunzipStream::Pull(archive*, void* self, const void** buffer) {
    // libarchive calls this from C: an exception of the source is kept and
    // raised again once libarchive has returned.
    auto* gunzip = static_cast<TGunzipStream*>(self);
    try {
        // libarchive reads from Compressed_ after this returns, so the buffer is a member, not a
        // local.
        const std::size_t got = gunzip->Source_(gunzip->Compressed_.data(), gunzip->Compressed_.size());
        *buffer = gunzip->Compressed_.data();
        return static_cast<ssize_t>(got);
    } catch (...) {
        gunzip->Error_ = std::current_exception();
        return -1;
    }
}

void TGunzipStream::Fail() {
    // The source's own error comes first: libarchive's failure is then only its consequence.
    if (Error_)
        std::rethrow_exception(Error_);
    const std::string reason = LibarchiveReason(Gzip_);
    throw TStationFileError(
        Shown_, 0, "fichier gzip illisible ou abîmé" + (reason.empty() ? "" : " (libarchive : " + reason + ")"));
}
