#include "forecast/StatisticalCache.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/CacheFolder.h"
#include "data/Calendar.h"
#include "data/Errors.h"
#include "support/ForecastBytes.h"
#include "support/MadeUpDays.h"
#include "support/TempDir.h"
#include "support/Within.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two years of made-up days, some with a pressure: small enough to fit in
// a moment, with something for the models to learn.
const TDayArchive& Archive() {
    static const TDayArchive archive(MadeUpDays({2001, 1, 1}, {2002, 12, 31}));
    return archive;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path CacheFile(const TTempDir& folder) {
    return folder.Path() / ".cache" / "statistique.bin";
}

TEST(StatisticalCacheTest, TheKeyReadsEveryValueOfTheDaysUpToTheEvening) {
    const TDayArchive& archive = Archive();
    const std::int32_t evening = archive.Size() - 30;
    const std::string key = StatisticalCacheKey(archive, evening);
    struct TCase {
        const char* Name;
        std::function<void(TArchiveDay&)> Change;
    } const cases[] = {
        {"direction", [](TArchiveDay& day) { day.DirCode = day.DirCode % 8 + 1; }},
        {"speed", [](TArchiveDay& day) { day.SpeedCode = day.SpeedCode % 4 + 1; }},
        {"sky", [](TArchiveDay& day) { day.SkyCode = day.SkyCode % 4 + 1; }},
        {"tmin", [](TArchiveDay& day) { day.TempMin += 0.1; }},
        {"tmax", [](TArchiveDay& day) { day.TempMax += 0.1; }},
        {"rain", [](TArchiveDay& day) { day.Rain += 0.1; }},
        {"wind speed", [](TArchiveDay& day) { day.Aux1 += 1; }},
        {"humidity", [](TArchiveDay& day) { day.Aux2 += 1; }},
        {"cloud cover", [](TArchiveDay& day) { day.Aux3 = (day.Aux3 + 1) % 9; }},
        {"mean temperature", [](TArchiveDay& day) { day.Aux4 += 0.1; }},
        {"pressure", [](TArchiveDay& day) { day.Pressure = std::isnan(day.Pressure) ? 1000.0 : day.Pressure + 0.1; }},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        for (const auto& [index, changes] : {std::pair{evening - 100, true}, {evening, true}, {evening + 1, false}}) {
            std::vector<TArchiveDay> days = archive.Days();
            row.Change(days[static_cast<std::size_t>(index)]);
            EXPECT_EQ(StatisticalCacheKey(TDayArchive(std::move(days)), evening) != key, changes) << index;
        }
    }
}

// Where the fields lie in the file: a header of 40 bytes (magic, version,
// key size, settings' hash, models' size), the key, then the forecast.
struct TLayout {
    std::size_t Record = 0;
    static constexpr std::size_t kVersion = 16, kSettings = 24;
    static constexpr std::size_t kDirection = 0, kCodes = 152, kValues = 168, kEvening = 224, kPairs = 240;
    static constexpr std::size_t kRecordSize = 248;
};

TLayout LayoutOf(const std::string& file) {
    std::uint32_t keySize = 0;
    std::memcpy(&keySize, file.data() + 20, sizeof keySize);
    return {40 + keySize};
}

template <class T> std::string Patched(std::string bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
}

// Every file below is the right key's, and none is served: each is fitted
// over, and the file written again as the fit makes it.
TEST(StatisticalCacheTest, AFileThatLiesIsAMissThatIsFittedOver) {
    TTempDir folder;
    const TDayArchive& archive = Archive();
    const std::int32_t evening = archive.Size() - 1;
    const TCachedForecast fitted = StatisticalForecastFor(folder.Path(), archive, evening);
    ASSERT_FALSE(fitted.FromCache);
    ASSERT_TRUE(StatisticalForecastFor(folder.Path(), archive, evening).FromCache);
    const std::string good = ReadAll(CacheFile(folder));
    const TLayout layout = LayoutOf(good);
    const std::size_t record = layout.Record;
    ASSERT_GT(good.size(), record + TLayout::kRecordSize);

    struct TCase {
        const char* Name;
        std::string Bytes;
    } const cases[] = {
        {"a direction code out of its table", Patched(good, record + TLayout::kCodes, std::int32_t{100000000})},
        {"a speed code of 0", Patched(good, record + TLayout::kCodes + 4, std::int32_t{0})},
        {"a sky code that is not the most probable",
         Patched(good, record + TLayout::kCodes + 8, std::int32_t{fitted.Forecast.SkyCode % 4 + 1})},
        {"the evening far out", Patched(good, record + TLayout::kEvening, std::int32_t{100000000})},
        {"another evening", Patched(good, record + TLayout::kEvening, std::int32_t{evening - 1})},
        {"a probability above 1", Patched(good, record + TLayout::kDirection + 8, 2.0)},
        {"a temperature not a number", Patched(good, record + TLayout::kValues, std::nan(""))},
        {"more pairs than days", Patched(good, record + TLayout::kPairs, std::uint64_t{1} << 40)},
        {"cut after the forecast", good.substr(0, record + TLayout::kRecordSize)},
        {"a byte short", good.substr(0, good.size() - 1)},
        {"a byte more", good + "x"},
        {"another version", Patched(good, TLayout::kVersion, std::uint32_t{2})},
        {"other settings", Patched(good, TLayout::kSettings, std::uint64_t{12345})},
        {"no header: the key first, as before", good.substr(40)},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        WriteAll(CacheFile(folder), row.Bytes);
        const TCachedForecast again = StatisticalForecastFor(folder.Path(), archive, evening);
        EXPECT_FALSE(again.FromCache);
        EXPECT_EQ(ForecastBytes(again.Forecast), ForecastBytes(fitted.Forecast));
        EXPECT_EQ(again.CacheFault, "");
        EXPECT_TRUE(ReadAll(CacheFile(folder)) == good);
    }
    // The models the file keeps are read by what its header declares too.
    WriteAll(CacheFile(folder), good.substr(0, good.size() - 1));
    EXPECT_FALSE(CachedStatisticalModels(folder.Path()));
    WriteAll(CacheFile(folder), good);
    EXPECT_TRUE(CachedStatisticalModels(folder.Path()));
}

// What the program would write through is left as it is: the link, and
// what it points to.
TEST(StatisticalCacheTest, NoLinkIsFollowedWhereTheCacheIsWritten) {
    const TDayArchive& archive = Archive();
    const std::int32_t evening = archive.Size() - 1;
    TTempDir elsewhere;
    const fs::path victim = elsewhere.Write("victime.txt", "à garder");
    struct TCase {
        const char* Name;
        const char* Link; // made in the archive
        fs::path Target;
        const char* Named; // what the message names
    } const cases[] = {
        {"the cache file", ".cache/statistique.bin", victim, ".cache/statistique.bin"},
        {"the cache folder", ".cache", elsewhere.Path(), ".cache"},
        {"the cache's lock", ".cache/verrou", victim, ".cache/verrou"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TTempDir folder;
        if (std::string(row.Link) != ".cache") {
            fs::create_directory(folder.Path() / ".cache");
            // The staging names of earlier versions, planted too.
            for (int pid = 0; pid < 3; ++pid)
                fs::create_symlink(victim, folder.Path() / ".cache" /
                                               ("statistique.bin.en-cours-" + std::to_string(::getpid() + pid)));
        }
        fs::create_symlink(row.Target, folder.Path() / row.Link);
        const TCachedForecast made = StatisticalForecastFor(folder.Path(), archive, evening);
        EXPECT_FALSE(made.FromCache);
        EXPECT_NE(made.CacheFault.find("« " + (folder.Path() / row.Named).string() + " »"), std::string::npos)
            << made.CacheFault;
        EXPECT_NE(made.CacheFault.find("lien symbolique"), std::string::npos) << made.CacheFault;
        EXPECT_TRUE(fs::is_symlink(folder.Path() / row.Link));
        EXPECT_EQ(ReadAll(victim), "à garder");
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.Path()), {}), 1);
    }
}

