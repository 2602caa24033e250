#include "forecast/StatisticalCache.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "data/CacheFolder.h"
#include "data/Calendar.h"
#include "data/Errors.h"
#include "data/SafeFile.h"
#include "data/WordHash.h"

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

// The file: a header, the key, the forecast's record, the models' bytes.
// The header says what wrote it and how long the rest is, so that a file of
// another version, of other settings, cut short or grown, is a miss.
struct TCacheHeader {
    std::array<char, 16> Magic{};
    std::uint32_t Version = 0;
    std::uint32_t KeySize = 0;
    std::uint64_t Settings = 0; // the hash of the method's settings
    std::uint64_t ModelsSize = 0;
};
static_assert(sizeof(TCacheHeader) == 40);

constexpr std::array<char, 16> kCacheMagic{'p', 'r', 'e', 'v', 'i', 's', 'i', 'o',
                                           'n', 's', ' ', 'c', 'a', 'c', 'h', 'e'};
// 4: the boosters' trees in the program's own format (TTrees).
constexpr std::uint32_t kCacheVersion = 4;
// The key is one short line; the models of a century of days take a few
// MB: a header that declares more is no header of the program's.
constexpr std::uint32_t kMaxKeySize = 128;
constexpr std::uint64_t kMaxModelsSize = 256ull << 20;

std::uint64_t SettingsHash() {
    static const std::uint64_t hash = [] {
        const std::string text = StatisticalSettingsText();
        TWordHash words(0x2545f4914f6cdd1dull);
        for (const char byte : text)
            words.Add(static_cast<std::uint64_t>(static_cast<unsigned char>(byte)));
        return words.Value();
    }();
    return hash;
}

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

// Whether the probabilities of slots 1.. are each within 0..1 and sum to 1
// (as both models' do, to a float's precision), slot 0 unused, and `code`
// the most probable (the lowest on a tie), as the forecast makes it.
template <std::size_t N> bool IsDistribution(const std::array<double, N>& probabilities, std::int32_t code) {
    if (probabilities[0] != 0.0 || code < 1 || code >= static_cast<std::int32_t>(N))
        return false;
    double sum = 0.0;
    std::size_t best = 1;
    for (std::size_t slot = 1; slot < N; ++slot) {
        const double p = probabilities[slot];
        if (!(p >= 0.0 && p <= 1.0))
            return false;
        sum += p;
        if (p > probabilities[best])
            best = slot;
    }
    return std::abs(sum - 1.0) <= 1e-3 && best == static_cast<std::size_t>(code);
}

// Whether a record read back is a forecast the method could have made from
// this evening of this archive: anything else is a damaged or hostile file.
bool IsPlausibleRecord(const TForecastRecord& record, const TDayArchive& archive, std::int32_t evening) {
    if (record.Evening != evening || evening < 0 || evening >= archive.Size() || record.Unused != 0)
        return false;
    const TCalendarDate next = DateOfDayNumber(archive.DayNumberAt(evening) + 1);
    if (record.Date != std::array<std::int32_t, 3>{next.Year, next.Month, next.Day})
        return false;
    // The pairs (c, c + 1) with c + 1 at most the evening.
    if (record.Pairs > static_cast<std::uint64_t>(evening))
        return false;
    if (!IsDistribution(record.Direction, record.Codes[0]) || !IsDistribution(record.Speed, record.Codes[1]) ||
        !IsDistribution(record.Sky, record.Codes[2]))
        return false;
    for (std::size_t i = 0; i < 6; ++i)
        if (!std::isfinite(record.Values[i]) || std::abs(record.Values[i]) > 1000.0)
            return false;
    for (std::size_t i = 0; i < 6; i += 3)
        if (!(record.Values[i + 1] <= record.Values[i + 2]))
            return false;
    return record.Values[6] >= 0.0 && record.Values[6] <= 1.0;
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

template <class T> bool ReadStruct(TSafeFile& file, T& into) {
    const std::string bytes = file.Read(sizeof into);
    if (bytes.size() != sizeof into)
        return false;
    std::memcpy(&into, bytes.data(), sizeof into);
    return true;
}

// The cache file open past its header and key, when they are this
// program's and this method's, and the file's size is the one the header
// declares; nothing otherwise. Raises the faults of TSafeFile (a link, a
// FIFO in the file's place).
std::optional<TSafeFile> OpenCacheFile(const TCacheFolder& cache, const std::string* key, TCacheHeader& header) {
    const std::string name(kStatisticalCacheFile);
    std::optional<TSafeFile> file =
        TSafeFile::OpenAt(cache.Fd(), name, cache.Shown(name),
                          sizeof(TCacheHeader) + kMaxKeySize + sizeof(TForecastRecord) + kMaxModelsSize);
    if (!file || !ReadStruct(*file, header) || header.Magic != kCacheMagic || header.Version != kCacheVersion ||
        header.Settings != SettingsHash() || header.KeySize > kMaxKeySize || header.ModelsSize > kMaxModelsSize ||
        file->Size() != sizeof(TCacheHeader) + header.KeySize + sizeof(TForecastRecord) + header.ModelsSize)
        return std::nullopt;
    const std::string kept = file->Read(header.KeySize);
    if (kept.size() != header.KeySize || (key && kept != *key))
        return std::nullopt;
    return file;
}

std::string CacheBytes(const std::string& key, const TForecastRecord& record, const std::string& models) {
    TCacheHeader header;
    header.Magic = kCacheMagic;
    header.Version = kCacheVersion;
    header.KeySize = static_cast<std::uint32_t>(key.size());
    header.Settings = SettingsHash();
    header.ModelsSize = models.size();
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    bytes += key;
    bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    bytes += models;
    return bytes;
}

} // namespace

