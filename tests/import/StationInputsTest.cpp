// What the import takes as inputs: files, folders and zips in any mix, the
// format recognised from the content, one station chosen among several,
// and every input refused as a whole with one line that names it.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/ArchiveStation.h"
#include "data/Calendar.h"
#include "import/Import.h"
#include "import/StationInputs.h"
#include "support/EcadFixture.h"
#include "support/FileTree.h"
#include "support/StationFixture.h"
#include "support/TempDir.h"
#include "support/ZipFixture.h"

namespace {

namespace fs = std::filesystem;

using TFiles = std::vector<std::pair<std::string, std::string>>;

// Every entry under `folder` with the bytes of the files, in order.
std::string TreeBytes(const fs::path& folder) {
    std::string all;
    // A folder adds its name and an empty body, so two trees give the same text when names, layout
    // and file bytes all agree. A renamed or missing file shows up as surely as a changed byte.
    for (const std::string& entry : Tree(folder))
        all += entry + "\n" + (fs::is_regular_file(folder / entry) ? Contents(folder / entry) : "") + "\n--\n";
    return all;
}

// What ReadStationInputs raised, or "accepted".
std::optional<TStationFileError> RefusalOf(const std::vector<std::string>& inputs, const TImportOptions& options) {
    // What is read is thrown away, since the callers want nothing but the refusal. An accepted
    // input gives nullopt, which Refusal and Found turn into the word "accepted". An exception of
    // another type is not caught here and fails the test.
    try {
        ReadStationInputs(inputs, options);
    } catch (const TStationFileError& error) {
        // The error is copied out by value because the caught object dies with the handler.
        return error;
    }
    return std::nullopt;
}

// The message as the user would read it. A wrongly accepted input yields "accepted", which then
// shows in the failed comparison beside the sentence expected.
std::string Refusal(const std::vector<std::string>& inputs, const TImportOptions& options = {}) {
    const std::optional<TStationFileError> error = RefusalOf(inputs, options);
    return error ? error->what() : "accepted";
}

// The stations a refusal lists for a choice, "number name; " each.
std::string Found(const std::vector<std::string>& inputs, const TImportOptions& options = {}) {
    // A refusal that offers no station gives an empty string, which stays distinct from
    // "accepted". Stations 7 and 12 give "7 TESTVILLE, FRANCE; 12 TESTVILLE, FRANCE; ", with the
    // trailing separator kept.
    const std::optional<TStationFileError> error = RefusalOf(inputs, options);
    std::string found = error ? "" : "accepted";
    if (error)
        for (const TFoundStation& station : error->Stations())
            found += std::to_string(station.Number) + " " + station.Name + "; ";
    return found;
}

// GoogleTest builds a new fixture for each test, so each has its own temporary folder. Names such
// as "files" and "out" can therefore be used again from one test to the next without meeting older
// output.
class StationInputsTest : public ::testing::Test {
protected:
    // The files written into `folder` (made), their paths.
    std::vector<std::string> WriteAll(const std::string& folder, const TFiles& files) {
        // The folder must exist before its files are written. Paths are returned in the order of
        // `files`, so paths[i] belongs to files[i], and the tests rely on that when they pick
        // single elements.
        fs::create_directories(Dir.Path() / folder);
        std::vector<std::string> paths;
        for (const auto& [name, text] : files)
            paths.push_back(Dir.Write(folder + "/" + name, text).string());
        return paths;
    }

    // Only builds the name under the temporary folder; nothing is created, so it also serves for
    // outputs that must not exist yet.
    std::string Path(const std::string& name) const { return (Dir.Path() / name).string(); }

