// The archive window's « Demain » as its user meets it: tonight's weather
// stated in « Ce soir », a record that stopped long ago said in words, the
// record brought up to date from a stand-in of its provider, and the
// example archive copied into the user's folder.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "ArchiveWindowHelpers.h"
#include "UiTestSupport.h"
#include "archive/ProviderUpdate.h"
#include "data/CodeTables.h"
#include "support/CliRun.h"
#include "support/Environment.h"
#include "support/HttpStandIn.h"
#include "support/StationFixture.h"
#include "ui/ArchiveWindow.h"

namespace fs = std::filesystem;

namespace {

// The day the tests' window takes for today: long after the sample years.
const QDate kToday(2027, 1, 2);

// Every file under `folder` and its bytes, but for the cache that the
// window's forecast and digest keep as it opens an archive.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().generic_string().find("/.cache/") == std::string::npos)
            files[fs::relative(entry.path(), folder).generic_string()] = ReadText(entry.path());
    return files;
}

// What a screen reader is given of the window, in one text.
QString AccessibleText(QWidget& widget) {
    return AccessibleTexts(widget).join("\n");
}

// The button of that accessible name, as a screen reader finds it.
QAccessibleInterface* AccessibleButton(QAccessibleInterface* node, const QString& name, int depth = 0) {
    if (!node || depth > 64)
        return nullptr;
    if (node->role() == QAccessible::Button && node->text(QAccessible::Name) == name)
        return node;
    for (int child = 0; child < node->childCount(); ++child)
        if (QAccessibleInterface* found = AccessibleButton(node->child(child), name, depth + 1))
            return found;
    return nullptr;
}

std::string Comma() {
    return ",";
}

// Tonight as the user fills the form in (the date stays today's).
struct TFormValues {
    const char* Direction = "3"; // nord-ouest
    const char* Speed = "2";
    const char* Sky = "3";
    const char* TempMin = "3,5";
    const char* TempMax = "8";
    const char* Rain = "0,4";
    const char* Pressure = "1012";
};

void FillForm(const QWidget& window, const TFormValues& values) {
    const auto choose = [&](const char* name, const char* code) {
        auto* choice = Child<QComboBox>(window, name);
        choice->setCurrentIndex(choice->findData(QString(code)));
    };
    choose("SoirDirection", values.Direction);
    choose("SoirVitesse", values.Speed);
    choose("SoirCiel", values.Sky);
    Child<QLineEdit>(window, "SoirTmin")->setText(values.TempMin);
    Child<QLineEdit>(window, "SoirTmax")->setText(values.TempMax);
    Child<QLineEdit>(window, "SoirPluie")->setText(values.Rain);
    Child<QLineEdit>(window, "SoirPression")->setText(values.Pressure);
}

// A good day of station 269 as KNMI's service gives it.
std::string ServiceDays(int year, int month, int first, int last) {
    std::string days;
    char date[48];
    for (int day = first; day <= last; ++day) {
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
        days += std::string(days.empty() ? "" : ",") + "{\"station_code\":269,\"date\":\"" + date +
                "T00:00:00.000Z\",\"DDVEC\":225,\"FG\":42,\"TG\":76,\"TN\":51,\"TX\":94,\"SQ\":-1,\"RH\":158,"
                "\"NG\":8,\"UG\":86,\"PG\":null}";
    }
    return days;
}

} // namespace

