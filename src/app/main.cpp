/*
 * Shows the main form and returns the exit code of Qt's event loop as the program's.
 */
#include <QApplication>

#include "app/SystemLocale.h"
#include "ui/QtTranslations.h"
#include "ui/functionsfinal.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const auto qtFrenchTexts = InstallQtFrenchTexts();
    TForm1 form(&SystemDecimalSeparator);
    form.show();
    return QApplication::exec();
}