    TTempDir Dir;
};

TEST_F(StationInputsTest, AStationAsFilesAsAFolderAndAsAZipGivesTheSameBytes) {
    // The nine element files come in the order DD, FG, CC, TG, TN, TX, RR, SS, HU, at indexes 0 to
    // 8. The tests below pick elements by these positions, so a change of order in the fixture
    // would make them edit the wrong file.
    TFiles files = EcadStationFiles(7, 2025, 1, 2);
    // The station list goes into the folder and the zip but is not handed over among the single
    // files. FilesRead must be 10 in the three cases, which shows that the list is not counted.
    files.emplace_back("stations.txt", "STAID,STANAME                                 ,CN,      LAT,       LON,HGHT\n");
    // Pressure for the first of January alone, in tenths: 10132 becomes 1013.2 in complements.csv.
    // The second of January is still listed there, with nothing after its comma.
    files.emplace_back("PP_STAID000007.txt", EcadFileText("PP", 7, EcadLine(7, 20250101, 10132)));
    const std::vector<std::string> paths = WriteAll("files", files);
    WriteZip(Path("ECA_blend_station.zip"), files);

    // Indexes 0 to 8 are the elements, 9 is stations.txt and 10 the pressure. Taking the first
    // nine and then the last path skips the station list.
    std::vector<std::string> elementFiles(paths.begin(), paths.begin() + 9);
    elementFiles.push_back(paths.back()); // the pressure
    const TImportSummary fromFiles = ImportStationRecords(elementFiles, Path("out-files"), {});
    const TImportSummary fromFolder = ImportStationRecords({Path("files")}, Path("out-folder"), {});
    const TImportSummary fromZip = ImportStationRecords({Path("ECA_blend_station.zip")}, Path("out-zip"), {});
    for (const TImportSummary* summary : {&fromFiles, &fromFolder, &fromZip}) {
        EXPECT_TRUE(summary->Complete());
        EXPECT_EQ(summary->Source, "ECA&D");
        EXPECT_EQ(summary->Station, 7);
        EXPECT_EQ(summary->StationName, "TESTVILLE, FRANCE");
        EXPECT_EQ(summary->Written.size(), 2u);
        EXPECT_EQ(summary->FilesRead, 10u);
        EXPECT_EQ(summary->PressureDays, 1u);
    }
    // Entries are named relative to the output folder, so the three trees can be equal although
    // their folders have different names.
    const std::string bytes = TreeBytes(Path("out-files"));
    EXPECT_EQ(TreeBytes(Path("out-folder")), bytes);
    EXPECT_EQ(TreeBytes(Path("out-zip")), bytes);
    // Three equal trees could still be equally wrong, so one of them is also searched for known
    // content: a record, the source, the station's name and the pressure lines.
    EXPECT_NE(bytes.find("1 " + std::string(kGoodRecord) + "\n"), std::string::npos);
    EXPECT_NE(bytes.find("source = ECA&D\n"), std::string::npos);
    EXPECT_NE(bytes.find("nom = TESTVILLE, FRANCE\n"), std::string::npos);
    EXPECT_NE(bytes.find("complements.csv\ndate,pression\n2025-01-01,1013.2\n2025-01-02,\n"), std::string::npos);

    const std::vector<std::string> lines = ImportSummaryLines(fromZip);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "ECA&D : 10 fichiers lus, éléments DD, FG, CC, TG, TN, TX, RR, SS, HU, PP.");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Pression de l'air gardée pour 1 jour dans « " + Path("out-zip") + "/complements.csv »."),
              lines.end());
}

