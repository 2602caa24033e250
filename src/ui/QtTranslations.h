#pragma once

#include <memory>

#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

// Installs in the application Qt's own French texts (a text box's context
// menu, the standard buttons) from qtbase_fr.qm in `folder`, whatever the
// user's locale: the program speaks French in every locale. Returns the
// translator, which stays installed as long as it lives, or null when the
// file is missing or unreadable; Qt's texts then stay English and nothing is
// said, since the program works just as well.
std::unique_ptr<QTranslator>
InstallQtFrenchTexts(const QString& folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));
