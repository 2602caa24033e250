/*
 * Shows errors that escape a handler through one replaceable box, captioned with a title made from
 * the executable's file name.
 */
#include "ui/ErrorGuard.h"

#include <string>
#include <utility>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include "data/Errors.h"
#include "qt/QtText.h"

namespace {

TErrorBox& CurrentBox() {
    static TErrorBox box = ShowCriticalBox;
    return box;
}

} // namespace

QString ApplicationTitle(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // A name without a dot stays whole; "METEO.old.exe" is cut to "METEO" and ends as "Meteo".
    if (dot >= 0)
        name.truncate(dot);
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString ApplicationTitle() {
    return ApplicationTitle(QCoreApplication::applicationFilePath());
}

void ShowCriticalBox(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

TErrorBox SetErrorBox(TErrorBox box) {
    // Calling an empty function would throw, and ShowEscapedError would swallow that, leaving the
    // error unseen.
    if (!box)
        box = ShowCriticalBox;
    return std::exchange(CurrentBox(), std::move(box));
}

void ShowEscapedError(QWidget* parent, std::string_view message) noexcept {
    // The text and title are built inside the try too, since an exception leaving a noexcept
    // function ends the program.
    try {
        const std::string text = ErrorBoxText(message);
        CurrentBox()(parent, ApplicationTitle(), FromUtf8(text));
    } catch (...) {
        // The box itself failed (no memory left): there is nothing more to
        // show, and the event loop must still go on.
    }
}
