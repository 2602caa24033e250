/*
 * Serves a learned forecast from one cache file, or fits the models and replaces that file. A key
 * is first hashed from the archive's days up to the evening, and it decides which of the two
 * happens. The file holds the key line, a fixed-size record and the saved models, in that order;
 * the writer and both readers depend on it. A failed read leads to a fit, and a failed write still
 * returns the forecast just fitted.
 */
#include "forecast/StatisticalCache.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include "data/ArchiveStation.h"

namespace {

// A 64-bit hash over whole words, one multiply a value: the same on every
// run and machine of the same byte order, unlike std::hash, and quick
// enough that a forecast read from the cache costs little more than the
// analogues.
class TWordHash {
public:
    explicit TWordHash(std::uint64_t seed) : Hash(seed) {}
    // For a given state, the xor, the rotation and the multiplication by an odd number can each be
    // undone, so two different words never lead to the same next state. The rotation brings high
    // bits down, since a product carries only upwards. The order of the calls counts.
    void Add(std::uint64_t word) {
        Hash ^= word;
        Hash = ((Hash << 27) | (Hash >> 37)) * 0x9e3779b97f4a7c15ull;
    }
    // Through 32 unsigned bits first, so that a negative value is not sign-extended: -1 is added
    // as 0x00000000ffffffff.
    void Add(std::int32_t value) { Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(value))); }
    // The bits are hashed, not the number: a NaN gives a stable word, and 0.0 and -0.0 give
    // different ones.
    void Add(double value) {
        std::uint64_t word = 0;
        std::memcpy(&word, &value, sizeof word);
        Add(word);
    }
    std::uint64_t Value() const { return Hash ^ (Hash >> 29); }

private:
    std::uint64_t Hash;
};

} // namespace

std::string StatisticalCacheKey(const TDayArchive& archive, std::int32_t evening) {
    // Two hashes of different seeds make a collision between two archives
    // of the same station out of reach.
    TWordHash first(0xcbf29ce484222325ull);
    TWordHash second(0x84222325cbf29ce4ull);
    for (std::int32_t index = 0; index <= evening && index < archive.Size(); ++index) {
        const TArchiveDay& day = archive[index];
        for (TWordHash* hash : {&first, &second}) {
            // Month is below 16 and day below 32, so each date has its own number: 5 March 2014
            // gives (2014 * 16 + 3) * 32 + 5 = 1031269.
            hash->Add((day.Date.Year * 16 + day.Date.Month) * 32 + day.Date.Day);
            hash->Add((day.DirCode * 16 + day.SpeedCode) * 16 + day.SkyCode);
            hash->Add(day.TempMin);
            hash->Add(day.TempMax);
            hash->Add(day.Rain);
            // The inner cast matters: a negative Aux2 widened with its sign would fill the upper
            // half and wipe out Aux1.
            hash->Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(day.Aux1)) << 32 |
                      static_cast<std::uint32_t>(day.Aux2));
            hash->Add(day.Aux3);
            hash->Add(day.Aux4);
            hash->Add(day.Pressure);
        }
    }
    char text[80];
    // The line break ends the key for both readers: it keeps evening 12 from matching a file of
    // evening 123, and it is where CachedStatisticalModels stops reading the key. The longest text
    // is some 50 bytes, well inside the buffer.
    std::snprintf(text, sizeof text, "clé %016llx%016llx %d\n", static_cast<unsigned long long>(first.Value()),
                  static_cast<unsigned long long>(second.Value()), static_cast<int>(evening));
    return text;
}