TEST_F(StationInputsTest, WithoutHumidityAndWithSuspectValuesTheSummaryCountsThem) {
    TFiles files = EcadStationFiles(7, 2025, 1, 1);
    files.pop_back(); // no HU: the station has no humidity at all
    // A reference into `files`, so the edits below change the text that WriteAll then writes. The
    // edits have to come before that call.
    std::string& cloud = files[2].second;
    for (const char* day : {"20250104", "20250105"}) {
        const std::size_t at = cloud.find(std::string(day) + ",");
        // The date takes eight characters, so at + 8 is the comma after it. The twelve characters
        // replaced are two commas and two fields five wide, value and quality; the new text is
        // just as long and the columns stay aligned.
        cloud.replace(at + 8, 12, ",    8,    1"); // suspect
    }
    std::string& sun = files[7].second;
    // Sunshine is in tenths of an hour: 300 means 30 hours. The quality stays 0, so the value is
    // turned down for its range and not for its flag.
    sun.replace(sun.find("20250110,") + 8, 12, ",  300,    0"); // beyond 24 h
    WriteAll("files", files);
    const TImportSummary summary = ImportStationRecords({Path("files")}, Path("out"), {});
    EXPECT_FALSE(summary.Complete()) << "January has two days without cloud cover";
    // Days without humidity are counted among the days written. The same lack gives 0 here and 31
    // below, where January is complete and gets written.
    EXPECT_EQ(summary.NoHumidityDays, 0u) << "no month written";
    const std::vector<std::string> lines = ImportSummaryLines(summary);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "ECA&D : 8 fichiers lus, éléments DD, FG, CC, TG, TN, TX, RR, SS.");
    EXPECT_EQ(lines[2], "Valeurs douteuses (qualité 1), comptées comme non mesurées : CC 2 jours.");
    EXPECT_EQ(lines[3], "Valeurs hors limites, comptées comme non mesurées : SS 1 jour.");
    // The tenth, whose sunshine was out of range, is not named here: lost sunshine does not hold a
    // month back, while two days without cloud cover do.
    EXPECT_EQ(lines.back(), "  janvier 2025 : jours 4 et 5 sans nébulosité (CC)");

    // Built afresh because the first set carries the spoiled values. Now humidity is the one thing
    // missing, and that alone must not stop the month.
    files = EcadStationFiles(7, 2025, 1, 1);
    files.pop_back();
    WriteZip(Path("no-humidity.zip"), files);
    const TImportSummary written = ImportStationRecords({Path("no-humidity.zip")}, Path("out2"), {});
    EXPECT_TRUE(written.Complete());
    EXPECT_EQ(written.NoHumidityDays, 31u);
    EXPECT_EQ(written.NoSunshineDays, 0u);
    // Forty characters are exactly the first record with its line end. The third field is the
    // humidity, -1 when it was not measured.
    EXPECT_EQ(Contents(Path("out2/2025/janvier.dbf")).substr(0, 40), "1 15 -1 8 7.6 9.4 5.1 so mo tc 0.0 15.8\n");
    const std::vector<std::string> writtenLines = ImportSummaryLines(written);
    EXPECT_EQ(writtenLines.back(), "31 jours écrits sans humidité mesurée (-1 dans les fichiers de mois).");
}

// ECA&D's cloud cover of January to June 2025, suspect (quality 1) until
// the end of `suspectTo`.
std::string CloudCover(int firstMonth, int suspectTo) {
    std::string lines;
    // Dates are built as numbers, for example 20250000 + 3 * 100 + 31 = 20250331. Months before
    // `firstMonth` get no line at all, which is not the same as a suspect line; a `suspectTo` of 0
    // leaves no month suspect.
    for (int month = firstMonth; month <= 6; ++month)
        for (int day = 1; day <= DaysInMonth(2025, month); ++day)
            lines += EcadLine(7, 20250000 + month * 100 + day, 8, month <= suspectTo ? 1 : 0);
    return EcadFileText("CC", 7, lines);
}