TEST(StatisticalCacheTest, AFifoOrADeviceInTheCachesPlaceNeverBlocks) {
    const TDayArchive& archive = Archive();
    const std::int32_t evening = archive.Size() - 1;
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link to /dev/zero");
        TTempDir folder;
        fs::create_directory(folder.Path() / ".cache");
        const fs::path file = CacheFile(folder);
        if (fifo)
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else
            fs::create_symlink("/dev/zero", file);
        TCachedForecast made;
        FinishesWithin(60s, "the forecast", [&] { made = StatisticalForecastFor(folder.Path(), archive, evening); });
        EXPECT_FALSE(made.FromCache);
        EXPECT_NE(made.CacheFault, "");
        EXPECT_FALSE(CachedStatisticalModels(folder.Path()));
        EXPECT_EQ(fs::symlink_status(file).type(), fifo ? fs::file_type::fifo : fs::file_type::symlink);
    }
}

// Two writers at once, in one process as in two: each file is one of them,
// whole.
TEST(StatisticalCacheTest, TwoWritersNeverMixTheFile) {
    TTempDir folder;
    const std::optional<TCacheFolder> cache = TCacheFolder::Open(folder.Path(), true);
    ASSERT_TRUE(cache);
    const std::string first(3 << 20, 'a'), second(3 << 20, 'b');
    for (int round = 0; round < 20; ++round) {
        std::thread other([&] { cache->Replace("statistique.bin", second); });
        cache->Replace("statistique.bin", first);
        other.join();
        const std::string kept = ReadAll(CacheFile(folder));
        ASSERT_TRUE(kept == first || kept == second) << round;
    }
    // Nothing staged is left behind, and what a writer that died mid-way
    // left goes with the next write.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path() / ".cache"), {}), 2); // the file and the lock
    WriteAll(folder.Path() / ".cache" / ".statistique.bin.0123456789abcdef", "à moitié");
    WriteAll(folder.Path() / ".cache" / "statistique.bin.en-cours-12", "à moitié");
    cache->Replace("statistique.bin", first);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path() / ".cache"), {}), 2);

    // The forecast's own writers, from two evenings: the file is the one
    // either writes alone.
    const TDayArchive& archive = Archive();
    const std::int32_t evening = archive.Size() - 1;
    std::string alone[2];
    for (const std::int32_t shift : {0, 1}) {
        TTempDir single;
        StatisticalForecastFor(single.Path(), archive, evening - shift);
        alone[shift] = ReadAll(CacheFile(single));
    }
    std::thread other([&] { StatisticalForecastFor(folder.Path(), archive, evening - 1); });
    StatisticalForecastFor(folder.Path(), archive, evening);
    other.join();
    const std::string kept = ReadAll(CacheFile(folder));
    EXPECT_TRUE(kept == alone[0] || kept == alone[1]);
}