namespace {

// The forecast's fields as bytes, in a block of fixed size.
struct TForecastRecord {
    std::array<double, 9> Direction{};
    std::array<double, 5> Speed{};
    std::array<double, 5> Sky{};
    std::array<std::int32_t, 3> Codes{};
    std::int32_t Unused = 0;        // no padding anywhere: the same fit writes the same bytes
    std::array<double, 7> Values{}; // the two temperatures' value, low and high, and the rain
    std::int32_t Evening = 0;
    std::array<std::int32_t, 3> Date{};
    std::uint64_t Pairs = 0;
};
// 152 + 16 + 56 + 16 + 8 = 248 bytes. The three codes need Unused, and Evening needs the three
// date fields, to keep what follows on 8-byte boundaries; a new field that brought padding in
// would stop the build here.
static_assert(sizeof(TForecastRecord) == 19 * 8 + 16 + 7 * 8 + 16 + 8);

// The places in Codes, Values and Date are a contract with ForecastOf: a change here needs the
// same change there.
TForecastRecord RecordOf(const TCachedForecast& cached) {
    const TAnalogueForecast& forecast = cached.Forecast;
    TForecastRecord record;
    record.Direction = forecast.Direction;
    record.Speed = forecast.Speed;
    record.Sky = forecast.Sky;
    record.Codes = {forecast.DirectionCode, forecast.SpeedCode, forecast.SkyCode};
    record.Values = {forecast.TempMin.Value, forecast.TempMin.Low,  forecast.TempMin.High,   forecast.TempMax.Value,
                     forecast.TempMax.Low,   forecast.TempMax.High, forecast.RainProbability};
    record.Evening = forecast.Evening;
    record.Date = {forecast.Date.Year, forecast.Date.Month, forecast.Date.Day};
    record.Pairs = cached.Pairs;
    return record;
}

TCachedForecast ForecastOf(const TForecastRecord& record) {
    TCachedForecast cached;
    TAnalogueForecast& forecast = cached.Forecast;
    forecast.Direction = record.Direction;
    forecast.Speed = record.Speed;
    forecast.Sky = record.Sky;
    forecast.DirectionCode = record.Codes[0];
    forecast.SpeedCode = record.Codes[1];
    forecast.SkyCode = record.Codes[2];
    forecast.TempMin = {record.Values[0], record.Values[1], record.Values[2]};
    forecast.TempMax = {record.Values[3], record.Values[4], record.Values[5]};
    forecast.RainProbability = record.Values[6];
    forecast.Evening = record.Evening;
    forecast.Date = {record.Date[0], record.Date[1], record.Date[2]};
    cached.Pairs = static_cast<std::size_t>(record.Pairs);
    cached.FromCache = true;
    return cached;
}

std::filesystem::path CacheFile(const std::filesystem::path& folder) {
    return folder / kArchiveCacheFolder / kStatisticalCacheFile;
}

} // namespace

TCachedForecast StatisticalForecastFor(const std::filesystem::path& folder, const TDayArchive& archive,
                                       std::int32_t evening) {
    const std::string key = StatisticalCacheKey(archive, evening);
    const std::filesystem::path file = CacheFile(folder);
    {
        // A missing, short or different file fails one of these tests and falls through to the
        // fit. The block closes the file before it is replaced below.
        std::ifstream in(file, std::ios::binary);
        std::string head(key.size(), '\0');
        TForecastRecord record;
        if (in.read(head.data(), static_cast<std::streamsize>(head.size())) && head == key &&
            in.read(reinterpret_cast<char*>(&record), sizeof record))
            return ForecastOf(record);
    }
    // The evening's own day is the last that may end a pair, so the models learn nothing from the
    // day they forecast.
    const TStatisticalModels models = TStatisticalModels::Fit(archive, archive.DayNumberAt(evening));
    TCachedForecast fitted{models.Predict(archive, evening), models.PairCount(), false};

    // Written beside its place and renamed over it: a reader sees the old
    // file or the new one, never half of one.
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return fitted;
    // The process number keeps two programs from writing the same staged file. It lies in the same
    // folder because a rename replaces a file in one step only within a file system.
    const std::filesystem::path staged =
        file.parent_path() / (std::string(kStatisticalCacheFile) + ".en-cours-" + std::to_string(::getpid()));
    {
        const TForecastRecord record = RecordOf(fitted);
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        out << key;
        out.write(reinterpret_cast<const char*>(&record), sizeof record);
        out << models.Save();
        // Flushed before the test, so that a write still held in the buffer, on a full disk for
        // instance, fails here and not unseen at closing. The earlier cache file is then left as
        // it was.
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(staged, error);
            return fitted;
        }
    }
    std::filesystem::rename(staged, file, error);
    if (error)
        std::filesystem::remove(staged, error);
    return fitted;
}

// The key is passed over, not compared: the models may come from any evening. What follows the
// record goes to Load as it is, and Load decides whether it is usable.
std::optional<TStatisticalModels> CachedStatisticalModels(const std::filesystem::path& folder) {
    std::ifstream in(CacheFile(folder), std::ios::binary);
    std::string key;
    if (!std::getline(in, key))
        return std::nullopt;
    TForecastRecord record;
    if (!in.read(reinterpret_cast<char*>(&record), sizeof record))
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return TStatisticalModels::Load(bytes.str());
}