TEST_F(StationInputsTest, MonthsLeftOutAreSaidAsRunsNamedAsTheSourceNamesThem) {
    // January to March lack the cloud cover on every day.
    TFiles files = EcadStationFiles(7, 2025, 1, 6);
    // Only the text is replaced, the file keeps its name. The suspect days are present in the
    // file, so the record still starts in January and the three months are left out of it; lines
    // that are absent would shorten the record instead, as in the next test.
    files[2].second = CloudCover(1, 3);
    WriteAll("files", files);
    const TImportSummary summary = ImportStationRecords({Path("files")}, Path("out"), {});
    const std::vector<std::string> lines = ImportSummaryLines(summary);
    // The summary ends with the first month written, the count of months left out, then one line
    // for the whole run, since the three months share one reason.
    const std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Premier mois écrit : avril 2025, et non janvier 2025 où commence le relevé : pas de "
                        "nébulosité (CC).",
                        "3 mois non écrits, incomplets :", "  janvier 2025 à mars 2025 : pas de nébulosité (CC)"}));
    // The run is kept in station.txt as well, with months as numbers, and the later import reads
    // it from there.
    EXPECT_NE(Contents(Path("out/station.txt"))
                  .find("\nmois laissés de côté = 2025-01 à 2025-03 : pas de nébulosité "
                        "(CC)\n"),
              std::string::npos);

    // A later import of May and June keeps the run of the one before.
    TFiles later = EcadStationFiles(7, 2025, 5, 6);
    WriteAll("later", later);
    ImportStationRecords({Path("later")}, Path("out"), {});
    const std::optional<TArchiveStation> station = ReadArchiveStation(Path("out"));
    ASSERT_TRUE(station);
    // One entry holds the run: its first year and month, the reason, then its last year and month.
    // The first day stays in April although the second import begins in May.
    EXPECT_EQ(station->LeftOut, (std::vector<TArchiveLeftOut>{{2025, 1, "pas de nébulosité (CC)", 2025, 3}}));
    EXPECT_EQ(station->FirstDay, "2025-04-01");
}

TEST_F(StationInputsTest, ARecordShorterThanItsFilesSaysWhichElementCutsIt) {
    // Cloud cover from April only, and the other elements to June: the
    // days are those every needed element gives.
    TFiles files = EcadStationFiles(7, 2025, 1, 6);
    files[2].second = CloudCover(4, 0);
    // The whole pair is taken from a set that stops in May, so rain ends a month before the rest.
    // The record is what the elements have in common: the latest start, 1 April from CC, and the
    // earliest end, 31 May from RR.
    files[6] = EcadStationFiles(7, 2025, 1, 5)[6]; // RR to May
    WriteAll("files", files);
    const std::vector<std::string> lines = ImportSummaryLines(ImportStationRecords({Path("files")}, Path("out"), {}));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Premier jour du relevé : 01/04/2025, et non 01/01/2025 où commencent les fichiers : CC "
                        "(nébulosité) ne commence que le 01/04/2025.");
    EXPECT_EQ(lines[3], "Dernier jour du relevé : 31/05/2025, et non 30/06/2025 où finissent les fichiers : RR "
                        "(précipitations) finit le 31/05/2025.");
}

TEST_F(StationInputsTest, StationChosenAmongSeveral) {
    // Both stations go into one zip, nine files each. The station number is part of the file
    // names, so the entries do not collide.
    TFiles files = EcadStationFiles(7, 2025, 1, 1);
    const TFiles other = EcadStationFiles(12, 2025, 1, 1);
    files.insert(files.end(), other.begin(), other.end());
    WriteZip(Path("all.zip"), files);
    EXPECT_EQ(Refusal({Path("all.zip")}), "« " + Path("all.zip") +
                                              " » : fichiers de 2 stations : 7 (TESTVILLE, FRANCE), 12 (TESTVILLE, "
                                              "FRANCE) ; choisir l'une d'elles (--station N)");
    // The error carries the stations as data too, so a caller can offer the choice without taking
    // the message apart.
    EXPECT_EQ(Found({Path("all.zip")}), "7 TESTVILLE, FRANCE; 12 TESTVILLE, FRANCE; ");
    TImportOptions options;
    options.Station = 12;
    const TStationInputs read = ReadStationInputs({Path("all.zip")}, options);
    EXPECT_EQ(read.Record.Station, 12);
    EXPECT_EQ(read.Record.Days.size(), 31u);
    // The nine files of station 7 are not among those reported. A file inside a zip is named by
    // the zip's path, a slash and its entry name.
    EXPECT_EQ(read.Files.size(), 9u);
    EXPECT_EQ(read.Files.front(), Path("all.zip") + "/DD_STAID000012.txt");
    // A station that is in no file is refused, and the list of those found still comes with the
    // error.
    options.Station = 3;
    EXPECT_EQ(Refusal({Path("all.zip")}, options),
              "« " + Path("all.zip") +
                  " » : la station 3 n'est dans aucun fichier ; stations trouvées : 7 (TESTVILLE, FRANCE), 12 "
                  "(TESTVILLE, FRANCE)");
    EXPECT_EQ(Found({Path("all.zip")}, options), "7 TESTVILLE, FRANCE; 12 TESTVILLE, FRANCE; ");
}

