#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "UiTestSupport.h"
#include "qt/QtText.h"
#include "ui/ArchiveWindow.h"

namespace fs = std::filesystem;

namespace {

std::string Comma() {
    return ",";
}

// Waits for the window's forecast and digest; a read that blocks would keep
// them from coming for ever, and the window's end would wait on it: the
// test program fails at once instead of hanging.
void WaitOrFail(const TArchiveWindow& window) {
    QElapsedTimer timer;
    timer.start();
    while (!(window.IsForecastShown() && window.IsDigestReady())) {
        if (timer.elapsed() > 120000) {
            std::fprintf(stderr, "FAILED: the archive window never showed its forecast: a read blocks\n");
            std::fflush(stderr);
            std::_Exit(3);
        }
        QTest::qWait(20);
    }
}

} // namespace

// Every file the window reads beside the years, as a FIFO or a link to an
// endless device: the window names them and shows the forecast; nothing
// blocks, nothing is written through a link.
class ArchiveFilesWindowTest : public QObject {
    Q_OBJECT

private slots:
    void aFifoOrADeviceBesideTheYearsNeverBlocksTheWindow() {
        QTemporaryDir temp;
        const fs::path archive = ToUtf8(temp.path());
        fs::create_directories(archive / "2024");
        for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(PREVISIONS_SOURCE_DIR) / "samples"))
            if (entry.path().extension() == ".dbf")
                fs::copy_file(entry.path(), archive / "2024" / entry.path().filename());
        fs::create_directories(archive / ".cache");
        QCOMPARE(::mkfifo((archive / "station.txt").c_str(), 0600), 0);
        fs::create_symlink("/dev/zero", archive / "complements.csv");
        QCOMPARE(::mkfifo((archive / ".cache" / "bilan-resume.txt").c_str(), 0600), 0);
        fs::create_symlink("/dev/zero", archive / ".cache" / "statistique.bin");
        {
            TArchiveWindow window(FromUtf8(archive.string()), &Comma);
            WaitOrFail(window);
            window.findChild<QTabWidget*>("Onglets")->setCurrentIndex(0);
            const QString remarks = window.findChild<QPlainTextEdit*>("Remarques")->toPlainText();
            for (const char* name : {"station.txt", "complements.csv"})
                QVERIFY2(remarks.contains(FromUtf8("« " + (archive / name).string() + " » : ")), qPrintable(remarks));
        }
        QCOMPARE(fs::symlink_status(archive / "station.txt").type(), fs::file_type::fifo);
        QCOMPARE(fs::symlink_status(archive / ".cache" / "bilan-resume.txt").type(), fs::file_type::fifo);
        QVERIFY(fs::is_symlink(archive / "complements.csv"));
        QVERIFY(fs::is_symlink(archive / ".cache" / "statistique.bin"));
    }
};

PREVISIONS_UI_TEST_MAIN(ArchiveFilesWindowTest)
#include "ArchiveFilesWindowTest.moc"
