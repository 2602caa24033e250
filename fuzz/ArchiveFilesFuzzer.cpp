// Arbitrary bytes as one of the files an archive keeps beside its years,
// the first byte saying which:
//
// 's': station.txt. Its reader ends with a station or a TProgramError that
// names the file, nothing else; a station read gives a text that reads back
// as the same station.
//
// 'c': complements.csv. Days or a TProgramError naming the file; days read
// give a text that reads back as the same text.
//
// 'd': the bilan's digest (.cache/bilan-resume.txt). A digest or none,
// never a fault; a digest read holds only values a bilan gives (shares
// within 0..1, errors of at least 0, years of the calendar), and its text
// reads back as the same digest.
//
// 'e': soirs.csv, the evenings the user stated. Evenings or a
// TProgramError naming the file; evenings read give a text that reads back
// as the same text, in date order, each date once.
//
// 'o': the forecast the window opens on (.cache/demain.txt), kept under
// the state "s". A forecast or none, never a fault; a forecast read has its
// codes within their tables, probabilities within 0..1, a day that follows
// its evening, and its text reads back as the same forecast.
//
// 'k': the learned method's cache (.cache/statistique.bin), as changes to
// a file the method wrote for a small archive: the rest of the input is a
// length for the file, then pairs of an offset and a byte written there.
// The file, written into a cache folder, is served or not, never a crash;
// a forecast served is one the method could make: its codes within their
// tables and the most probable, probabilities within 0..1, the evening's.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "archive/BilanDigest.h"
#include "archive/OpeningForecast.h"
#include "archive/StatedEvenings.h"
#include "data/ArchiveStation.h"
#include "data/Calendar.h"
#include "data/Complements.h"
#include "data/Errors.h"
#include "forecast/StatisticalCache.h"
#include "support/TempDir.h"

namespace {

std::size_t TwoBytes(std::string_view bytes) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[0])) << 8 |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[1]));
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "ArchiveFilesFuzzer: %s\n", what.c_str());
    std::abort();
}

void CheckNamed(const TProgramError& error, const std::string& file) {
    const std::string message = error.what();
    if (message.rfind("« " + file + " »", 0) != 0)
        Fail("a refusal that does not name the file first: " + message);
}

void Station(std::string_view text) {
    TArchiveStation station;
    try {
        station = ParseArchiveStation(text, "station.txt");
    } catch (const TProgramError& error) {
        CheckNamed(error, "station.txt");
        return;
    }
    const std::string written = ArchiveStationText(station);
    try {
        if (!(ParseArchiveStation(written, "station.txt") == station))
            Fail("a station that reads back otherwise: " + written);
    } catch (const TProgramError& error) {
        Fail(std::string("a station written that does not read back: ") + error.what());
    }
}

void Complements(std::string_view text) {
    std::vector<TComplementDay> days;
    try {
        days = ParseComplements(text, "complements.csv");
    } catch (const TProgramError& error) {
        CheckNamed(error, "complements.csv");
        return;
    }
    const std::string written = ComplementsText(days);
    try {
        if (ComplementsText(ParseComplements(written, "complements.csv")) != written)
            Fail("complements that read back otherwise: " + written);
    } catch (const TProgramError& error) {
        Fail(std::string("complements written that do not read back: ") + error.what());
    }
}

void Digest(std::string_view text) {
    const std::optional<TBilanDigest> digest = ParseBilanDigest(text, "s");
    if (!digest)
        return;
    if (!(digest->FirstYear == 0 && digest->LastYear == 0) &&
        !(digest->FirstYear >= 1 && digest->FirstYear <= digest->LastYear && digest->LastYear <= 9999))
        Fail("a digest of impossible years");
    for (const auto& [key, value] : digest->Values) {
        const bool share = key.size() >= 3 && key.compare(key.size() - 3, 3, "/pc") == 0;
        if (!std::isfinite(value) || value < 0.0 || (share && value > 1.0))
            Fail("a digest value no bilan gives: " + key);
    }
    const std::optional<TBilanDigest> again = ParseBilanDigest(BilanDigestText(*digest), "s");
    if (!again || again->Values != digest->Values || again->FirstYear != digest->FirstYear ||
        again->LastYear != digest->LastYear)
        Fail("a digest that reads back otherwise");
}

void Evenings(std::string_view text) {
    std::vector<TStatedEvening> evenings;
    try {
        evenings = ParseStatedEvenings(text, "soirs.csv");
    } catch (const TProgramError& error) {
        CheckNamed(error, "soirs.csv");
        return;
    }
    for (std::size_t i = 1; i < evenings.size(); ++i)
        if (DayNumber(evenings[i - 1].Date) >= DayNumber(evenings[i].Date))
            Fail("evenings read out of date order, or a date twice");
    const std::string written = StatedEveningsText(evenings);
    try {
        if (StatedEveningsText(ParseStatedEvenings(written, "soirs.csv")) != written)
            Fail("evenings that read back otherwise: " + written);
    } catch (const TProgramError& error) {
        Fail(std::string("evenings written that do not read back: ") + error.what());
    }
}