TEST_F(StationInputsTest, ElementsMissingOrTwice) {
    TFiles files = EcadStationFiles(7, 2025, 1, 1);
    // Removing FG moves the later elements down by one: from here on index 2 is TG, in `files` and
    // in `paths` alike.
    files.erase(files.begin() + 1); // FG
    const std::vector<std::string> paths = WriteAll("files", files);
    EXPECT_EQ(Refusal({Path("files")}), "« " + Path("files") +
                                            " » : station 7 (TESTVILLE, FRANCE) : il manque l'élément FG (vitesse "
                                            "moyenne du vent) ; rien n'a été écrit");
    // A non-blended file of TG beside the blended one.
    const std::string second = Dir.Write("files/TG_SOUID900007.txt", files[2].second).string();
    // Most elements are missing from these three files too, yet the message is about the
    // duplicate, so that is reported first. It names the later file and then the one already
    // taken.
    EXPECT_EQ(Refusal({paths[0], paths[2], second}),
              "« " + second + " » : deuxième fichier de l'élément TG de la station 7, avec « " + paths[2] +
                  " » : une importation n'en prend qu'un par élément");
}

TEST_F(StationInputsTest, KnmiFilePlainAndZipped) {
    const std::string text = StationFileText(StationDays(2025, 1, 1, 31));
    const std::string plain = Dir.Write("etmgeg_269.txt", text).string();
    WriteZip(Path("etmgeg_269.zip"), {{"etmgeg_269.txt", text}});
    // The summary is dropped here because the files written are what gets compared with those of
    // the zip.
    ImportStationRecords({plain}, Path("out-plain"), {});
    const TImportSummary zipped = ImportStationRecords({Path("etmgeg_269.zip")}, Path("out-zip"), {});
    EXPECT_EQ(zipped.Source, "KNMI");
    EXPECT_EQ(zipped.Station, 269);
    EXPECT_EQ(TreeBytes(Path("out-zip")), TreeBytes(Path("out-plain")));

    // A fault inside the zip names the file there.
    WriteZip(Path("bad.zip"), {{"etmgeg_269.txt", StationFileText(StationLine(20251301))}});
    EXPECT_EQ(Refusal({Path("bad.zip")}),
              "« " + Path("bad.zip") + "/etmgeg_269.txt », ligne 6 : date impossible « 20251301 »");
}

