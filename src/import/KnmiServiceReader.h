#pragma once

#include <string>
#include <string_view>

#include "import/StationRecord.h"

// The answer of KNMI's daily data service (www.daggegevens.knmi.nl, asked
// with fmt=json): one JSON array of objects, one a day, in date order,
//   [{"station_code":240,"date":"2023-01-01T00:00:00.000Z","DDVEC":212,"FG":80,...},...]
// the columns of the daily files (etmgeg_NNN.txt) under the same names and in
// the same units, null for a value not measured. The date is midnight UTC of
// the day the values belong to.
//
// The answer is one the program asked for, checked whole: it must hold every
// column a month file is made of (PG may be absent), each an integer or null
// and within the range the import takes it in (DDVEC 0 to 360, FG 0 or more,
// SQ and RH -1 or more, NG 0 to 9, UG 0 to 100, PG 8000 to 11000); one
// station; each day after the one before. Any other answer is not the
// service's, and is refused whole rather than partly imported. Other columns
// are passed over unread.

// Reads the bytes of an answer; `shownName` is how messages name it (the
// service's address). Raises TStationFileError, line 0, at the first fault,
// naming the day (its rank in the answer and its date) where it is on one.
TStationRecord ParseKnmiServiceAnswer(std::string_view bytes, const std::string& shownName);
