/*
 * Builds zip files on disk through libarchive's writer: the constructor opens the file, Add
 * appends one regular file at a time, and the destructor closes the archive. The zip is complete
 * only once its writer is destroyed, so it must be read after the writer's scope ends; WriteZip
 * sees to this by keeping its writer local.
 */
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

// Zips made for tests and benchmarks with libarchive, as a user downloads
// them: deflated entries (at the given zlib level), in the order given.
class TZipWriter {
public:
    explicit TZipWriter(const std::string& path, int level = 6) : Zip_(archive_write_new()) {
        archive_write_set_format_zip(Zip_);
        archive_write_set_options(Zip_,
                                  ("zip:compression=deflate,zip:compression-level=" + std::to_string(level)).c_str());
        // A constructor that throws gets no destructor call, so the handle is freed here first.
        if (archive_write_open_filename(Zip_, path.c_str()) != ARCHIVE_OK) {
            archive_write_free(Zip_);
            throw std::runtime_error("cannot write " + path);
        }
    }
    ~TZipWriter() {
        archive_write_close(Zip_);
        archive_write_free(Zip_);
    }
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    void Add(const std::string& name, const std::string& bytes) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The header goes out before the data, so the entry needs its size now.
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        archive_write_header(Zip_, entry);
        archive_write_data(Zip_, bytes.data(), bytes.size());
        archive_entry_free(entry);
    }

private:
    archive* Zip_;
};

inline void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    TZipWriter zip(path);
    for (const auto& [name, bytes] : entries)
        zip.Add(name, bytes);
}
