#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Reading a file the program keeps beside its records (station.txt,
// complements.csv, the stated evenings, the caches), which anyone who handed
// over the archive may have replaced: by a FIFO or a device, whose open or
// read would block for ever; by an endless or huge file; by a symbolic link
// to somewhere else. The month-file loader's guards, for every such file.

enum class TLinkRule {
    Refuse, // a symbolic link in the file's place is refused, never followed
    Follow, // a link is followed (a file the user named on purpose)
};

// The whole of the regular file at `path`, at most `maxBytes` bytes, or
// nothing when there is no file of that name. Opened without blocking
// (O_NONBLOCK), and read only once fstat says it is a regular file. Raises a
// TProgramError naming the file for anything else: a link under
// TLinkRule::Refuse, a folder, a FIFO or a device, a file longer than
// `maxBytes` (checked on the bytes read, not only on the size announced),
// a system error.
std::optional<std::string> ReadSafeFile(const std::string& path, std::size_t maxBytes,
                                        TLinkRule links = TLinkRule::Refuse);

// The same, for `name` in the folder open as `folderFd` (openat), so that a
// folder renamed or replaced on the way cannot redirect the read; `shownPath`
// is the name the messages give.
std::optional<std::string> ReadSafeFileAt(int folderFd, const std::string& name, const std::string& shownPath,
                                          std::size_t maxBytes, TLinkRule links = TLinkRule::Refuse);

// A regular file open for reading by those rules, for a reader that checks
// what the file's first bytes declare before it reads the rest (the cache).
class TSafeFile {
public:
    // Nothing when there is no file of that name; the faults of
    // ReadSafeFileAt otherwise, `maxBytes` capping the size fstat gives.
    static std::optional<TSafeFile> OpenAt(int folderFd, const std::string& name, const std::string& shownPath,
                                           std::size_t maxBytes, TLinkRule links = TLinkRule::Refuse);
    ~TSafeFile();
    TSafeFile(TSafeFile&& other) noexcept;
    TSafeFile& operator=(TSafeFile&&) = delete;
    TSafeFile(const TSafeFile&) = delete;

    // The size fstat gave when it was opened.
    std::uint64_t Size() const { return Size_; }
    // Up to `count` bytes from where the last read stopped: fewer only at
    // the file's end.
    std::string Read(std::size_t count);
    // The rest of the file, raising the fault of a file longer than
    // `maxBytes` when it has grown past it.
    std::string ReadRest();

private:
    TSafeFile(int fd, std::string shownPath, std::uint64_t size, std::size_t maxBytes);
    int Fd;
    std::string ShownPath;
    std::uint64_t Size_;
    std::size_t MaxBytes;
    std::size_t Done = 0;
};
