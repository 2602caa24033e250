#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "data/ProgramState.h"

// Loads the month file of state.CurrentMonth ("janvier.dbf" ... "decembre.dbf")
// from `directory`, or from the working directory when it is empty. The
// cursor goes to 1 and Day[i] to i before the file is opened; a file that
// opens is read from an emptied table. Failures raise TInOutError.
void LoadMonthFile(TProgramState& state, const std::string& directory = {});

// Where the loader's bytes come from: the open month file, or memory.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    // Fills up to `capacity` bytes; returns 0 only at the end of the data.
    // May raise TInOutError for a read failure.
    virtual std::size_t Read(char* buffer, std::size_t capacity) = 0;
};

class TMemoryByteSource final : public TByteSource {
public:
    explicit TMemoryByteSource(std::string_view bytes) : Bytes(bytes) {}
    std::size_t Read(char* buffer, std::size_t capacity) override;

private:
    std::string_view Bytes;
};

// What a load does once its file is open: empties every slot, then reads
// up to 31 records from `source`. Raises TInOutError (106) on a bad number,
// keeping what was read up to it.
void ReadMonthRecords(TProgramState& state, TByteSource& source);
