/*
 * Drives a real archive window on temporary folders and checks what its widgets show and what it
 * leaves on disk, against previsions-cli run on the same data or against texts written here. QTest
 * runs each private slot as a test, once for each row where a partner slot ending in `_data` gives
 * rows. The window works in the background: a test starts something, lets the event loop run until
 * the window's own state says it has ended, and only then reads the widgets, found by object name.
 * Dialogs are replaced by lambdas that answer at once and record what was asked.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QThread>

#include <unistd.h>

#include "ArchiveWindowHelpers.h"
#include "UiTestSupport.h"
#include "data/Calendar.h"
#include "data/CodeTables.h"
#include "support/CliRun.h"
#include "support/EcadFixture.h"
#include "support/StationFixture.h"
#include "ui/ArchiveWindow.h"

namespace fs = std::filesystem;

namespace {

// Both ends are included: 1971 to 2000 gives 30 years. A first year after the last gives an empty
// list.
std::vector<int> SampleYears(int first, int last) {
    std::vector<int> years;
    for (int year = first; year <= last; ++year)
        years.push_back(year);
    return years;
}

// A KNMI record of every day of the years, each one good.
std::string StationYears(int first, int last) {
    // The days of all the years are gathered before StationFileText is called once, so the result
    // is the text of a single file. DaysInMonth is given the year as well as the month, because
    // February's length depends on it.
    std::string lines;
    for (int year = first; year <= last; ++year)
        for (int month = 1; month <= 12; ++month)
            lines += StationDays(year, month, 1, DaysInMonth(year, month));
    return StationFileText(lines);
}

// Every entry under `folder`, relative, sorted.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> entries;
    // With an error code the iterator's constructor does not throw: a folder that is missing or
    // cannot be opened gives an empty list, which a caller cannot tell from an empty folder.
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        entries.push_back(fs::relative(entry.path(), folder).generic_string());
    // A directory is walked in no defined order, so the sort is what lets two listings be compared
    // with one another. Folders and hidden entries such as .cache are in the list too.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The archive's and the bilan's tabs are built when first shown.
void ShowTab(const QWidget& window, int index) {
    // Index 0 is the archive's tab, with the month grid and the remarks, and 2 is the bilan's.
    // Child ends the whole program when a name is not found, so a test shows the tab before it
    // looks for a widget that is made with it.
    Child<QTabWidget>(window, "Onglets")->setCurrentIndex(index);
}

void WaitLoaded(const TArchiveWindow& window) {
    // The macro runs the event loop while it waits, and that is how the result of a background
    // task reaches the window. A plain sleep here would wait the full minute and see no change.
    QTRY_VERIFY_WITH_TIMEOUT(!window.IsLoading(), kWait);
}

// The window shows numbers as previsions-cli writes them with a comma.
std::string Comma() {
    return ",";
}

} // namespace

// Each test makes its own temporary folder and declares it before the window, so the window is
// destroyed first and its files are still there while it closes. Keep that order in a new test.
class ArchiveWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs four imports into one archive, each building on the one before: a good record, a record
    // that conflicts with it, a file that is no record, and a folder holding the first record
    // again. The January file written by the first import is the reference for the other three.
    void importsARecordAndShowsItsSummary() {
        QTemporaryDir temp;
        const fs::path root = ToUtf8(temp.path());
        const fs::path archive = root / "archive";
        // 2024 is a leap year, so January's 31 days and February's 29 are two whole months. The
        // grid must show those two counts and leave March empty.
        WriteText(root / "etmgeg_269.txt", StationFileText(StationDays(2024, 1, 1, 31) + StationDays(2024, 2, 1, 29)));
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        WaitLoaded(window);
        window.ImportPaths({FromUtf8((root / "etmgeg_269.txt").string())});
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsImporting(), kWait);
        // The end of the import is not the end of the work: the window may still be reading the
        // changed archive, and the station label and the grid are filled from that reading.
        WaitLoaded(window);

        // The summary is the import's own, as previsions-cli import prints it.
        const TCliRun cli =
            RunCliCommand({"import", (root / "etmgeg_269.txt").string(), "--out", (root / "other").string()});
        QString expected = FromUtf8(cli.Out).trimmed();
        // The command imports into another folder and names that folder in its summary. Its path
        // is exchanged for the window's archive so that the two texts can be compared whole;
        // trimmed() has already taken off the final line break.
        expected.replace(FromUtf8((root / "other").string()), FromUtf8(archive.string()));
        QCOMPARE(Child<QPlainTextEdit>(window, "CompteRenduImportation")->toPlainText(), expected);
        QVERIFY(Child<QLabel>(window, "Station")->text().startsWith("Station 269"));
        auto* grid = Child<QTableWidget>(window, "GrilleDesMois");
        // The grid has a row for each year and a column for each month, January at 0. One year was
        // imported, hence one row.
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 0)->text(), QString("31"));
        QCOMPARE(grid->item(0, 1)->text(), QString("29"));
        QCOMPARE(grid->item(0, 2)->text(), QString());

        // Another record over the same months: the window asks first, and a
        // "no" leaves the files as they were.
        const std::string before = ReadText(archive / "2024" / "janvier.dbf");
        // The second record differs in one value only: the first "  225," becomes "  090,", of the
        // same six characters, so the columns stay aligned. That value belongs to January, so
        // February stays identical and the question must speak of one month file, not two.
        std::string other = StationFileText(StationDays(2024, 1, 1, 31) + StationDays(2024, 2, 1, 29));
        other.replace(other.find("  225,"), 6, "  090,");
        WriteText(root / "other.txt", other);
        QStringList asked;
        // Returning false is the "no". The replacement holds for the whole program, not just this
        // window, and refers to local variables, so the earlier box has to be put back before the
        // test ends.
        const TConfirmBox previous = SetConfirmBox([&](QWidget*, const QString&, const QString& text) {
            asked << text;
            return false;
        });
        window.ImportPaths({FromUtf8((root / "other.txt").string())});
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsImporting(), kWait);
        SetConfirmBox(previous);
        // Asked exactly once: a second question for the same import, or none at all, fails here.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.front().startsWith("1 fichier de mois de l'archive serait remplacé"), qPrintable(asked.front()));
        QVERIFY(asked.front().contains("2024/janvier.dbf"));
        QCOMPARE(ReadText(archive / "2024" / "janvier.dbf"), before);
        QVERIFY(Child<QPlainTextEdit>(window, "CompteRenduImportation")
                    ->toPlainText()
                    .startsWith("Importation abandonnée"));

        // A file the import refuses is named with its fault, and nothing changes.
        WriteText(root / "notes.txt", "pas un relevé\n");
        // The confirm box is the ordinary one again by now, so this import has to fail on the file
        // itself before it reaches any question.
        window.ImportPaths({FromUtf8((root / "notes.txt").string())});
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsImporting(), kWait);
        const QString report = Child<QPlainTextEdit>(window, "CompteRenduImportation")->toPlainText();
        QVERIFY2(report.startsWith("L'importation a échoué : ") && report.contains("notes.txt"), qPrintable(report));
        QCOMPARE(ReadText(archive / "2024" / "janvier.dbf"), before);

        // A folder is imported as its files: the same record again is up to date.
        WriteText(root / "dossier" / "etmgeg_269.txt", ReadText(root / "etmgeg_269.txt"));
        window.ImportPaths({FromUtf8((root / "dossier").string())});
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsImporting(), kWait);
        const QString again = Child<QPlainTextEdit>(window, "CompteRenduImportation")->toPlainText();
        QVERIFY2(!again.startsWith("L'importation a échoué") && again.contains("269"), qPrintable(again));
        QCOMPARE(ReadText(archive / "2024" / "janvier.dbf"), before);
    }

    // Starts an import of a long record, presses the cancel button from inside the progress
    // signal, and then looks in the archive for anything the import may have left.
    void cancelInMidImportLeavesNothingBehind() {
        QTemporaryDir temp;
        const fs::path root = ToUtf8(temp.path());
        const fs::path archive = root / "archive";
        fs::create_directories(archive);
        // A hundred years, 36,525 days, keep the import busy long enough for a progress step to be
        // reported well before its end. With a short record the import could finish before the
        // click has any effect.
        WriteText(root / "record.txt", StationYears(1925, 2024));
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        WaitLoaded(window);
        auto* progress = Child<QProgressBar>(window, "ProgressionImportation");
        auto* cancel = Child<QPushButton>(window, "AnnulerImportation");
        // Cancelled at the first step the import reports, as a user would.
        connect(progress, &QProgressBar::valueChanged, cancel, [cancel](int value) {
            // A value of 0 is only the bar being set up, so the click waits for real progress.
            // Later values can still arrive after the click; the test of the button keeps them
            // from clicking again once it is disabled.
            if (value > 0 && cancel->isEnabled())
                cancel->click();
        });
        window.ImportPaths({FromUtf8((root / "record.txt").string())});
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsImporting(), kWait);
        QCOMPARE(Child<QPlainTextEdit>(window, "CompteRenduImportation")->toPlainText(),
                 QString("Importation annulée : aucun fichier de mois n'a été changé."));
        // Three kinds of leftover are refused: a month file at any depth, an entry whose relative
        // path starts with a dot, and station.txt. For example "2024/janvier.dbf" fails on the
        // first and ".cache/x" on the second, while an empty folder "2024" would pass. An archive
        // with no entries passes too.
        for (const std::string& entry : Entries(archive))
            QVERIFY2(entry.find(".dbf") == std::string::npos && entry.find('.') != 0 && entry != "station.txt",
                     entry.c_str());
    }

    // The row without a date leaves both the window and the command to choose the evening
    // themselves; the other row gives both the same day, which lies inside the sample years.
    void forecastEqualsPrevisionArchive_data() {
        QTest::addColumn<QString>("date");
        QTest::newRow("after the last day") << QString();
        QTest::newRow("a day picked") << QString("2025-03-14");
    }
    // Shows a forecast in the window, runs the command's prevision on the same archive for the
    // same evening, and compares them piece by piece: the title, the three sets of bars, the two
    // temperatures, the rain and the analogues.
    void forecastEqualsPrevisionArchive() {
        QFETCH(QString, date);
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        WriteSampleYears(archive, {2023, 2024, 2025});
        std::vector<std::string> arguments{"prevision", "--archive", archive.string(), "--decimal-separator", ","};
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        WaitLoaded(window);
        if (!date.isEmpty()) {
            arguments.insert(arguments.end(), {"--date", ToUtf8(date)});
            // The window's own first forecast is awaited before another evening is asked for.
            // Otherwise the wait further down could be satisfied by the first forecast and the
            // labels would be read for the wrong day.
            QTRY_VERIFY_WITH_TIMEOUT(window.IsForecastShown(), kWait);
            const QDate evening = QDate::fromString(date, Qt::ISODate);
            window.ShowForecast(TCalendarDate{evening.year(), evening.month(), evening.day()});
        }
        QTRY_VERIFY_WITH_TIMEOUT(window.IsForecastShown(), kWait);
        // The command runs after the window has finished. It is given the comma as decimal
        // separator, like the window, since the texts are compared character by character.
        const TCliRun cli = RunCliCommand(arguments);
        QCOMPARE(cli.Status, 0);

        // The window says too whether the evening is the record's last day.
        QCOMPARE(Child<QLabel>(window, "TitrePrevision")->text(),
                 FromUtf8(cli.OutLines.at(0)) + (date.isEmpty() ? " (dernier jour du relevé)" : ""));
        // "Direction du vent : nord-est (44 %) ; puis est (25 %), ...": every
        // value the command names has the same probability in the bars, which
        // tell "nord-est : 44 % (la prévision) ; est : 25 % ; ...".
        const std::vector<std::pair<const char*, const char*>> variables{{"Direction du vent : ", "BarresDirection"},
                                                                         {"Vitesse du vent : ", "BarresVitesse"},
                                                                         {"État du ciel : ", "BarresCiel"}};
        for (const auto& [heading, bars] : variables) {
            const auto line = std::find_if(cli.OutLines.begin(), cli.OutLines.end(),
                                           [&](const std::string& text) { return text.rfind(heading, 0) == 0; });
            QVERIFY(line != cli.OutLines.end());
            // The bars' description is cut at " ; " and each part at " : ". From "nord-est : 44 %
            // (la prévision)" come the name "nord-est" and the value "44 %", and the mark makes
            // that name the best one.
            std::map<QString, QString> shown;
            QString best;
            for (const QString& part : Child<QWidget>(window, bars)->accessibleDescription().split(" ; ")) {
                const QString name = part.section(" : ", 0, 0);
                shown[name] = part.section(" : ", 1).remove(" (la prévision)");
                if (part.endsWith(" (la prévision)"))
                    best = name;
            }
            // Once " ; puis " has become ", ", a single separator is left. "nord-est (44 %) ; puis
            // est (25 %)" turns into "nord-est (44 %), est (25 %)", and the split at "), " gives
            // "nord-est (44 %" and "est (25 %)".
            QString rest = FromUtf8(line->substr(std::string(heading).size())).replace(" ; puis ", ", ");
            int named = 0;
            for (const QString& part : rest.split("), ")) {
                // The cut is made at the last " (", so a name that holds parentheses of its own
                // stays whole. Only the last part of the line still has its closing parenthesis,
                // and remove() takes it off.
                const QString name = part.section(" (", 0, -2);
                const QString percent = part.section(" (", -1).remove(')');
                // at() throws for a name that the bars do not have, where [] would add an empty
                // entry. The bars may hold more names than the command's line: only those that the
                // command gives are checked.
                QCOMPARE(shown.at(name), percent);
                // The first name on the command's line is the forecast itself, so it must be the
                // one the bars mark.
                if (named == 0)
                    QCOMPARE(best, name);
                ++named;
            }
            QVERIFY(named >= 1);
        }
        // Gives the whole line that begins with the heading, heading included, as the labels show
        // it too. When no line matches it gives an empty text, which equals no label that shows a
        // figure.
        const auto lineAfter = [&](const std::string& heading) {
            for (const std::string& line : cli.OutLines)
                if (line.rfind(heading, 0) == 0)
                    return FromUtf8(line);
            return QString();
        };
        QCOMPARE(Child<QLabel>(window, "TemperatureMinimale")->text(), lineAfter("T° min : "));
        QCOMPARE(Child<QLabel>(window, "TemperatureMaximale")->text(), lineAfter("T° max : "));
        QCOMPARE(Child<QLabel>(window, "Pluie")->text(), lineAfter("Pluie d'au moins 1 mm : "));
        // The five evenings and their next days, as the command's last ten lines.
        QStringList expected;
        // Two lines for each of the five evenings make the ten. mid(2) drops the first two
        // characters of each line, which the widget's description does not have.
        for (std::size_t line = cli.OutLines.size() - 10; line < cli.OutLines.size(); ++line)
            expected << FromUtf8(cli.OutLines[line]).mid(2);
        QCOMPARE(Child<QWidget>(window, "Analogues")->accessibleDescription(), expected.join("\n"));
    }

    // Runs a bilan in the window and the same one on the command line, then pairs the table's
    // cells with the CSV lines both ways, so that neither side can hold a score the other lacks.
    void bilanTableEqualsBilanCsv() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        WriteSampleYears(archive, {2023, 2024, 2025});
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        WaitLoaded(window);
        window.RunBilan(2024, 2025);
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsBilanRunning(), kWait);
        const TCliRun cli =
            RunCliCommand({"bilan", archive.string(), "--from", "2024", "--to", "2025", "--format", "csv"});
        QCOMPARE(cli.Status, 0);

        // The numbers are compared through the items' data, not through their rounded texts. Roles
        // 3, 4 and 5 above Qt::UserRole hold the parts of the key; an item without the last one is
        // no score, such as a heading, and is passed over.
        std::map<QString, QTableWidgetItem*> cells; // "variable/method/score"
        auto* table = Child<QTableWidget>(window, "TableauBilan");
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                if (QTableWidgetItem* item = table->item(row, column); item && item->data(Qt::UserRole + 5).isValid())
                    cells[item->data(Qt::UserRole + 3).toString() + "/" + item->data(Qt::UserRole + 4).toString() +
                          "/" + item->data(Qt::UserRole + 5).toString()] = item;
        // An empty CSV field becomes an invalid QVariant, the same as what an item returns for a
        // role that was not set. A missing number is thus kept apart from a 0.
        const auto number = [](const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text.toDouble()); };
        int compared = 0;
        // Starts at 1 because the first line is the CSV's heading.
        for (std::size_t line = 1; line < cli.OutLines.size(); ++line) {
            const QStringList fields = FromUtf8(cli.OutLines[line]).split(',');
            QCOMPARE(fields.size(), 7);
            // The table has no cell for lines whose first field is not "0", nor for the "n" lines.
            // They are skipped before the lookup, which would otherwise fail on them.
            if (fields[0] != "0" || fields[3] == "n")
                continue;
            const QString key = fields[1] + "/" + fields[2] + "/" + fields[3];
            QVERIFY2(cells.count(key) == 1, qPrintable(key));
            const QTableWidgetItem* item = cells.at(key);
            QCOMPARE(item->data(Qt::UserRole), number(fields[4]));
            QCOMPARE(item->data(Qt::UserRole + 1), number(fields[5]));
            QCOMPARE(item->data(Qt::UserRole + 2), number(fields[6]));
            ++compared;
        }
        // Each CSV line that is kept has found its cell; equal counts now show that no cell of the
        // table is left without a line.
        QCOMPARE(static_cast<std::size_t>(compared), cells.size());
        QVERIFY(!Child<QLabel>(window, "ImageBilan")->pixmap().isNull());
    }

    // Another station's record: the window offers first to make it an
    // archive of its own, then to replace the archive with it.
    void anotherStationsRecordIsImportedOnlyOnceConfirmed_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("a new archive") << 0;
        QTest::newRow("replaced") << 1;
    }
    // The answer is the index the choice box gives back: 0 takes the first item offered, a new
    // archive, and 1 the second, which replaces. In both cases February of station 260 must be
    // imported; what differs is the folder that holds it and whether January of 269 survives.
    void anotherStationsRecordIsImportedOnlyOnceConfirmed() {
        QFETCH(int, answer);
        QTemporaryDir temp;
        const fs::path root = ToUtf8(temp.path());
        const fs::path archive = root / "archive";
        WriteText(root / "a.txt", StationFileText(StationDays(2024, 1, 1, 31)));
        // February of another station (260).
        std::string record260;
        // Dates are numbers of the form year, month, day: 20240200 + 1 is 20240201 and 20240200 +
        // 29 is 20240229, the leap day.
        for (int day = 1; day <= 29; ++day)
            record260 += StationLine(20240200 + day, kGoodValues, "260");
        WriteText(root / "b.txt", StationFileText(record260));
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        WaitLoaded(window);
        window.ImportPaths({FromUtf8((root / "a.txt").string())});
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsImporting() && !window.IsLoading(), kWait);
        // Kept before the second import, to show afterwards that the first archive was not touched
        // when a new one was made.
        const std::string january = ReadText(archive / "2024" / "janvier.dbf");

        QStringList asked;
        QStringList offered;
        const TChoiceBox previous =
            SetChoiceBox([&](QWidget*, const QString&, const QString& text, const QStringList& items) {
                asked << text;
                offered = items;
                return std::optional<int>(answer);
            });
        const fs::path created = root / "nouvelle";
        // Stands for the folder dialog, and gives a folder that does not exist yet. The file
        // dialog below it must not open: the record to import was handed over already, and asking
        // for it again ends the program.
        window.ChooseFolder = [&](const QString&, const QString&) { return FromUtf8(created.string()); };
        window.ChooseFiles = [](const QString&) -> QStringList { qFatal("the record is known already"); };
        window.ImportPaths({FromUtf8((root / "b.txt").string())});
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsImporting() && !window.IsLoading(), kWait);
        // With a new archive the window moves to another folder and imports there. Between these
        // steps it may be neither importing nor loading for a moment, so the wait above can end
        // too early; the folder's name and its station.txt tell that the whole chain is done.
        if (answer == 0)
            QTRY_VERIFY_WITH_TIMEOUT(window.Folder() == FromUtf8(created.string()) && !window.IsImporting() &&
                                         !window.IsLoading() && fs::exists(created / "station.txt"),
                                     kWait);
        SetChoiceBox(previous);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.front().contains("260") && asked.front().contains("269"), qPrintable(asked.front()));
        QCOMPARE(offered.first(), QString("L'importer dans une nouvelle archive…"));
        QVERIFY(Child<QLabel>(window, "Station")->text().startsWith("Station 260"));
        const fs::path holder = answer == 0 ? created : archive;
        QVERIFY(fs::exists(holder / "2024" / "fevrier.dbf"));
        if (answer == 0) {
            // The first archive is as it was, and both are remembered.
            QCOMPARE(ReadText(archive / "2024" / "janvier.dbf"), january);
            QVERIFY(!fs::exists(archive / "2024" / "fevrier.dbf"));
            QVERIFY(ReadText(archive / "station.txt").find("269") != std::string::npos);
            // The newest archive comes first. Only the first two are compared, since the list may
            // also hold archives opened before this test.
            QCOMPARE(window.RecentArchives().mid(0, 2),
                     QStringList({FromUtf8(created.string()), FromUtf8(archive.string())}));
        }
    }

    // « Nouvelle archive… » in a folder that is not empty makes nothing.
    void aNewArchiveWantsAnEmptyFolder() {
        QTemporaryDir temp;
        const fs::path root = ToUtf8(temp.path());
        WriteSampleYears(root / "pleine", {2025});
        // The folder "vide" is never created: the window opens on a path that does not exist, and
        // must still be there after the refusal.
        TArchiveWindow window(FromUtf8((root / "vide").string()), &Comma);
        WaitLoaded(window);
        window.ChooseFolder = [&](const QString&, const QString&) { return FromUtf8((root / "pleine").string()); };
        window.ChooseFiles = [](const QString&) -> QStringList { qFatal("no import into a full folder"); };
        window.NewArchive();
        // The report is read as soon as NewArchive returns, without a wait, so the refusal has to
        // come before any background work.
        QVERIFY(Child<QPlainTextEdit>(window, "CompteRenduImportation")
                    ->toPlainText()
                    .startsWith("Pas de nouvelle archive dans "));
        QCOMPARE(window.Folder(), FromUtf8((root / "vide").string()));
    }

    // The archives opened lately are in the menu « Archive », each reached
    // by its digit; « Aide » has the manual and « À propos » with the
    // version and the data's terms; every button and menu item has its
    // shortcut letter.
    void theMenusHoldTheRecentArchivesAndTheHelp() {
        QTemporaryDir temp;
        const fs::path root = ToUtf8(temp.path());
        WriteSampleYears(root / "a", {2025});
        WriteSampleYears(root / "b", {2025});
        TArchiveWindow window(FromUtf8((root / "a").string()), &Comma);
        // The second archive is opened while the first may still be loading. The first must be
        // remembered all the same, though its reading may have been cut short.
        window.OpenArchive(FromUtf8((root / "b").string()));
        WaitLoaded(window);
        QCOMPARE(window.RecentArchives().mid(0, 2),
                 QStringList({FromUtf8((root / "b").string()), FromUtf8((root / "a").string())}));
        auto* second = Child<QAction>(window, "ArchiveRecente2");
        QVERIFY2(second->text().startsWith("&2 ") && second->text().endsWith("/a"), qPrintable(second->text()));
        // Opening the second entry moves it to the top: folder "a" goes from digit 2 to digit 1,
        // and its menu text has to follow.
        second->trigger();
        QCOMPARE(window.Folder(), FromUtf8((root / "a").string()));
        WaitLoaded(window);
        QCOMPARE(Child<QAction>(window, "ArchiveRecente1")->text(), "&1 " + FromUtf8((root / "a").string()));

        Child<QAction>(window, "APropos")->trigger();
        auto* about = Child<QTextBrowser>(window, "AProposTexte");
        // A modal dialog would keep the user from the archive window while it is open. Here
        // trigger() returns with the text still on show, which is why the test can go on and read
        // it.
        QVERIFY(!about->window()->isModal());
        for (const char* part : {"Version 1.", "KNMI", "ECA&D", "Météo-France", "Licence Ouverte / Open Licence 2.0"})
            QVERIFY2(about->toPlainText().contains(QString::fromUtf8(part)), part);
        Child<QAction>(window, "Manuel")->trigger();
        QVERIFY(Child<QTextBrowser>(window, "ManuelTexte")->toPlainText().contains("Nouvelle archive…"));

        // Both tabs are shown first so that their buttons exist and are among the children
        // searched below. Without this the check on shortcut letters would pass over them.
        ShowTab(window, 0);
        ShowTab(window, 2);
        // Separators, actions without a text and Qt's own, named with "qt_", are left out. For the
        // others the '&' is what gives the text its shortcut letter.
        for (QAction* action : window.findChildren<QAction*>())
            if (!action->isSeparator() && !action->text().isEmpty() && !action->objectName().startsWith("qt_"))
                QVERIFY2(action->text().contains('&'), qPrintable(action->text()));
        for (QPushButton* button : window.findChildren<QPushButton*>())
            if (!button->objectName().isEmpty())
                QVERIFY2(button->text().contains('&'), qPrintable(button->objectName()));
    }

    // Imports a folder holding the files of two stations twice: first the choice is declined and
    // the archive must stay empty, then the second station is chosen and the month file must equal
    // the one the command writes with --station 12.
    void aStationIsChosenAmongTheSeveralOfTheInputs() {
        QTemporaryDir temp;
        const fs::path root = ToUtf8(temp.path());
        const fs::path archive = root / "archive";
        fs::create_directories(archive);
        for (const auto& [station, name] : {std::pair{7, "TESTVILLE, FRANCE"}, std::pair{12, ""}})
            for (const auto& [file, text] : EcadStationFiles(station, 2025, 1, 2)) {
                // The fixture writes the same name for both stations. In station 12's files those
                // 17 characters are replaced by another name, so the question and the choices can
                // be told apart.
                std::string named = text;
                if (*name == '\0')
                    named.replace(named.find("TESTVILLE, FRANCE"), 17, "AUTREVILLE");
                WriteText(root / "ecad" / file, named);
            }
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        WaitLoaded(window);
        QStringList asked;
        QStringList offered;
        // It starts without a value, which is how the choice box tells that the question was
        // declined. The lambda refers to it, so setting it to 1 later changes the answer without
        // another box being installed.
        std::optional<int> answer;
        const TChoiceBox previous =
            SetChoiceBox([&](QWidget*, const QString&, const QString& text, const QStringList& items) {
                asked << text;
                offered = items;
                return answer;
            });
        // Declined: nothing is written, and the report says why.
        window.ImportPaths({FromUtf8((root / "ecad").string())});
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsImporting() && !window.IsLoading(), kWait);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.front().contains("fichiers de 2 stations : 7 (TESTVILLE, FRANCE), 12 (AUTREVILLE)"),
                 qPrintable(asked.front()));
        // Station 7 comes before 12: the order is by number, as sorting by text would put "12"
        // first. The index answered below counts in this same order.
        QCOMPARE(offered, QStringList({"Station 7 : TESTVILLE, FRANCE", "Station 12 : AUTREVILLE"}));
        QVERIFY(Child<QPlainTextEdit>(window, "CompteRenduImportation")
                    ->toPlainText()
                    .startsWith("Importation abandonnée : aucun fichier de mois n'a été changé."));
        // Not even station.txt or a cache folder may appear when the choice is declined.
        QVERIFY(Entries(archive).empty());

        // The second station chosen: it is imported, as previsions-cli import --station 12 does.
        answer = 1;
        window.ImportPaths({FromUtf8((root / "ecad").string())});
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsImporting() && !window.IsLoading(), kWait);
        SetChoiceBox(previous);
        QCOMPARE(asked.size(), 2);
        QVERIFY2(Child<QLabel>(window, "Station")->text().startsWith("Station 12 AUTREVILLE (ECA&D)"),
                 qPrintable(Child<QLabel>(window, "Station")->text()));
        const TCliRun cli =
            RunCliCommand({"import", (root / "ecad").string(), "--station", "12", "--out", (root / "other").string()});
        QCOMPARE(cli.Status, 0);
        QCOMPARE(ReadText(archive / "2025" / "fevrier.dbf"), ReadText(root / "other" / "2025" / "fevrier.dbf"));
    }

    void cancelInMidBilanShowsItCancelled_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("in the learned method's fits") << QString("Ajustement");
        QTest::newRow("in the replay") << QString("Prévisions rejouées");
    }
    // Cancels a bilan in the part that the row names, checks that no result is left on screen or
    // on disk, and then runs a second bilan to its end in the same window.
    void cancelInMidBilanShowsItCancelled() {
        QFETCH(QString, step);
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        WriteSampleYears(archive, {2022, 2023, 2024, 2025});
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        // The digest is awaited before the files are listed because it writes to the cache. Listed
        // earlier, the archive would seem to have been changed by the cancelled bilan.
        QTRY_VERIFY_WITH_TIMEOUT(window.IsDigestReady(), kWait);
        const std::vector<std::string> before = Entries(archive);
        ShowTab(window, 2);
        auto* progress = Child<QProgressBar>(window, "ProgressionBilan");
        auto* cancel = Child<QPushButton>(window, "AnnulerBilan");
        // Cancelled at the first step of the bilan's part that it reports, as
        // a user would.
        QStringList steps;
        // The connection is kept so that it can be cut before the second bilan, which this lambda
        // would otherwise cancel as well.
        const QMetaObject::Connection watch =
            connect(progress, &QProgressBar::valueChanged, cancel, [&, cancel, progress](int value) {
                // format() is the bar's pattern, before the number is put in, so each part of the
                // bilan is listed once however many values it reports.
                if (!steps.contains(progress->format()))
                    steps << progress->format();
                if (value > 0 && progress->format().startsWith(step) && cancel->isEnabled())
                    cancel->click();
            });
        window.RunBilan(2022, 2025);
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsBilanRunning(), kWait);
        // The fits come before the replay. A cancel in the fits must leave one part seen, and a
        // cancel in the replay two; a second part in the first case would mean that the bilan went
        // on after the click.
        QCOMPARE(steps.size(), step.startsWith("Ajustement") ? 1 : 2);
        QCOMPARE(Child<QLabel>(window, "TitreBilan")->text(), QString("Bilan annulé."));
        QCOMPARE(Child<QTableWidget>(window, "TableauBilan")->rowCount(), 0);
        QVERIFY(!Child<QPushButton>(window, "EnregistrerCsv")->isEnabled());
        QCOMPARE(Entries(archive), before);

        // The window runs the next bilan whole.
        disconnect(watch);
        QVERIFY(Child<QPushButton>(window, "CalculerBilan")->isEnabled());
        window.RunBilan(2024, 2025);
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsBilanRunning(), kWait);
        QVERIFY(Child<QLabel>(window, "TitreBilan")->text().startsWith("Bilan : "));
        QVERIFY(Child<QTableWidget>(window, "TableauBilan")->rowCount() > 0);
        QVERIFY(Child<QPushButton>(window, "EnregistrerCsv")->isEnabled());
    }

    void aBrokenMonthFileIsNamedAndTheRestShows() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        WriteSampleYears(archive, {2024, 2025});
        // March 2024 is replaced by a line whose second word is no number. The other 23 month
        // files stay readable.
        WriteText(archive / "2024" / "mars.dbf", "1 douze\n");
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        WaitLoaded(window);
        ShowTab(window, 0);
        const QString remarks = Child<QPlainTextEdit>(window, "Remarques")->toPlainText();
        QVERIFY2(remarks.contains("2024/mars.dbf ne se lit pas : Saisie numérique incorrecte."), qPrintable(remarks));
        auto* grid = Child<QTableWidget>(window, "GrilleDesMois");
        // The first row is 2024: its third cell, March, carries the mark, and April beside it
        // still shows its 30 days. One bad file must not hide the rest of its year.
        QCOMPARE(grid->item(0, 2)->text(), QString("!"));
        QCOMPARE(grid->item(0, 3)->text(), QString("30"));
        QTRY_VERIFY_WITH_TIMEOUT(window.IsForecastShown(), kWait);
    }

    void anEmptyOrMissingArchiveSaysWhatToDo_data() {
        QTest::addColumn<bool>("exists");
        QTest::newRow("empty") << true;
        QTest::newRow("missing") << false;
    }
    void anEmptyOrMissingArchiveSaysWhatToDo() {
        QFETCH(bool, exists);
        QTemporaryDir temp;
        // The missing folder has an accent in its name and is never created, so the window has to
        // cope with a path that is not plain ASCII as well as with one that leads nowhere.
        const QString folder = exists ? temp.path() : temp.filePath("Prévisions");
        TArchiveWindow window(folder, &Comma);
        WaitLoaded(window);
        const QString station = Child<QLabel>(window, "Station")->text();
        QVERIFY2(station.contains("importez le relevé quotidien d'une station"), qPrintable(station));
        QVERIFY(Child<QLabel>(window, "TitrePrevision")->text().startsWith("Pas de prévision"));
        QVERIFY(!window.IsForecastShown());
        // A sentence that begins as one, and nothing said to be readable
        // where there is nothing to read.
        QVERIFY2(station.at(0).isUpper(), qPrintable(station));
        QVERIFY(!Child<QPlainTextEdit>(window, "Remarques")->toPlainText().contains("Rien à signaler"));
        // No year « 1 » offered to the bilan.
        ShowTab(window, 2);
        QVERIFY(!Child<QPushButton>(window, "CalculerBilan")->isEnabled());
        QCOMPARE(Child<QSpinBox>(window, "DeLAnnee")->text(), QString("–"));
        QVERIFY(Child<QLabel>(window, "TitreBilan")->text().startsWith("Pas de bilan"));
    }

    void aReadOnlyArchiveWorksWithoutCache() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path()) + std::string("/archive");
        WriteSampleYears(archive, {2024, 2025});
        // Root writes anywhere: a file where the cache would go stands for
        // a folder that cannot be written.
        const bool root = geteuid() == 0;
        if (root)
            WriteText(archive / ".cache", "");
        else
            fs::permissions(archive, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        // Listed after the set-up, so that the file put in the cache's place is part of it. The
        // comparison at the end then shows that the window added nothing, not even a temporary
        // file.
        const std::vector<std::string> before = Entries(archive);
        {
            TArchiveWindow window(FromUtf8(archive.string()), &Comma);
            QTRY_VERIFY_WITH_TIMEOUT(window.IsDigestReady(), kWait);
            const QString worth = Child<QLabel>(window, "ValeurDeLaMethode")->text();
            // The figures must be computed and shown even though they cannot be kept.
            QVERIFY2(worth.startsWith("Ce que valent les méthodes à cette station (bilan de 2024 à 2025) :\nla "
                                      "prévision par défaut (analogues et méthode statistique) : direction juste "),
                     qPrintable(worth));
            QVERIFY(window.IsForecastShown());
        }
        QCOMPARE(Entries(archive), before);
        // The rights are given back so that the temporary folder can be emptied and removed.
        fs::permissions(archive, fs::perms::owner_all, fs::perm_options::add);
    }

    // Opens the same archive in several windows one after the other, because the cache is
    // consulted when an archive is opened. The kept file's time and content tell whether the
    // digest was read or computed: untouched the first time, written anew once it is incomplete or
    // a month has changed.
    void theDigestIsKeptInTheCacheUntilTheArchiveChanges() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        WriteSampleYears(archive, {2024, 2025});
        QString first;
        {
            TArchiveWindow window(FromUtf8(archive.string()), &Comma);
            QTRY_VERIFY_WITH_TIMEOUT(window.IsDigestReady(), kWait);
            first = Child<QLabel>(window, "ValeurDeLaMethode")->text();
        }
        const fs::path cache = archive / ".cache" / "bilan-resume.txt";
        QVERIFY(fs::exists(cache));
        const std::string kept = ReadText(cache);
        // The figures are the bilan's of the same years, the default
        // method's among them, to the last bit.
        const TCliRun cli =
            RunCliCommand({"bilan", archive.string(), "--from", "2024", "--to", "2025", "--format", "csv"});
        QCOMPARE(cli.Status, 0);
        int compared = 0;
        for (const std::string& line : cli.OutLines) {
            const QStringList fields = FromUtf8(line).split(',');
            if (fields.size() == 7 && fields[0] == "0" && (fields[3] == "pc" || fields[3] == "mae") &&
                (fields[2] == "default" || fields[2] == "persistence")) {
                // The digest puts the method first, then the variable and the score, where the CSV
                // has the variable before the method. The space that ends the key keeps it from
                // matching a longer one.
                const std::string key = ToUtf8(fields[2] + "/" + fields[1] + "/" + fields[3]) + " ";
                // Searching with the line break in front finds the key only at the start of a
                // line, so `at` is that break and the value starts at + 1 + key.size(). With a key
                // of 13 characters, a break at 20 and the next at 38, the value starts at 34 and
                // has 38 - 20 - 1 - 13 = 4 characters.
                const std::size_t at = kept.find("\n" + key);
                QVERIFY2(at != std::string::npos, key.c_str());
                const std::string value =
                    kept.substr(at + 1 + key.size(), kept.find('\n', at + 1) - at - 1 - key.size());
                QCOMPARE(FromUtf8(value).toDouble(), fields[4].toDouble());
                ++compared;
            }
        }
        // Without this count the loop would also pass if the filter matched no line at all.
        QCOMPARE(compared, 10);
        const auto keptTime = fs::last_write_time(cache);
        {
            TArchiveWindow window(FromUtf8(archive.string()), &Comma);
            QTRY_VERIFY_WITH_TIMEOUT(window.IsDigestReady(), kWait);
            QCOMPARE(Child<QLabel>(window, "ValeurDeLaMethode")->text(), first);
        }
        QVERIFY(fs::last_write_time(cache) == keptTime); // read, not computed again
        // A digest of the window's earlier version, without the default
        // method, is computed again.
        WriteText(cache, kept.substr(kept.find('\n') + 1));
        {
            TArchiveWindow window(FromUtf8(archive.string()), &Comma);
            QTRY_VERIFY_WITH_TIMEOUT(window.IsDigestReady(), kWait);
            QCOMPARE(Child<QLabel>(window, "ValeurDeLaMethode")->text(), first);
        }
        // The file cut short by one line is back byte for byte: the digest was computed from the
        // same files and written again.
        QCOMPARE(ReadText(cache), kept);
        // December is given November's content, so one file of the archive no longer is what the
        // digest was made from.
        WriteText(archive / "2025" / "decembre.dbf", ReadText(archive / "2025" / "novembre.dbf"));
        {
            TArchiveWindow window(FromUtf8(archive.string()), &Comma);
            QTRY_VERIFY_WITH_TIMEOUT(window.IsDigestReady(), kWait);
        }
        QVERIFY(ReadText(cache) != kept);
    }

    // The window opens within 800 × 600 logical pixels and can be made that
    // small with every tab built and every figure shown, so that it fits a
    // 1280 × 800 screen at 150 %: its long texts wrap.
    void theWindowFitsInEightHundredBySixHundred() {
        // Fills every tab before measuring, since labels grow with their texts and a tab that is
        // not built yet has no size to count. Then each tab is shown in turn and both the smallest
        // and the present size are checked.
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        WriteSampleYears(archive, {2024, 2025});
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        window.show();
        QVERIFY(window.width() <= 800 && window.height() <= 600);
        QTRY_VERIFY_WITH_TIMEOUT(window.IsDigestReady(), kWait);
        ShowTab(window, 0);
        ShowTab(window, 2);
        window.RunBilan(2025, 2025);
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsBilanRunning(), kWait);
        for (int tab : {0, 1, 2}) {
            ShowTab(window, tab);
            // Lets the layout settle after the change of tab; the sizes read before that could
            // still be those of the tab just left.
            QCoreApplication::processEvents();
            // Takes the larger of the two limits for each side: a hint of 700 × 610 with a minimum
            // of 640 × 480 gives 700 × 610, which fails on its height.
            const QSize smallest = window.minimumSizeHint().expandedTo(window.minimumSize());
            QVERIFY2(smallest.width() <= 800 && smallest.height() <= 600,
                     qPrintable(QString("tab %1: %2 × %3").arg(tab).arg(smallest.width()).arg(smallest.height())));
            QVERIFY2(window.width() <= 800 && window.height() <= 600,
                     qPrintable(QString("tab %1: %2 × %3").arg(tab).arg(window.width()).arg(window.height())));
        }
        // The bilan's picture has room to be seen.
        QVERIFY2(Child<QLabel>(window, "ImageBilan")->parentWidget()->height() >= 200,
                 qPrintable(QString::number(Child<QLabel>(window, "ImageBilan")->parentWidget()->height())));
    }

    // The bilan's bar goes one way through both of its steps, and is as wide
    // as the text it shows.
    void theBilanBarNeverGoesBack() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        WriteSampleYears(archive, {2023, 2024, 2025});
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.IsDigestReady(), kWait);
        ShowTab(window, 2);
        auto* progress = Child<QProgressBar>(window, "ProgressionBilan");
        std::vector<int> values;
        QStringList steps;
        bool fits = true;
        connect(progress, &QProgressBar::valueChanged, progress, [&](int value) {
            // Below zero the bar has been reset and shows no progress. Such a value would break
            // the check that the others only rise.
            if (value < 0)
                return;
            values.push_back(value);
            if (!steps.contains(progress->format()))
                steps << progress->format();
            // Checked at each value, because the text grows with the number it shows. The outcome
            // goes into a flag since a QVERIFY in the lambda would only return from the lambda,
            // not from the test.
            if (progress->fontMetrics().horizontalAdvance(progress->text()) > progress->contentsRect().width())
                fits = false;
        });
        window.RunBilan(2024, 2025);
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsBilanRunning(), kWait);
        QCOMPARE(steps.size(), 2);
        // An empty list or a single value counts as sorted, so at least two are needed for the
        // next check to mean something. Equal neighbours are allowed.
        QVERIFY(values.size() >= 2);
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QVERIFY(fits);
        // What the bar shows is said to a screen reader too.
        QCOMPARE(progress->accessibleDescription(), progress->text());
    }

    // Closing the window in the middle of the first forecast's fit asks its
    // tasks to stop and does not wait for the fit to end.
    void closingInTheFirstFitReturnsAtOnce() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        // Sixty years make the load and its fit long enough to be still under way when the window
        // is closed.
        WriteSampleYears(archive, SampleYears(1951, 2010));
        // Made with new so that its destruction can be timed by itself, apart from the end of the
        // test.
        auto* window = new TArchiveWindow(FromUtf8(archive.string()), &Comma);
        QTest::qWait(300);
        // Shows that work really was going on: if the load were over already, a quick close would
        // prove nothing.
        QVERIFY(window->IsLoading());
        QElapsedTimer closing;
        closing.start();
        delete window;
        QVERIFY2(closing.elapsed() < 2500, qPrintable(QString::number(closing.elapsed()) + " ms"));
    }

    // A second « Ouvrir » while an archive is read: the first one's result
    // is dropped, whether it is still on its way or already in the queue,
    // and the first load stops before its fit.
    void aSecondOpenStopsTheFirstLoad() {
        QTemporaryDir temp;
        const fs::path small = ToUtf8(temp.path()) + std::string("/petite");
        const fs::path large = ToUtf8(temp.path()) + std::string("/grande");
        WriteSampleYears(small, {2024, 2025});
        WriteSampleYears(large, SampleYears(1971, 2000));
        // A forecast is for the day after the record's last one: the small archive ends with 2025
        // and the large one with 2000. The title therefore tells which of the two archives is
        // shown.
        const QString smallTitle = "pour le 1er janvier 2026";
        const QString largeTitle = "pour le 1er janvier 2001";
        {
            // The small archive's result waits in the queue when the large
            // one is opened.
            TArchiveWindow window(FromUtf8(small.string()), &Comma);
            // Sleeps without running the event loop, on purpose: the tasks end, but their result
            // stays in the queue undelivered. QTest::qWait would deliver it and lose the case
            // under test.
            while (window.RunningTasks() > 0)
                QThread::msleep(10);
            window.OpenArchive(FromUtf8(large.string()));
            // Now the small archive's result is delivered, after the other archive was asked for.
            // The window must drop it: it is still loading and the title does not name the small
            // one's day.
            QCoreApplication::processEvents();
            QVERIFY(window.IsLoading());
            QVERIFY(!Child<QLabel>(window, "TitrePrevision")->text().contains(smallTitle));
            QTRY_VERIFY_WITH_TIMEOUT(window.IsForecastShown(), kWait);
            QVERIFY2(Child<QLabel>(window, "TitrePrevision")->text().contains(largeTitle),
                     qPrintable(Child<QLabel>(window, "TitrePrevision")->text()));
        }
        // The first block may have left the large archive's fitted models in its cache. They are
        // removed so that finding statistique.bin below could only come from the load that should
        // have stopped.
        fs::remove_all(large / ".cache");
        {
            // The large archive's load stops as soon as the small one is
            // asked for: its learned models are never fitted.
            TArchiveWindow window(FromUtf8(large.string()), &Comma);
            window.OpenArchive(FromUtf8(small.string()));
            QTRY_VERIFY_WITH_TIMEOUT(window.IsForecastShown(), kWait);
            QVERIFY(Child<QLabel>(window, "TitrePrevision")->text().contains(smallTitle));
            // Waits for the tasks as well, not just the forecast: one still running could write
            // the file after the check.
            QTRY_VERIFY_WITH_TIMEOUT(window.RunningTasks() == 0, kWait);
            QVERIFY(!fs::exists(large / ".cache" / "statistique.bin"));
        }
    }

    // An archive opened again opens on the forecast its cache keeps, before
    // it is read; what is asked meanwhile is done once it is; a kept forecast
    // that the archive no longer gives is replaced, and one kept for files
    // that changed is not shown.
    void opensOnTheForecastItsCacheKeeps() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        WriteSampleYears(archive, {2024, 2025});
        // Files written more than two seconds before, as a user's are: a
        // file system's clock may not tell apart two writes closer than that.
        QTest::qWait(2100);
        const auto title = [](const TArchiveWindow& window) { return Child<QLabel>(window, "TitrePrevision")->text(); };
        const auto tmin = [](const TArchiveWindow& window) {
            return Child<QLabel>(window, "TemperatureMinimale")->text();
        };
        QString made, madeTmin;
        {
            TArchiveWindow window(FromUtf8(archive.string()), &Comma);
            // Read straight after the constructor, before any event is handled. A first opening
            // has nothing kept to show.
            QVERIFY(!window.IsForecastShown());
            WaitLoaded(window);
            QVERIFY(window.IsForecastShown());
            made = title(window);
            madeTmin = tmin(window);
        }
        const fs::path kept = archive / ".cache" / "demain.txt";
        QVERIFY(fs::is_regular_file(kept));
        {
            TArchiveWindow window(FromUtf8(archive.string()), &Comma);
            // Loading and shown at the same time: only a forecast taken from the cache can be on
            // screen before the archive has been read.
            QVERIFY(window.IsLoading());
            QVERIFY(window.IsForecastShown());
            QCOMPARE(title(window), made);
            QCOMPARE(tmin(window), madeTmin);
        }
        // No computation on the samples gives this figure, so seeing it proves that the text came
        // from the kept file.
        const std::string wrongTmin = "T° min : 99,9 °C (de 99,0 à 99,9)";
        std::string text = ReadText(kept);
        // Adding 1 steps over the line break, so `at` is the start of the "tmin" line. The
        // replacement stops before the next break and leaves the other lines as they are.
        const std::size_t at = text.find("\ntmin ") + 1;
        text.replace(at, text.find('\n', at) - at, "tmin " + wrongTmin);
        WriteText(kept, text);
        {
            TArchiveWindow window(FromUtf8(archive.string()), &Comma);
            QCOMPARE(tmin(window), FromUtf8(wrongTmin));
            WaitLoaded(window);
            // The end of the load and the corrected label need not come at the same moment, so the
            // label is awaited too. The kept file must have been corrected as well, which is
            // checked once the window is closed.
            QTRY_COMPARE_WITH_TIMEOUT(tmin(window), madeTmin, kWait);
        }
        QVERIFY(ReadText(kept).find(wrongTmin) == std::string::npos);
        {
            TArchiveWindow window(FromUtf8(archive.string()), &Comma);
            // Both requests below are made while the archive is being read. The kept forecast goes
            // from the screen at once and the bilan does not start yet; when the load ends, both
            // are carried out.
            QVERIFY(window.IsLoading() && window.IsForecastShown());
            window.ShowForecast(TCalendarDate{2025, 3, 4});
            window.RunBilan(2025, 2025);
            QVERIFY(!window.IsForecastShown() && !window.IsBilanRunning());
            QTRY_VERIFY_WITH_TIMEOUT(!window.IsLoading(), kWait);
            QVERIFY(window.IsBilanRunning());
            QTRY_VERIFY_WITH_TIMEOUT(window.IsForecastShown(), kWait);
            // The evening asked for is 4 March, so the forecast is for the 5th.
            QVERIFY2(title(window).contains("pour le 5 mars 2025"), qPrintable(title(window)));
            QTRY_VERIFY_WITH_TIMEOUT(!window.IsBilanRunning(), kWait);
        }
        const fs::path march = archive / "2025" / "mars.dbf";
        // The same bytes are written back, so only the file's time changes. That is enough for the
        // kept forecast not to be shown, and the one computed afterwards equals the first.
        WriteText(march, ReadText(march));
        {
            TArchiveWindow window(FromUtf8(archive.string()), &Comma);
            QVERIFY(!window.IsForecastShown());
            WaitLoaded(window);
            QCOMPARE(title(window), made);
        }
    }

    // What a screen reader is told: the forecast's figures as the command
    // line writes them, the station, and the bilan's scores, in the texts of
    // the accessible tree, not only in names.
    void theFiguresAreInTheAccessibleTree() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        WriteSampleYears(archive, {2024, 2025});
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.IsForecastShown(), kWait);
        const TCliRun cli = RunCliCommand({"prevision", "--archive", archive.string(), "--decimal-separator", ","});
        QCOMPARE(cli.Status, 0);
        const QStringList forecast = AccessibleTexts(window);
        // Each heading picks the first line of the command's output that begins with it. The line
        // may be a text of its own in the tree or a part of a longer one, which the joined texts
        // cover.
        for (const std::string heading : {"Prévision", "Le soir : ", "T° min : ", "T° max : ", "Pluie d'au moins"}) {
            const auto line = std::find_if(cli.OutLines.begin(), cli.OutLines.end(),
                                           [&](const std::string& text) { return text.rfind(heading, 0) == 0; });
            QVERIFY(line != cli.OutLines.end());
            QVERIFY2(forecast.contains(FromUtf8(*line)) || forecast.join("\n").contains(FromUtf8(*line)),
                     line->c_str());
        }
        QVERIFY(forecast.join("\n").contains("Ce que valent les méthodes") ||
                forecast.join("\n").contains("Ce que vaut la méthode"));

        ShowTab(window, 0);
        const QStringList archiveTab = AccessibleTexts(window);
        // Two years of twelve months give the 24 files.
        QVERIFY2(archiveTab.join("\n").contains("2 années, 24 fichiers de mois lus"), qPrintable(archiveTab.join("|")));
        QVERIFY(archiveTab.contains("février 2025 : 28 jours"));

        ShowTab(window, 2);
        window.RunBilan(2025, 2025);
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsBilanRunning(), kWait);
        // The texts are collected again after each change of tab and after the bilan, since the
        // list is a copy of what the tree held at that moment.
        const QStringList bilan = AccessibleTexts(window);
        auto* table = Child<QTableWidget>(window, "TableauBilan");
        QVERIFY(table->rowCount() > 0);
        // The cell's text for a screen reader must contain the figure on screen, and the very same
        // text must be found in the tree.
        const QString cell = table->item(0, 0)->data(Qt::AccessibleTextRole).toString();
        QVERIFY2(cell.contains(table->item(0, 0)->text()) && bilan.contains(cell), qPrintable(cell));
        QVERIFY(bilan.contains(Child<QLabel>(window, "TitreBilan")->text()));
    }

    // Tab leaves the month grid for the next control; the arrows move in it.
    void tabLeavesTheMonthGrid() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        WriteSampleYears(archive, {2024, 2025});
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        window.show();
        // A widget has the keyboard focus only while its window is active, so the checks on
        // hasFocus() below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        WaitLoaded(window);
        ShowTab(window, 0);
        auto* grid = Child<QTableWidget>(window, "GrilleDesMois");
        grid->setFocus();
        grid->setCurrentCell(0, 0);
        QTRY_VERIFY(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(grid->currentColumn(), 1);
        // By default a Qt table uses Tab to go to the next cell, which would hold a keyboard user
        // in the grid through every month of every year.
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(!grid->hasFocus());
        QVERIFY(QApplication::focusWidget() != nullptr);
        // Shift and Tab must lead back into the grid, so that it can be reached from both sides.
        // The line above makes sure there is a widget to send the key to.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(grid->hasFocus());
    }

    void opensTheForecastWindowInTheYearChosen() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        WriteSampleYears(archive, {2024, 2025});
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        WaitLoaded(window);
        QStringList started;
        // Takes the place of starting the program: it records the call and reports success, so no
        // process is launched. Each start adds two entries, the program and then the folder.
        window.StartForecastWindow = [&](const QString& program, const QString& folder) {
            started << program << folder;
            return true;
        };
        ShowTab(window, 0);
        Child<QPushButton>(window, "OuvrirFenetrePrevision")->click();
        QCOMPARE(started.size(), 2);
        QVERIFY(started[0].endsWith("previsions"));
        // Without a choice the window opens the last year, 2025. Index 0 of the list is then the
        // first year, 2024, and its folder is the fourth entry recorded.
        QCOMPARE(started[1], FromUtf8((archive / "2025").string()));
        Child<QComboBox>(window, "AnneeFenetre")->setCurrentIndex(0);
        Child<QPushButton>(window, "OuvrirFenetrePrevision")->click();
        QCOMPARE(started[3], FromUtf8((archive / "2024").string()));
    }

    // What a screen reader reads: every control and every figure has a
    // French name or text of its own.
    void everyControlAndFigureHasAnAccessibleName() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        WriteSampleYears(archive, {2024, 2025});
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        QTRY_VERIFY_WITH_TIMEOUT(window.IsForecastShown(), kWait);
        // Builds the two other tabs, whose widgets would otherwise be missing from the search
        // below and go unchecked.
        ShowTab(window, 0);
        ShowTab(window, 2);
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QProgressBar*>(widget) ||
                                 qobject_cast<QTableWidget*>(widget) || qobject_cast<QComboBox*>(widget) ||
                                 qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
            // Qt's own parts (a table's corner, a spin box's line) are named by their owner.
            if (!control || widget->objectName().isEmpty() || widget->objectName().startsWith("qt_"))
                continue;
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            // A button's own text is read out when it has no accessible name, so either will do.
            // The other controls need the name.
            QVERIFY2(!widget->accessibleName().isEmpty() || (button && !button->text().isEmpty()),
                     qPrintable(widget->objectName() + " (" + widget->metaObject()->className() + ")"));
        }
        for (const char* name : {"BarresDirection", "BarresVitesse", "BarresCiel", "RoseDesVents"})
            QVERIFY2(Child<QWidget>(window, name)->accessibleDescription().contains(" %"), name);
        auto* grid = Child<QTableWidget>(window, "GrilleDesMois");
        // Row 1 is 2025 and column 1 February: the cell shows a bare number, but a screen reader
        // is given the month, the year and the unit with it.
        QCOMPARE(grid->item(1, 1)->data(Qt::AccessibleTextRole).toString(), QString("février 2025 : 28 jours"));
    }
};

// The class is declared in a .cpp file, so the code that moc generates for its Q_OBJECT is
// included here, after the class it needs to see. Without that include the program would not link.
PREVISIONS_UI_TEST_MAIN(ArchiveWindowTest)
#include "ArchiveWindowTest.moc"