TEST_F(StationInputsTest, InputsRefusedAsAWhole) {
    const std::string knmi = Dir.Write("etmgeg_269.txt", StationFileText(StationDays(2025, 1, 1, 2))).string();
    const std::vector<std::string> ecad = WriteAll("ecad", EcadStationFiles(7, 2025, 1, 1));
    const std::string notes = Dir.Write("notes.txt", "a few words\n").string();
    WriteZip(Path("other.zip"), {{"readme.txt", "hello\n"}, {"data/x.csv", "1,2\n"}});
    // A zip keeps its directory at the end, so the first 60 bytes have lost it. other.zip must be
    // written before this line reads it.
    const std::string cut = Dir.Write("cut.zip", Contents(Path("other.zip")).substr(0, 60)).string();
    fs::create_directories(Dir.Path() / "empty");
    // Expected messages are given whole, so a change of wording in the import must be carried over
    // here.
    struct TCase {
        const char* Name;
        std::vector<std::string> Inputs;
        std::string Message;
    };
    // The shared ending of the refusals where no known format was found. The two cases that mix or
    // repeat sources do not carry it.
    const std::string formats =
        "les formats lus sont le fichier journalier d'une station du KNMI (etmgeg_NNN.txt, ligne « # "
        "STN,YYYYMMDD,… ») et les fichiers d'élément d'ECA&D (XX_STAID000001.txt, ligne « STAID, SOUID, DATE, XX, "
        "Q_XX »), seuls, dans un dossier ou dans un zip, et la paire de fichiers quotidiens de Météo-France "
        "(Q_DD_période_RR-T-Vent.csv.gz et Q_DD_période_autres-parametres.csv.gz, ligne « NUM_POSTE;NOM_USUEL;… »)";
    const TCase cases[] = {
        {"neither_format",
         {notes},
         "« " + notes + " » : ce n'est ni un fichier du KNMI, ni un fichier d'ECA&D, ni un fichier de Météo-France ; " +
             formats},
        {"zip_of_neither",
         {Path("other.zip")},
         "« " + Path("other.zip") +
             " » : le zip ne tient aucun fichier de station ; il tient « readme.txt », "
             "« data/x.csv » ; " +
             formats},
        {"empty_folder", {Path("empty")}, "« " + Path("empty") + " » : le dossier est vide ; " + formats},
        {"knmi_with_ecad",
         {knmi, ecad[0]},
         "« " + knmi + " » : fichier du KNMI donné avec des fichiers d'ECA&D (« " + ecad[0] +
             " ») : une importation lit les fichiers d'une seule source"},
        {"two_knmi",
         {knmi, knmi},
         "« " + knmi + " » : un seul fichier du KNMI par importation, et « " + knmi + " » en est déjà un"},
    };
    for (const TCase& c : cases) {
        // Names the case in a failure, since the loop checks them all on the same line.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Refusal(c.Inputs), c.Message);
    }
    const std::string damaged = Refusal({cut});
    // rfind with position 0 looks at the start alone, so this asks whether the message begins with
    // the file's name. The words from libarchive can differ between its versions, so just the
    // fixed part before them is compared.
    EXPECT_EQ(damaged.rfind("« " + cut, 0), 0u) << damaged;
    EXPECT_NE(damaged.find(" : zip illisible ou abîmé (libarchive : "), std::string::npos) << damaged;
}

TEST_F(StationInputsTest, RealEcadSamples) {
    const fs::path samples = fs::path(PREVISIONS_SHARED_DATA) / "ecad-samples";
    if (!fs::exists(samples))
        GTEST_SKIP() << samples << " is missing (the shared ECA&D samples)";
    // With a station chosen, the refusal is about what that station lacks. Two missing elements
    // are put in one sentence, with the plural wording.
    TImportOptions deuselbach;
    deuselbach.Station = 4970;
    EXPECT_EQ(Refusal({samples.string()}, deuselbach),
              "« " + samples.string() +
                  " » : station 4970 (Deuselbach, GERMANY) : il manque les éléments DD, TG (direction du vent, "
                  "température moyenne) ; rien n'a été écrit");
    // Without a choice the same folder is refused earlier, for holding several stations.
    const std::string refusal = Refusal({samples.string()});
    EXPECT_NE(refusal.find("fichiers de 3 stations : 1 (VAEXJOE, SWEDEN), 2 (FALUN, SWEDEN), 4970 (Deuselbach, "
                           "GERMANY)"),
              std::string::npos)
        << refusal;
}

} // namespace