std::optional<TCachedForecast> KeptStatisticalForecast(const std::filesystem::path& folder, const TDayArchive& archive,
                                                       std::int32_t evening) {
    const std::string key = StatisticalCacheKey(archive, evening);
    // A cache that cannot be read is a miss: the models are fitted again and
    // the file written over, unless it is a link or no file at all.
    try {
        if (const std::optional<TCacheFolder> cache = TCacheFolder::Open(folder, false)) {
            TCacheHeader header;
            TForecastRecord record;
            if (std::optional<TSafeFile> file = OpenCacheFile(*cache, &key, header))
                if (ReadStruct(*file, record) && IsPlausibleRecord(record, archive, evening))
                    return ForecastOf(record);
        }
    } catch (const TProgramError&) {
    }
    return std::nullopt;
}

TCachedForecast StatisticalForecastFor(const std::filesystem::path& folder, const TDayArchive& archive,
                                       std::int32_t evening, const std::atomic<bool>* cancel) {
    if (std::optional<TCachedForecast> kept = KeptStatisticalForecast(folder, archive, evening))
        return std::move(*kept);
    const std::string key = StatisticalCacheKey(archive, evening);
    const TStatisticalModels models = TStatisticalModels::Fit(archive, archive.DayNumberAt(evening), cancel);
    TCachedForecast fitted{models.Predict(archive, evening), models.PairCount(), false, {}};
    try {
        if (const std::optional<TCacheFolder> cache = TCacheFolder::Open(folder, true))
            cache->Replace(kStatisticalCacheFile, CacheBytes(key, RecordOf(fitted), models.Save()));
    } catch (const TProgramError& error) {
        fitted.CacheFault = error.what();
    }
    return fitted;
}

namespace {

std::optional<TStatisticalModels> ModelsUnder(const std::filesystem::path& folder, const std::string* key) {
    try {
        const std::optional<TCacheFolder> cache = TCacheFolder::Open(folder, false);
        if (!cache)
            return std::nullopt;
        TCacheHeader header;
        std::optional<TSafeFile> file = OpenCacheFile(*cache, key, header);
        TForecastRecord record;
        if (!file || !ReadStruct(*file, record))
            return std::nullopt;
        const std::string models = file->Read(static_cast<std::size_t>(header.ModelsSize));
        if (models.size() != header.ModelsSize)
            return std::nullopt;
        return TStatisticalModels::Load(models);
    } catch (const TProgramError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<TStatisticalModels> CachedStatisticalModels(const std::filesystem::path& folder) {
    return ModelsUnder(folder, nullptr);
}

std::optional<TStatisticalModels> CachedStatisticalModels(const std::filesystem::path& folder, const std::string& key) {
    return ModelsUnder(folder, &key);
}
