#pragma once

#include <string>

#include "data/ByteSource.h"
#include "data/ProgramState.h"

// Loads the month file of state.CurrentMonth ("janvier.dbf" ... "decembre.dbf")
// from `directory`, or from the working directory when it is empty. The
// cursor goes to 1 and Day[i] to i before the file is opened; a file that
// opens is read from an emptied table. Failures raise TInOutError.
void LoadMonthFile(TProgramState& state, const std::string& directory = {});

// What a load does once its file is open: empties every slot, then reads
// up to 31 records from `source`. Raises TInOutError (106) on a bad number,
// keeping what was read up to it.
void ReadMonthRecords(TProgramState& state, TByteSource& source);
