#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// An archive's DOSSIER/.cache, open by its descriptor, where the program
// keeps what it may compute again (the learned models, the bilan's digest).
// Anyone who handed over the archive may have planted links there: nothing
// is ever written, replaced or read through one. Every name is opened
// relative to the folder's descriptor, a link in the place of .cache or of
// a file the program would write is refused with a message naming it, and a
// file is staged under a name nobody can guess before it is renamed into
// its place.
class TCacheFolder {
public:
    // The cache of the archive `archive` (a folder the user named: a link
    // there is followed), made when `create` and missing. Nothing when there
    // is none, or it cannot be made or opened (a read-only archive, .cache
    // taken by a file): a cache only ever saves time. Raises TProgramError,
    // naming it, when .cache is a symbolic link.
    static std::optional<TCacheFolder> Open(const std::filesystem::path& archive, bool create);

    ~TCacheFolder();
    TCacheFolder(TCacheFolder&& other) noexcept;
    TCacheFolder& operator=(TCacheFolder&&) = delete;
    TCacheFolder(const TCacheFolder&) = delete;

    int Fd() const { return Fd_; }
    // The name the messages give to the cache's file `name`.
    std::string Shown(std::string_view name) const;

    // Puts `bytes` in the place of the file `name`, whole or not at all:
    // written to a new file of an unpredictable name beside it, then renamed
    // over it, under the cache's lock so that two writers never mix. False
    // when it cannot be written (a full disk, a read-only folder, the lock
    // held too long by another writer). Raises TProgramError, naming it,
    // when `name` is a symbolic link or anything but a regular file.
    bool Replace(std::string_view name, std::string_view bytes) const;

private:
    TCacheFolder(int fd, std::string shown) : Fd_(fd), ShownFolder(std::move(shown)) {}
    int Fd_;
    std::string ShownFolder;
};

// The bytes of the cache's file `name` in the archive `archive`, read by
// the safe reader (a regular file, no link, at most `maxBytes`); none when
// there is no such file or it cannot be read: what a cache keeps is then
// computed again, and writing it says what is in its place.
std::optional<std::string> ReadCacheFile(const std::filesystem::path& archive, std::string_view name,
                                         std::size_t maxBytes);