class TonightWindowTest : public QObject {
    Q_OBJECT

private slots:
    // A record that stopped before yesterday says so, with the ways to
    // tomorrow; tonight stated in the form is forecast, through the
    // accessible tree, with the command's own lines, and kept.
    void tonightIsForecastThroughTheAccessibleTree() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path()) + std::string("/archive");
        const fs::path twin = ToUtf8(temp.path()) + std::string("/jumelle");
        WriteSampleYears(archive, {2024, 2025});
        WriteSampleYears(twin, {2024, 2025});
        {
            TArchiveWindow window(FromUtf8(archive.string()), &Comma);
            window.SetToday([] { return kToday; });
            window.show();
            QTRY_VERIFY_WITH_TIMEOUT(window.IsForecastShown(), kWait);
            const QString notice =
                "Le relevé s'arrête au 31 décembre 2025 : cette prévision est celle du 1er janvier 2026.";
            QVERIFY(Child<QLabel>(window, "AvisReleveAncien")->isVisible());
            QVERIFY(AccessibleText(window).contains(notice));
            QVERIFY(AccessibleText(window).contains("« Mettre à jour le relevé »"));
            QVERIFY(Child<QLabel>(window, "TitrePrevision")->text().endsWith(" (dernier jour du relevé)"));
            QVERIFY(Child<QWidget>(window, "CeSoir")->isVisible());
            QCOMPARE(Child<QWidget>(window, "SoirDate")->property("date").toDate(), kToday);

            FillForm(window, {});
            QAccessibleInterface* button =
                AccessibleButton(QAccessible::queryAccessibleInterface(&window), "Prévoir demain");
            QVERIFY(button && button->actionInterface());
            // A press through the accessible tree clicks a moment later, as
            // the button is seen pressed.
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            QTRY_VERIFY_WITH_TIMEOUT(Child<QLabel>(window, "TitrePrevision")->text().endsWith("(indiqué)"), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(!window.IsStatedForecastRunning(), kWait);

            const TCliRun cli =
                RunCliCommand({"prevision", "--archive", twin.string(), "--decimal-separator", ",", "--soir",
                               "date=2027-01-02 direction=3 vitesse=2 ciel=3 tmin=3,5 tmax=8 "
                               "pluie=0,4 pression=1012"});
            QCOMPARE(cli.Status, 0);
            QCOMPARE(Child<QLabel>(window, "TitrePrevision")->text(), FromUtf8(cli.OutLines.at(0)));
            const QString spoken = AccessibleText(window);
            QVERIFY2(spoken.contains("pour le 3 janvier 2027, depuis le soir du 2 janvier 2027 (indiqué)"),
                     qPrintable(spoken));
            QVERIFY(spoken.contains(FromUtf8(cli.OutLines.at(1))));
            QVERIFY(!Child<QLabel>(window, "AvisReleveAncien")->isVisible());
            QVERIFY(Child<QLabel>(window, "SoirGarde")->text().startsWith("Soir du 2 janvier 2027 gardé dans « "));
            QCOMPARE(ReadText(archive / "soirs.csv"), ReadText(twin / "soirs.csv"));
        }
        // The form starts again from the last evening stated.
        TArchiveWindow again(FromUtf8(archive.string()), &Comma);
        again.SetToday([] { return kToday; });
        QTRY_COMPARE_WITH_TIMEOUT(Child<QLineEdit>(again, "SoirTmin")->text(), QString("3,5"), kWait);
        QCOMPARE(Child<QLineEdit>(again, "SoirPression")->text(), QString("1012"));
        QCOMPARE(Child<QComboBox>(again, "SoirDirection")->currentData().toString(), QString("3"));
    }

    // The command's refusals, each beside its field, and nothing kept.
    void aRefusalIsShownBesideItsField_data() {
        QTest::addColumn<QString>("tmin");
        QTest::addColumn<QString>("rain");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("words");
        QTest::newRow("tmin missing") << ""
                                      << "0" << kToday << "SoirTminErreur"
                                      << "champ « tmin » absent";
        QTest::newRow("negative rain") << "2"
                                       << "-1" << kToday << "SoirPluieErreur"
                                       << "hors limites pour pluie";
        QTest::newRow("not a number") << "deux"
                                      << "0" << kToday << "SoirTminErreur"
                                      << "valeur « deux » incorrecte pour tmin";
        QTest::newRow("a space inside") << "3 5"
                                        << "0" << kToday << "SoirTminErreur"
                                        << "incorrecte pour tmin";
        QTest::newRow("a day of the record") << "2"
                                             << "0" << QDate(2025, 6, 1) << "SoirDateErreur"
                                             << "le 1er juin 2025 est dans l'archive : le relevé y fait foi";
    }
    void aRefusalIsShownBesideItsField() {
        QFETCH(QString, tmin);
        QFETCH(QString, rain);
        QFETCH(QDate, date);
        QFETCH(QString, fault);
        QFETCH(QString, words);
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        WriteSampleYears(archive, {2024, 2025});
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        window.SetToday([] { return kToday; });
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.IsForecastShown(), kWait);
        const QString title = Child<QLabel>(window, "TitrePrevision")->text();
        const QByteArray tminText = tmin.toUtf8();
        const QByteArray rainText = rain.toUtf8();
        TFormValues values;
        values.TempMin = tminText.constData();
        values.Rain = rainText.constData();
        FillForm(window, values);
        Child<QWidget>(window, "SoirDate")->setProperty("date", date);
        Child<QPushButton>(window, "PrevoirDemain")->click();
        auto* shown = Child<QLabel>(window, qPrintable(fault));
        QVERIFY(shown->isVisible());
        QVERIFY2(shown->text().contains(words), qPrintable(shown->text()));
        QVERIFY(AccessibleText(window).contains(shown->text()));
        QVERIFY(!window.IsStatedForecastRunning());
        QCOMPARE(Child<QLabel>(window, "TitrePrevision")->text(), title);
        QVERIFY(!fs::exists(archive / "soirs.csv"));
    }

    // An archive that cannot be written still forecasts tonight, and says
    // the evening was not kept.
    void aReadOnlyArchiveForecastsWithoutKeeping() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path()) + std::string("/archive");
        WriteSampleYears(archive, {2024, 2025});
        // Root writes anywhere: a folder where soirs.csv would go stands for
        // a file that cannot be written.
        const bool root = geteuid() == 0;
        if (root)
            fs::create_directories(archive / "soirs.csv");
        else
            fs::permissions(archive, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
        {
            TArchiveWindow window(FromUtf8(archive.string()), &Comma);
            window.SetToday([] { return kToday; });
            QTRY_VERIFY_WITH_TIMEOUT(window.IsForecastShown(), kWait);
            FillForm(window, {});
            Child<QPushButton>(window, "PrevoirDemain")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!window.IsStatedForecastRunning(), kWait);
            QVERIFY(Child<QLabel>(window, "TitrePrevision")->text().endsWith("(indiqué)"));
            const QString kept = Child<QLabel>(window, "SoirGarde")->text();
            QVERIFY2(kept.startsWith("Le soir du 2 janvier 2027 n'est pas gardé : "), qPrintable(kept));
        }
        QVERIFY(root ? fs::is_directory(archive / "soirs.csv") : !fs::exists(archive / "soirs.csv"));
        fs::permissions(archive, fs::perms::owner_all, fs::perm_options::add);
    }

    // « Mettre à jour le relevé » against a stand-in of KNMI's service: the
    // days imported and the archive read again; a stalled answer cancelled
    // with « Annuler », the archive as it was; ECA&D's record has no service.
    void theRecordIsUpdatedFromItsProvider() {
        const TEnvironment noProxy[] = {{"http_proxy", std::nullopt},  {"HTTP_PROXY", std::nullopt},
                                        {"https_proxy", std::nullopt}, {"HTTPS_PROXY", std::nullopt},
                                        {"all_proxy", std::nullopt},   {"ALL_PROXY", std::nullopt}};
        QTemporaryDir temp;
        const fs::path root = ToUtf8(temp.path());
        const fs::path archive = root / "archive";
        WriteText(root / "etmgeg_269.txt", StationFileText(StationDays(2024, 1, 1, 31) + StationDays(2024, 2, 1, 10)));
        QCOMPARE(RunCliCommand({"import", (root / "etmgeg_269.txt").string(), "--out", archive.string()}).Status, 0);
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        window.SetToday([] { return kToday; });
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.IsForecastShown(), kWait);
        auto* report = Child<QLabel>(window, "CompteRenduMiseAJour");
        auto* bar = Child<QProgressBar>(window, "ProgressionMiseAJour");
        auto* cancel = Child<QPushButton>(window, "AnnulerMiseAJour");

        {
            const auto before = Snapshot(archive);
            TStandInReply stall;
            stall.Body = "[" + ServiceDays(2024, 2, 1, 29) + "]";
            stall.Mode = TStandInReply::TMode::Stall;
            stall.CutAt = 10;
            THttpStandIn service([&](const THttpExchange&) { return stall; });
            const TEnvironment url(kKnmiUrlVariable, service.Url());
            Child<QPushButton>(window, "MettreAJour")->click();
            QVERIFY(window.IsUpdating());
            QVERIFY(bar->isVisible() && cancel->isVisible());
            QVERIFY(bar->format().startsWith("Réception des jours"));
            cancel->click();
            QTRY_VERIFY_WITH_TIMEOUT(!window.IsUpdating(), kWait);
            QCOMPARE(report->text(), QString("Mise à jour annulée : l'archive n'a pas été touchée."));
            QVERIFY(!bar->isVisible());
            QCOMPARE(Snapshot(archive), before);
        }

        THttpStandIn service([](const THttpExchange&) {
            TStandInReply reply;
            reply.Body = "[" + ServiceDays(2024, 2, 1, 29) + "," + ServiceDays(2024, 3, 1, 3) + "]";
            return reply;
        });
        const TEnvironment url(kKnmiUrlVariable, service.Url());
        // The menu's item does what the button does.
        Child<QAction>(window, "MettreAJourReleve")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsUpdating(), kWait);
        QVERIFY2(report->text().contains("1 fichier de mois écrit dans « " + FromUtf8(archive.string()) +
                                         " » (2024) ; 1 mis à jour."),
                 qPrintable(report->text()));
        QVERIFY(fs::exists(archive / "2024" / "mars.dbf"));
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsLoading() && window.IsForecastShown(), kWait);
        QVERIFY(Child<QLabel>(window, "TitrePrevision")->text().contains("depuis le soir du 3 mars 2024"));
        QCOMPARE(service.Exchanges().size(), std::size_t{1});

        // ECA&D: the command's words, and nothing asked.
        const fs::path ecad = root / "ecad";
        WriteSampleYears(ecad, {2025});
        WriteText(ecad / "station.txt", "station = 162\nsource = ECA&D\n");
        const auto before = Snapshot(ecad);
        window.OpenArchive(FromUtf8(ecad.string()));
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsLoading(), kWait);
        window.UpdateRecord();
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsUpdating(), kWait);
        QVERIFY2(report->text().contains("ECA&D, qui n'a pas de service de données journalières"),
                 qPrintable(report->text()));
        QCOMPARE(service.Exchanges().size(), std::size_t{1});
        QCOMPARE(Snapshot(ecad), before);
    }

    // With no archive, the example is offered; it is copied into
    // ~/Prévisions/Lelystad and opened, found there again next time, and
    // never copied over a folder that holds something else.
    void theExampleIsCopiedAndOpened() {
        QTemporaryDir temp;
        const fs::path root = ToUtf8(temp.path());
        const fs::path home = root / "home";
        fs::create_directories(home);
        const TEnvironment homeVariable("HOME", home.string());
        // The installed example is read-only.
        const fs::path example = root / "share" / "exemple-lelystad";
        WriteSampleYears(example, {2025});
        WriteText(example / "station.txt", "station = 269\nnom = LELYSTAD\nsource = KNMI\n");
        for (const auto& entry : fs::recursive_directory_iterator(example))
            fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);

        TArchiveWindow window(FromUtf8((root / "rien").string()), &Comma);
        window.ExampleSource = [&] { return FromUtf8(example.string()); };
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsLoading(), kWait);
        auto* offer = Child<QPushButton>(window, "OuvrirExempleArchive");
        QVERIFY(offer->isVisibleTo(&window));
        QVERIFY(Child<QLabel>(window, "Station")->text().contains("« Ouvrir l'exemple (Lelystad) »"));
        offer->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsPlacingExample() && !window.IsLoading(), kWait);
        const fs::path copy = home / "Prévisions" / "Lelystad";
        QCOMPARE(window.Folder(), FromUtf8(copy.string()));
        QCOMPARE(Snapshot(copy), Snapshot(example));
        QVERIFY((fs::status(copy / "2025" / "mars.dbf").permissions() & fs::perms::owner_write) != fs::perms::none);
        QVERIFY(Child<QLabel>(window, "Station")->text().startsWith("Station 269 LELYSTAD (KNMI)"));
        QVERIFY(!offer->isVisibleTo(&window));

        // Again: the same archive, opened as it is (what it gained kept).
        WriteText(copy / "soirs.csv", ReadText(copy / "station.txt"));
        window.OpenArchive(FromUtf8((root / "rien").string()));
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsLoading(), kWait);
        Child<QAction>(window, "OuvrirExemple")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsPlacingExample() && !window.IsLoading(), kWait);
        QCOMPARE(window.Folder(), FromUtf8(copy.string()));
        QVERIFY(fs::exists(copy / "soirs.csv"));

        // A folder of that name that holds something else: another place is
        // asked for, and the first left as it was.
        fs::remove_all(copy);
        WriteText(copy / "notes.txt", "à moi\n");
        QStringList asked;
        const fs::path elsewhere = root / "ailleurs";
        window.ChooseFolder = [&](const QString& title, const QString&) {
            asked << title;
            return FromUtf8(elsewhere.string());
        };
        window.OpenExample();
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsPlacingExample() && !window.IsLoading() && !asked.isEmpty(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(window.Folder(), FromUtf8(elsewhere.string()), kWait);
        QVERIFY2(asked.front().contains("est déjà pris"), qPrintable(asked.front()));
        QCOMPARE(Snapshot(elsewhere), Snapshot(example));
        QCOMPARE(ReadText(copy / "notes.txt"), std::string("à moi\n"));
        for (const auto& entry : fs::recursive_directory_iterator(example))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    }

    // The archive's tab writes a station's number as its source does
    // (Météo-France's on eight digits) and marks every month of a run left
    // out; the window keeps the archive it opens for next time, off the
    // GUI thread.
    void theArchiveIsShownAsItsFilesSay() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        WriteSampleYears(archive, {2024});
        for (const char* month : {"mars.dbf", "avril.dbf", "mai.dbf"})
            fs::remove(archive / "2024" / month);
        WriteText(archive / "station.txt", "station = 01014002\nsource = Météo-France\n"
                                           "mois laissés de côté = 2024-03 à 2024-05 : pas de nébulosité\n");
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        QTRY_VERIFY_WITH_TIMEOUT(!window.IsLoading(), kWait);
        Child<QTabWidget>(window, "Onglets")->setCurrentIndex(0);
        const QString station = Child<QLabel>(window, "Station")->text();
        QVERIFY2(station.startsWith("Station 01014002 (Météo-France)"), qPrintable(station));
        auto* grid = Child<QTableWidget>(window, "GrilleDesMois");
        for (int column : {2, 3, 4}) {
            QCOMPARE(grid->item(0, column)->text(), QString("–"));
            QVERIFY(grid->item(0, column)->data(Qt::AccessibleTextRole).toString().contains("laissé de côté"));
        }
        QCOMPARE(grid->item(0, 5)->text(), QString("30"));
        QTRY_COMPARE_WITH_TIMEOUT(QSettings().value("archive").toString(), QDir::cleanPath(FromUtf8(archive.string())),
                                  kWait);
    }

    // The learned method's models and the digest that the cache refuses
    // (a link in its place) are said not kept, as the command says it.
    void aCacheThatRefusesIsSaid() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path()) + std::string("/archive");
        WriteSampleYears(archive, {2024, 2025});
        fs::create_directories(archive.parent_path() / "ailleurs");
        fs::create_directory_symlink(archive.parent_path() / "ailleurs", archive / ".cache");
        TArchiveWindow window(FromUtf8(archive.string()), &Comma);
        QTRY_VERIFY_WITH_TIMEOUT(window.IsDigestReady(), kWait);
        auto* status = Child<QLabel>(window, "EtatCache");
        QVERIFY(status->isVisibleTo(&window));
        QVERIFY2(status->text().contains(" (les modèles ajustés ne sont pas gardés)"), qPrintable(status->text()));
        QVERIFY2(status->text().contains(" (le bilan de l'archive n'est pas gardé)"), qPrintable(status->text()));
    }
};

PREVISIONS_UI_TEST_MAIN(TonightWindowTest)
#include "TonightWindowTest.moc"
