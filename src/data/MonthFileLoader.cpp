#include "data/MonthFileLoader.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/CodeTables.h"
#include "data/Errors.h"
#include "data/MonthFileReader.h"

namespace {

// The system's reason for a failed open (or a failed fstat right after it),
// as the load's error code. Besides the obvious ones (ENOENT 2,
// a missing folder on the way included; EACCES, EPERM, EISDIR 5; EMFILE,
// ENFILE 4):
// - ENOTDIR, ENAMETOOLONG, ELOOP: 3, "path not found": the name cannot lead
//   to a file, because a folder on the way is a file, the name is too long,
//   or symbolic links go round in a loop;
// - ENXIO, ENODEV, EOVERFLOW, ETXTBSY and anything unforeseen: 5, the file is
//   there in some form but cannot be opened for reading;
// - EAGAIN / EWOULDBLOCK: 32, "sharing violation": another program holds a
//   lease on the file, which a non-blocking open reports instead of waiting;
// - ENOMEM: 8, "not enough memory";
// - EIO: 100, the disk failed.
int OpenErrorCode(int error) {
    switch (error) {
    case ENOENT:
        return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
        return kErrorAccessDenied;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
        return kErrorTooManyOpenFiles;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return kErrorSharingViolation;
    case ENOMEM:
        return kErrorNotEnoughMemory;
    case EIO:
        return kErrorDiskRead;
    default:
        return kErrorAccessDenied;
    }
}

// An open file descriptor, closed on every path out of the load.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : Fd(fd) {}
    ~TFileDescriptor() {
        if (Fd >= 0)
            ::close(Fd);
    }
    TFileDescriptor(TFileDescriptor&& other) noexcept : Fd(std::exchange(other.Fd, -1)) {}
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(TFileDescriptor&&) = delete;

    int Get() const { return Fd; }

private:
    int Fd;
};

// The file's path: the name alone in the working directory, else the folder
// and the name with one "/" between them (none added after a folder that
// already ends with one). Built as one string, in one allocation, where
// std::filesystem::path would take eight.
std::string MonthFilePath(const std::string& directory, std::string_view fileName) {
    std::string path;
    path.reserve(directory.size() + 1 + fileName.size());
    path += directory;
    if (!directory.empty() && directory.back() != '/')
        path += '/';
    path += fileName;
    return path;
}

// Opens the month file for reading, or raises the error of the open.
//
// O_NONBLOCK keeps a FIFO (or a device) in the file's place from hanging the
// open while it waits for a writer; such a thing is then refused like a
// directory, since only a regular file is a month file. The flag is left set:
// it changes nothing for reads of a regular file, which never wait and never
// report EAGAIN, so clearing it would only cost two more system calls.
// Symbolic links are followed. The file is opened read-only and nothing more:
// POSIX has no share modes, so other programs may still write to it while it
// is read.
TFileDescriptor OpenMonthFile(const std::string& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw TInOutError(OpenErrorCode(errno));
    TFileDescriptor file(fd);

    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        throw TInOutError(OpenErrorCode(errno));
    if (!S_ISREG(info.st_mode))
        throw TInOutError(kErrorAccessDenied);
    return file;
}

// A failed read of the open file is error 100, "disk read error"; the slots
// read before it stay as they are.
class TFileByteSource final : public TByteSource {
public:
    explicit TFileByteSource(TFileDescriptor file) : File(std::move(file)) {}

    std::size_t Read(char* buffer, std::size_t capacity) override {
        for (;;) {
            const ssize_t got = ::read(File.Get(), buffer, capacity);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                throw TInOutError(kErrorDiskRead);
        }
    }

private:
    TFileDescriptor File;
};

// Every column 0 or empty, but Day, which numbers the slots 1..31.
void EmptyMonthTable(TMonthTable& table) {
    table = TMonthTable{};
    for (int slot = 1; slot <= kSlotCount; ++slot)
        table.Day[slot] = slot;
}

