// What the import reads of what it is handed: a folder's stray files cost
// their first bytes and are named, a station file has a size it cannot pass,
// values no instrument gives are not measurements, a file's station is its
// content's, a date to come is refused, and a long parse hears a signal.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "import/EcadReader.h"
#include "import/Import.h"
#include "import/KnmiReader.h"
#include "import/MonthRules.h"
#include "import/StationInputs.h"
#include "support/ChildProcess.h"
#include "support/EcadFixture.h"
#include "support/StationFixture.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A file of `size` bytes that starts with `start`, the rest a hole: it
// takes no room on the disk, but reading it whole takes `size` bytes.
void WriteSparse(const fs::path& path, const std::string& start, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

std::string Refusal(const std::vector<std::string>& inputs, const TImportOptions& options = {}) {
    try {
        ReadStationInputs(inputs, options);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "accepted";
}

TEST(InputSafetyTest, AStrayBigFileInAFolderIsSkippedAndNamedHavingCostItsFirstBytes) {
    if (!kAddressLimitWorks)
        GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    TTempDir dir;
    fs::create_directories(dir.Path() / "download");
    dir.Write("download/etmgeg_269.txt", StationFileText(StationDays(2025, 1, 1, 31)));
    // 3 GB of one line without an end, and a binary start: no station file.
    WriteSparse(dir.Path() / "download/stray.bin",
                std::string("\x7f"
                            "ELF\x02\x01\x01",
                            7),
                std::size_t{3} << 30);
    const std::string stray = (dir.Path() / "download/stray.bin").string();
    const std::string out = (dir.Path() / "out").string();
    // Within 512 MB of address space: reading the stray file whole cannot be.
    const std::string outcome = InChildProcess(60, std::size_t{512} << 20, [&] {
        const TImportSummary summary = ImportStationRecords({(dir.Path() / "download").string()}, out, {});
        const std::vector<std::string> lines = ImportSummaryLines(summary);
        return summary.Skipped == std::vector<std::string>{stray} ? lines.at(1) : "not skipped";
    });
    EXPECT_EQ(outcome, "1 fichier laissé de côté, qui n'est pas un fichier de station : « " + stray + " ».");
    EXPECT_TRUE(fs::exists(dir.Path() / "out/2025/janvier.dbf"));
}

TEST(InputSafetyTest, AStationFileBeyondTheCapIsRefusedUnread) {
    TTempDir dir;
    const fs::path huge = dir.Path() / "etmgeg_269.txt";
    WriteSparse(huge, StationFileText(StationDays(2025, 1, 1, 2)), kStationFileCap + 1);
    const std::string outcome = InChildProcess(60, 0, [&] { return Refusal({huge.string()}); });
    EXPECT_EQ(outcome, "« " + huge.string() + " » : plus de 256 Mo : ce n'est pas un fichier de station");
}

TEST(InputSafetyTest, ALineNoStationFileHoldsIsNotGatheredFurther) {
    TTempDir dir;
    // The column line, one day, then 2 MB without a line end.
    const std::string text = StationFileText(StationDays(2025, 1, 1, 1)) + std::string(2 << 20, '7');
    const std::string knmi = dir.Write("etmgeg_269.txt", text).string();
    EXPECT_EQ(Refusal({knmi}), "« " + knmi + " », ligne " + std::to_string(kFirstDataLine + 1) +
                                   " : ligne de plus de 1 Mo : ce n'est pas un fichier de station");
}

// The reason January 2025 is left out for, its 31st day as given.
std::string LeftOutFor(std::string_view columnLine, std::string_view values) {
    const std::string text = std::string(columnLine) + "\n" + [&] {
        std::string lines;
        for (int day = 1; day <= 30; ++day)
            lines += StationLine(20250100 + day);
        return lines + StationLine(20250131, values) + StationLine(20250201);
    }();
    const TImportPlan plan = PlanImport(ParseKnmiFile(text, "etmgeg_269.txt"), {});
    if (plan.LeftOut.empty())
        return "written";
    return plan.LeftOut.front().Reason;
}

TEST(InputSafetyTest, ValuesNoInstrumentGivesAreNotMeasurements) {
    // The column line's order: DDVEC, FHVEC, FG, TG, TN, TX, SQ, RH, NG, UG.
    struct TCase {
        const char* Name;
        std::string_view ColumnLine;
        std::string_view Values;
        std::string Reason;
    };
    const std::string swapped = "# STN,YYYYMMDD,DDVEC,FHVEC,   FG,   TG,   TX,   TN,   SQ,   RH,   NG,   UG";
    const TCase cases[] = {
        {"absurd_tg", kStationColumnLine, "  225,   30,   42,999999999,   51,   94,   -1,  158,    8,   86",
         "jour 31 avec température moyenne (TG) hors limites (999999999)"},
        {"below_minus_90", kStationColumnLine, "  225,   30,   42,   76, -901,   94,   -1,  158,    8,   86",
         "jour 31 avec température minimale (TN) hors limites (-901)"},
        {"above_60", kStationColumnLine, "  225,   30,   42,   76,   51,  601,   -1,  158,    8,   86",
         "jour 31 avec température maximale (TX) hors limites (601)"},
        {"wind_above_100_ms", kStationColumnLine, "  225,   30, 1001,   76,   51,   94,   -1,  158,    8,   86",
         "jour 31 avec vitesse moyenne du vent (FG) hors limites (1001)"},
        {"rain_above_2000_mm", kStationColumnLine, "  225,   30,   42,   76,   51,   94,   -1,20001,    8,   86",
         "jour 31 avec précipitations (RH) hors limites (20001)"},
        {"limits_themselves", kStationColumnLine, "  225,   30, 1000, -900, -900,  600,  240,20000,    8,   86",
         "written"},
        // TN and TX swapped in the column line: every day's maximum is below
        // its minimum, and none is written.
        {"tn_tx_swapped", swapped, kGoodValues,
         "jours 1 à 31 avec température minimale (TN) hors limites (94), température maximale (TX) hors limites (51)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LeftOutFor(c.ColumnLine, c.Values), c.Reason);
    }
}

TEST(InputSafetyTest, AnAbsurdEcadTemperatureCountsAsNotMeasured) {
    TTempDir dir;
    std::vector<std::string> paths;
    for (const auto& [name, text] : EcadStationFiles(7, 2025, 1, 1)) {
        std::string bytes = text;
        if (name.rfind("TG_", 0) == 0)
            bytes += EcadLine(7, 20250201, 999999);
        paths.push_back(dir.Write(name, bytes).string());
    }
    const TStationInputs read = ReadStationInputs(paths);
    ASSERT_EQ(read.OutOfRange.size(), 1u);
    EXPECT_EQ(read.OutOfRange[0].Element, "TG");
    EXPECT_EQ(read.OutOfRange[0].Days, 1u);
}

TEST(InputSafetyTest, AnEcadFilesStationIsItsContentsNotItsNames) {
    TTempDir dir;
    fs::create_directories(dir.Path() / "renamed");
    // Station 7's files under station 99's names.
    for (const auto& [name, text] : EcadStationFiles(7, 2025, 1, 1)) {
        std::string renamed = name;
        renamed.replace(renamed.find("000007"), 6, "000099");
        dir.Write("renamed/" + renamed, text);
    }
    const std::string folder = (dir.Path() / "renamed").string();
    TImportOptions options;
    options.Station = 7;
    const TStationInputs read = ReadStationInputs({folder}, options);
    EXPECT_EQ(read.Record.Station, 7);
    EXPECT_EQ(read.Record.Days.size(), 31u);
    options.Station = 99;
    EXPECT_EQ(Refusal({folder}, options), "« " + folder +
                                              " » : la station 99 n'est dans aucun fichier ; stations trouvées : 7 "
                                              "(TESTVILLE, FRANCE)");
}

TEST(InputSafetyTest, ADateStillToComeIsRefused) {
    TTempDir dir;
    const std::string knmi =
        dir.Write("etmgeg_269.txt", StationFileText(StationDays(2000, 1, 1, 31) + StationLine(99991231))).string();
    EXPECT_EQ(Refusal({knmi}), "« " + knmi + " », ligne " + std::to_string(kFirstDataLine + 31) +
                                   " : date « 99991231 » à venir : un relevé ne tient que des jours passés");
    std::vector<std::string> paths;
    for (const auto& [name, text] : EcadStationFiles(7, 2000, 1, 1))
        paths.push_back(dir.Write(name, name.rfind("TG_", 0) == 0 ? text + EcadLine(7, 99991231, 76) : text).string());
    EXPECT_NE(Refusal(paths).find(" : date « 99991231 » à venir"), std::string::npos) << Refusal(paths);
}

TEST(InputSafetyTest, ALongParseHearsTheSignal) {
    std::string lines;
    for (int year = 2000; year < 2020; ++year)
        for (int month = 1; month <= 12; ++month)
            lines += StationDays(year, month, 1, 28);
    const std::string text = StationFileText(lines);
    const std::atomic<bool> cancel{true};
    try {
        ParseKnmiFile(text, "etmgeg_269.txt", &cancel);
        ADD_FAILURE() << "the parse went to its end";
    } catch (const TImportError& error) {
        EXPECT_EQ(error.Kind(), TImportError::TKind::Cancelled);
    }
}

// `text` given `size` bytes at a time, as a file read as it comes.
TChunkReader Chunks(const std::string& text, std::size_t size) {
    return [&text, size, at = std::size_t{0}]() mutable {
        const std::string_view chunk = std::string_view(text).substr(std::min(at, text.size()), size);
        at += size;
        return chunk;
    };
}

// A record as text, to compare two readings of one file.
std::string RecordText(const TStationRecord& record) {
    std::string text = std::to_string(record.Station) + " " + record.Name + "\n";
    for (const TStationDay& day : record.Days) {
        text += std::to_string(day.Year * 10000 + day.Month * 100 + day.Day) + " " + std::to_string(day.Line) + " " +
                std::to_string(day.Measured);
        for (const std::int32_t value : day.Values)
            text += " " + std::to_string(value);
        text += "\n";
    }
    return text;
}

template <class TRead> std::string Outcome(const TRead& read) {
    try {
        return read();
    } catch (const std::exception& error) {
        return error.what();
    }
}

TEST(InputSafetyTest, AFileReadAsItComesGivesWhatItGivesReadWhole) {
    const std::string days = StationDays(2025, 1, 1, 20);
    std::string noFinalLineEnd = StationFileText(days + StationLine(20250121));
    noFinalLineEnd.resize(noFinalLineEnd.size() - 2);
    const std::string knmiTexts[] = {
        StationFileText(days), noFinalLineEnd,
        StationFileText(days + StationLine(20250105)), // a fault, on its line
    };
    std::string ecadLines;
    for (int day = 1; day <= 20; ++day)
        ecadLines += EcadLine(7, 20250100 + day, 76 + day);
    const std::string ecadTexts[] = {
        EcadFileText("TG", 7, ecadLines),
        EcadFileText("TG", 7, ecadLines + EcadLine(7, 20250102, 1)),
    };
    for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64},
                                   std::size_t{1000}, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        for (const std::string& text : knmiTexts)
            EXPECT_EQ(Outcome([&] { return RecordText(ParseKnmiStream(Chunks(text, size), "f.txt")); }),
                      Outcome([&] { return RecordText(ParseKnmiFile(text, "f.txt")); }));
        for (const std::string& text : ecadTexts) {
            const auto textOf = [](const TEcadSeries& series) {
                std::string all = series.Header.Element + " " + std::to_string(series.Header.Station) + "\n";
                for (const TEcadDay& day : series.Days)
                    all += std::to_string(day.Date) + " " + std::to_string(day.Value) + " " + std::to_string(day.Line) +
                           "\n";
                return all;
            };
            EXPECT_EQ(Outcome([&] { return textOf(ParseEcadStream(Chunks(text, size), "f.txt")); }),
                      Outcome([&] { return textOf(ParseEcadFile(text, "f.txt")); }));
        }
    }
}

// `text` gzipped, as gzip(1) writes it.
void WriteGzip(const fs::path& path, const std::string& text) {
    archive* gzip = archive_write_new();
    archive_write_add_filter_gzip(gzip);
    archive_write_set_format_raw(gzip);
    ASSERT_EQ(archive_write_open_filename(gzip, path.c_str()), ARCHIVE_OK);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_size(entry, static_cast<la_int64_t>(text.size()));
    archive_write_header(gzip, entry);
    archive_write_data(gzip, text.data(), text.size());
    archive_entry_free(entry);
    archive_write_close(gzip);
    archive_write_free(gzip);
}

TEST(InputSafetyTest, AGzipFileIsToldFromItsFirstInflatedBlock) {
    TTempDir dir;
    fs::create_directories(dir.Path() / "download");
    const std::string text = StationFileText(StationDays(2025, 1, 1, 31));
    WriteGzip(dir.Path() / "download/etmgeg_269.txt.gz", text);
    WriteGzip(dir.Path() / "download/notes.txt.gz", "a few words\n");
    dir.Write("download/cut.gz", std::string("\x1f\x8b\x08\x00", 4));
    const TStationInputs read = ReadStationInputs({(dir.Path() / "download").string()});
    EXPECT_EQ(read.Record.Days.size(), 31u);
    EXPECT_EQ(read.Skipped, (std::vector<std::string>{(dir.Path() / "download/cut.gz").string(),
                                                      (dir.Path() / "download/notes.txt.gz").string()}));
    // Named alone, a gzip that is no station file is refused.
    const std::string notes = (dir.Path() / "download/notes.txt.gz").string();
    const std::string expected =
        "« " + notes + " » : ce n'est ni un fichier du KNMI, ni un fichier d'ECA&D, ni un fichier de Météo-France";
    EXPECT_EQ(Refusal({notes}).substr(0, expected.size()), expected);
}

} // namespace
