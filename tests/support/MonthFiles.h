#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/ByteSource.h"
#include "data/CodeTables.h"
#include "data/Errors.h"
#include "data/MonthFileLoader.h"
#include "data/ProgramState.h"
#include "forecast/RandomSource.h"
#include "forecast/RunForecast.h"

// Month files as the tests and the fuzzers write, load and count them. No
// test framework here: a fuzzer includes this as well, and each caller checks
// what it gets in its own way.

// The days of each month of a year that is not a leap year (2025 is not).
inline constexpr std::array<int, 12> kCalendarDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

inline int CalendarDays(int month) {
    return kCalendarDays[static_cast<std::size_t>(month - 1)];
}

// What follows the day number on a well-formed line: "12 80 5 12.5 18.0 7.5
// so fa pn 0.0 2.5" is the record that the viewer shows as
// "1:12:80:5:12,5:18:7,5:1so:1fa:2pn:2,5" on day 1.
inline constexpr std::string_view kRecordRest = "12 80 5 12.5 18.0 7.5 so fa pn 0.0 2.5";

// `count` lines, each a day number and `rest`; the first day is `firstDay`,
// the next one more, and so on. Every line ends in LF.
inline std::string MonthLines(int count, int firstDay = 1, std::string_view rest = kRecordRest) {
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * (rest.size() + 8));
    for (int k = 0; k < count; ++k) {
        text += std::to_string(firstDay + k);
        text += ' ';
        text += rest;
        text += '\n';
    }
    return text;
}

// The input/output error that `load` raised, if any; any other exception
// goes through.
template <class TLoad> std::optional<TInOutError> InOutErrorOf(TLoad&& load) {
    try {
        load();
    } catch (const TInOutError& error) {
        return error;
    }
    return std::nullopt;
}

// The code of the input/output error a load raised, 0 when it succeeded.
inline int LoadErrorCode(TProgramState& state, const std::string& directory) {
    const auto error = InOutErrorOf([&] { LoadMonthFile(state, directory); });
    return error ? error->Code() : 0;
}

// The same for the records read from `source`, or from `bytes` in memory.
inline int ReadErrorCode(TProgramState& state, TByteSource& source) {
    const auto error = InOutErrorOf([&] { ReadMonthRecords(state, source); });
    return error ? error->Code() : 0;
}

inline int ReadErrorCode(TProgramState& state, std::string_view bytes) {
    TMemoryByteSource source(bytes);
    return ReadErrorCode(state, source);
}

// How many slots hold a record: those whose direction code is not 0.
inline int RecordCount(const TMonthTable& table) {
    int count = 0;
    for (int slot = 1; slot <= kSlotCount; ++slot)
        count += table.DirCode[slot] != 0 ? 1 : 0;
    return count;
}

// Hands the bytes over one at a time, so that every byte falls on the edge
// of a read, and every look-ahead (CR LF, the end of a token) crosses a
// refill of the reader's buffer.
class TTrickleByteSource final : public TByteSource {
public:
    explicit TTrickleByteSource(std::string_view bytes) : Bytes(bytes) {}
    std::size_t Read(char* buffer, std::size_t capacity) override {
        if (Bytes.empty() || capacity == 0)
            return 0;
        buffer[0] = Bytes.front();
        Bytes.remove_prefix(1);
        return 1;
    }

private:
    std::string_view Bytes;
};

// A forecast on `state` for each of yesterday's directions, 0 (never chosen)
// and every code of the compass, each from a source seeded with `seed`; each
// report goes to `check`. A floating-point error (absurd temperatures) ends
// that one forecast, as it would in the program; any other exception goes
// through.
template <class TCheck> void ForecastFromEveryYesterday(TProgramState& state, std::uint64_t seed, TCheck&& check) {
    for (std::int32_t yesterday = 0; yesterday <= static_cast<std::int32_t>(TWindDirection::Rows.size()); ++yesterday) {
        state.YesterdayDirection = yesterday;
        TSeededRandomSource random(seed);
        try {
            check(RunForecast(state, random, ","));
        } catch (const TFloatError&) {
        }
    }
}