// The fields of one read statement. A bad number does not stop the
// statement: the fields after it are still read and stored (the bad one as
// 0), and the error comes at the statement's end.
class TReadStatement {
public:
    explicit TReadStatement(TMonthFileReader& reader) : Reader(reader) {}

    [[gnu::always_inline]] std::int32_t Integer() { return Checked(Reader.ReadInteger(), std::int32_t{0}); }
    [[gnu::always_inline]] double Real() { return Checked(Reader.ReadReal(), 0.0); }
    void End() const {
        if (Bad)
            throw TInOutError(kErrorInvalidNumber);
    }

private:
    template <typename T> T Checked(const std::optional<T>& value, T bad) {
        if (value)
            return *value;
        Bad = true;
        return bad;
    }

    TMonthFileReader& Reader;
    bool Bad = false;
};

// Reads the fields of one record into `slot`, each column as soon as its
// field is read. Inlined into the loop over the slots, like the reads it
// makes: there the slot is known to be within 1..31, so the columns' range
// checks fold away instead of costing a call for every field.
[[gnu::always_inline]] inline void ReadRecord(TMonthFileReader& reader, TMonthTable& table, int slot) {
    TReadStatement a(reader);
    table.Day[slot] = a.Integer();
    table.Aux1[slot] = a.Integer();
    a.End();

    TReadStatement b(reader);
    table.Aux2[slot] = b.Integer();
    table.Aux3[slot] = b.Integer();
    b.End();

    TReadStatement c(reader);
    table.Aux4[slot] = c.Real();
    c.End();

    TReadStatement d(reader);
    table.TempMax[slot] = d.Real();
    table.TempMin[slot] = d.Real();
    d.End();

    // Each code is exactly two bytes after exactly one separator byte, so a
    // one-letter code shifts everything after it.
    reader.SkipChar();
    table.DirText[slot] = reader.ReadShortText();
    reader.SkipChar();
    table.SpeedText[slot] = reader.ReadShortText();
    reader.SkipChar();
    table.SkyText[slot] = reader.ReadShortText();

    TReadStatement f(reader);
    f.Real(); // read and discarded
    table.Rain[slot] = f.Real();
    f.End();

    reader.SkipLine();
}

// An unrecognised or short code becomes 1.
[[gnu::always_inline]] inline void ConvertCodes(TMonthTable& table, int slot) {
    table.DirCode[slot] = NumberFromFileCode<TWindDirection>(table.DirText[slot].View()).value_or(1);
    table.SpeedCode[slot] = NumberFromFileCode<TWindSpeed>(table.SpeedText[slot].View()).value_or(1);
    table.SkyCode[slot] = NumberFromFileCode<TSkyState>(table.SkyText[slot].View()).value_or(1);
}

} // namespace

void ReadMonthRecords(TProgramState& state, TByteSource& source) {
    TMonthTable& table = state.MonthTable;
    // A load replaces the month: a slot beyond the file's last record must
    // not keep a day of the month loaded before, or the forecast counts it.
    EmptyMonthTable(table);
    TMonthFileReader reader(source);
    // The table has 31 slots; whatever follows the 31st record is never read.
    for (int slot = 1; slot <= kSlotCount && !reader.AtEndOfRecords(); ++slot) {
        ReadRecord(reader, table, slot); // a bad number leaves this slot's codes 0
        ConvertCodes(table, slot);
    }
}

void LoadMonthFile(TProgramState& state, const std::string& directory) {
    // Done before the file is opened, so a load that cannot open its file
    // leaves exactly this, and the month loaded before otherwise in place.
    state.RecordCursor = 1;
    for (int slot = 1; slot <= kSlotCount; ++slot)
        state.MonthTable.Day[slot] = slot;

    const std::string_view fileName = MonthFileName(state.CurrentMonth);
    if (fileName.empty())
        throw TInOutError(kErrorFileNotAssigned); // no month chosen: nothing to open
    const std::string path = MonthFilePath(directory, fileName);

    TFileByteSource source(OpenMonthFile(path));
    ReadMonthRecords(state, source);
}
