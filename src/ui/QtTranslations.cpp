/*
 * Loads the texts before registering them; Qt keeps a plain pointer, so the caller takes
 * ownership.
 */
#include "ui/QtTranslations.h"

#include <QCoreApplication>

std::unique_ptr<QTranslator> InstallQtFrenchTexts(const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_fr"), folder) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}