// Models read back whose boosters give another number of outputs than
// their target has (the direction's trees and the sky's swapped) are
// refused with a message, never read past.
TEST(StatisticalCacheTest, ModelsReadBackWithTheWrongTreesAreRefused) {
    const TDayArchive& archive = Archive();
    const std::int32_t evening = archive.Size() - 1;
    const std::string saved = TStatisticalModels::Fit(archive, archive.DayNumberAt(evening)).Save();
    // The magic's line, the pairs, the means and scales, the ridges and
    // their residuals' percentiles, then each booster after its size.
    std::size_t at =
        saved.find('\n') + 1 + 8 + 2 * kStatisticalFeatures * 8 + 2 * (kStatisticalFeatures + 1) * 8 + 4 * 8;
    const auto booster = [&]() {
        std::uint64_t size = 0;
        std::memcpy(&size, saved.data() + at, sizeof size);
        const std::string block = saved.substr(at, 8 + static_cast<std::size_t>(size));
        at += block.size();
        return block;
    };
    const std::size_t first = at;
    const std::string direction = booster();
    const std::string sky = booster();
    const std::string swapped = saved.substr(0, first) + sky + direction + saved.substr(at);
    std::optional<TStatisticalModels> loaded = TStatisticalModels::Load(swapped);
    ASSERT_TRUE(loaded);
    try {
        loaded->Predict(archive, evening);
        ADD_FAILURE() << "predicted";
    } catch (const TProgramError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "la méthode statistique a échoué (XGBoost : prévisions en nombre inattendu)");
    }
    ASSERT_TRUE(TStatisticalModels::Load(saved));
}

// Trees read back are followed only where every node checks out: a split
// that leads back to itself or out of its tree, on a feature that does not
// exist, a leaf that is not a number, or a booster of more classes than a
// code has, and the models are refused, never followed.
TEST(StatisticalCacheTest, ModelsReadBackWithDamagedTreesAreRefused) {
    const TDayArchive& archive = Archive();
    const std::string saved = TStatisticalModels::Fit(archive, archive.DayNumberAt(archive.Size() - 1)).Save();
    // The direction's trees, the first booster, after its size: their kind,
    // classes, base margin, number of trees and of nodes, then each tree's
    // first node, each tree's class, and the nodes (left, right, feature,
    // value).
    const std::size_t booster =
        saved.find('\n') + 1 + 8 + 2 * kStatisticalFeatures * 8 + 2 * (kStatisticalFeatures + 1) * 8 + 4 * 8 + 8;
    std::array<std::uint32_t, 5> head{};
    std::memcpy(head.data(), saved.data() + booster, sizeof head);
    const std::size_t nodes = booster + sizeof head + (head[3] + 1) * 4 + head[3] * 4;
    std::size_t leaf = nodes;
    for (std::int32_t left = 0; std::memcpy(&left, saved.data() + leaf, 4), left != -1;)
        leaf += 16;
    const auto with = [&](std::size_t at, auto value) {
        std::string damaged = saved;
        std::memcpy(damaged.data() + at, &value, sizeof value);
        return damaged;
    };
    const struct {
        const char* Fault;
        std::string Bytes;
    } cases[] = {
        {"a root that leads back to itself", with(nodes, std::int32_t{0})},
        {"a child past its tree", with(nodes + 4, static_cast<std::int32_t>(head[4]))},
        {"a feature that does not exist", with(nodes + 8, static_cast<std::uint32_t>(kStatisticalFeatures))},
        {"a leaf that is not a number", with(leaf + 12, std::numeric_limits<float>::quiet_NaN())},
        {"nine classes", with(booster + 4, std::uint32_t{9})},
    };
    for (const auto& damaged : cases)
        EXPECT_FALSE(TStatisticalModels::Load(damaged.Bytes)) << damaged.Fault;
    EXPECT_TRUE(TStatisticalModels::Load(saved));
}

TEST(StatisticalCacheTest, ACancelledFitWritesNothing) {
    TTempDir folder;
    const std::atomic<bool> cancel{true};
    EXPECT_THROW(StatisticalForecastFor(folder.Path(), Archive(), Archive().Size() - 1, &cancel), TFitCancelled);
    EXPECT_FALSE(fs::exists(CacheFile(folder)));
}

} // namespace
