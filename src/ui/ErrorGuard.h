#pragma once

#include <exception>
#include <functional>
#include <string_view>

#include <QString>

class QWidget;

// The application's title, the caption of its error boxes: the executable's
// file name without its folder, cut at its first ".", its first letter in
// upper case and every later one in lower case ("previsions" gives
// "Previsions"). The program sets no title of its own.
QString ApplicationTitle(const QString& executablePath);
QString ApplicationTitle();

// The box that shows an error which escaped a handler. Tests put their own in
// its place so that a run never waits for a click.
using TErrorBox = std::function<void(QWidget* parent, const QString& caption, const QString& text)>;

// The box the program shows: modal, with the error icon and an OK button.
void ShowCriticalBox(QWidget* parent, const QString& caption, const QString& text);

// Puts `box` in place (an empty one brings back ShowCriticalBox) and returns
// the one it replaces.
TErrorBox SetErrorBox(TErrorBox box);

// Shows an escaped error's message, with the closing "." where it needs one,
// under the application's title.
void ShowEscapedError(QWidget* parent, std::string_view message) noexcept;

// The one place every handler's errors go: what escapes `handler` is shown,
// and control goes back to the event loop with the state as the handler left
// it. Nothing thrown may cross Qt's event loop, so everything is caught here.
template <class THandler> void RunGuarded(QWidget* parent, THandler&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowEscapedError(parent, error.what());
    } catch (...) {
        ShowEscapedError(parent, "Erreur inconnue");
    }
}
