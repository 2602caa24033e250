#include <clocale>
#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QSettings>

#include "app/SystemLocale.h"
#include "forecast/LargeBlocks.h"
#include "ui/ArchiveWindow.h"
#include "ui/QtTranslations.h"

// previsions-archive [DOSSIER]: the archive given, else the one last used,
// else ~/Prévisions, where the import and the menu's forecast window meet.
int main(int argc, char* argv[]) {
    ReturnLargeBlocksOnFree();
    QApplication application(argc, argv);
    // Qt sets the C library's locale from the user's environment, where a
    // French printf writes "1013,2": the files the window writes, and the
    // libraries it calls, keep the C locale's numbers. Its texts take the
    // user's decimal separator from QLocale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("previsions-archive");
    QApplication::setOrganizationName("previsions");
    const auto qtFrenchTexts = InstallQtFrenchTexts();

    QCommandLineParser parser;
    parser.setApplicationDescription("Prévisions : archive et bilan. Montre l'archive des relevés d'une station, "
                                     "l'importe, prévoit le lendemain par analogues et juge les méthodes.");
    // Qt's own help option is described in English whatever the language.
    const QCommandLineOption help({"h", "help"}, "Affiche cette aide.");
    parser.addOption(help);
    parser.addPositionalArgument("DOSSIER",
                                 "L'archive : un dossier d'années AAAA de fichiers de mois "
                                 "(par défaut : la dernière ouverte, sinon ~/Prévisions).",
                                 "[DOSSIER]");
    parser.process(application);
    if (parser.isSet(help)) {
        std::fputs(parser.helpText().toUtf8().constData(), stdout);
        return 0;
    }
    if (parser.positionalArguments().size() > 1) {
        std::fputs("previsions-archive : une seule archive à la fois (previsions-archive --help)\n", stderr);
        return 2;
    }

    QSettings settings;
    QString folder;
    if (!parser.positionalArguments().isEmpty())
        folder = QDir(parser.positionalArguments().first()).absolutePath();
    else
        folder = settings.value("archive", QDir::home().filePath("Prévisions")).toString();

    // The window keeps the archive it opens, for next time, with the recent
    // archives and off the GUI thread.
    TArchiveWindow window(folder, &SystemDecimalSeparator);
    window.show();
    return QApplication::exec();
}