void Opening(std::string_view text) {
    const std::optional<TShownForecast> kept = ParseOpeningForecast(text, "s");
    if (!kept)
        return;
    const auto inTable = [](std::int32_t code, std::size_t size) {
        return code >= 1 && code < static_cast<std::int32_t>(size);
    };
    if (!inTable(kept->DirectionCode, kept->Direction.size()) || !inTable(kept->SpeedCode, kept->Speed.size()) ||
        !inTable(kept->SkyCode, kept->Sky.size()))
        Fail("a kept forecast with a code out of its table");
    for (const double p : kept->Direction)
        if (!(p >= 0.0 && p <= 1.0))
            Fail("a kept probability outside 0..1");
    if (DayNumber(kept->Date) != DayNumber(kept->Evening) + 1)
        Fail("a kept forecast of a day that does not follow its evening");
    const std::optional<std::string> written = OpeningForecastText("s", *kept);
    if (!written || ParseOpeningForecast(*written, "s") != kept)
        Fail("a kept forecast that reads back otherwise");
}

// Forty days: too few pairs for models, so the method's forecast is the
// evening's weather, written and read without a fit.
const TDayArchive& SmallArchive() {
    static const TDayArchive archive([] {
        std::vector<TArchiveDay> days;
        for (std::int32_t i = 0; i < 40; ++i) {
            TArchiveDay day;
            day.Date = DateOfDayNumber(DayNumber({2024, 1, 1}) + i);
            day.DirCode = i % 8 + 1;
            day.SpeedCode = i % 4 + 1;
            day.SkyCode = (i / 2) % 4 + 1;
            day.TempMin = i * 0.5;
            day.TempMax = i * 0.5 + 4.0;
            day.Aux2 = 70;
            days.push_back(day);
        }
        return days;
    }());
    return archive;
}

template <std::size_t N> void CheckDistribution(const std::array<double, N>& probabilities, std::int32_t code) {
    if (code < 1 || code >= static_cast<std::int32_t>(N))
        Fail("a code served out of its table");
    for (std::size_t slot = 1; slot < N; ++slot) {
        if (!(probabilities[slot] >= 0.0 && probabilities[slot] <= 1.0))
            Fail("a probability served outside 0..1");
        if (probabilities[slot] > probabilities[static_cast<std::size_t>(code)])
            Fail("a code served that is not the most probable");
    }
}

void Cache(std::string_view changes) {
    static TTempDir folder;
    static const std::filesystem::path file = folder.Path() / ".cache" / "statistique.bin";
    const TDayArchive& archive = SmallArchive();
    const std::int32_t evening = archive.Size() - 1;
    static const std::string written = [&] {
        StatisticalForecastFor(folder.Path(), archive, evening);
        std::ifstream in(file, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (!KeptStatisticalForecast(folder.Path(), archive, evening))
            Fail("the method's own file is not served");
        return bytes;
    }();
    std::string bytes = written;
    if (changes.size() >= 2) {
        const std::size_t length = TwoBytes(changes);
        bytes.resize(length % (written.size() + 16), '\0');
        changes.remove_prefix(2);
    }
    for (; changes.size() >= 3 && !bytes.empty(); changes.remove_prefix(3)) {
        const std::size_t at = TwoBytes(changes);
        bytes[at % bytes.size()] = changes[2];
    }
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::optional<TCachedForecast> kept = KeptStatisticalForecast(folder.Path(), archive, evening);
    if (!kept)
        return;
    const TAnalogueForecast& forecast = kept->Forecast;
    CheckDistribution(forecast.Direction, forecast.DirectionCode);
    CheckDistribution(forecast.Speed, forecast.SpeedCode);
    CheckDistribution(forecast.Sky, forecast.SkyCode);
    if (forecast.Evening != evening || !(forecast.RainProbability >= 0.0 && forecast.RainProbability <= 1.0) ||
        !std::isfinite(forecast.TempMin.Value) || !std::isfinite(forecast.TempMax.Value) ||
        kept->Pairs > static_cast<std::size_t>(evening))
        Fail("a forecast served that the method cannot make");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0]) {
        case 's':
            Station(rest);
            break;
        case 'c':
            Complements(rest);
            break;
        case 'd':
            Digest(rest);
            break;
        case 'e':
            Evenings(rest);
            break;
        case 'o':
            Opening(rest);
            break;
        case 'k':
            Cache(rest);
            break;
        default:
            break;
        }
    } catch (const std::exception& error) {
        Fail(std::string("an unexpected exception: ") + error.what());
    }
    return 0;
}
