#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "ui/ErrorGuard.h"

// Fails the running test on any modal widget it did not announce, and closes
// that widget at once, so that a run never waits for a click.
class TModalWatchdog final : public QObject {
public:
    // The next modal widget is expected: `inspect` looks at it, then it is closed.
    void Expect(std::function<void(QWidget*)> inspect) { Expected.push_back(std::move(inspect)); }
    bool AllExpectedSeen() const { return Expected.empty(); }

    static TModalWatchdog& Instance() {
        static TModalWatchdog watchdog;
        return watchdog;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->isModal())
                QTimer::singleShot(0, widget, [this, widget] { Handle(widget); });
        }
        return false;
    }

private:
    void Handle(QWidget* widget) {
        if (Expected.empty()) {
            const QByteArray what = "unexpected modal widget: " + widget->windowTitle().toUtf8() + " (" +
                                    widget->metaObject()->className() + ")";
            QTest::qFail(what.constData(), __FILE__, __LINE__);
        } else {
            const auto inspect = std::move(Expected.front());
            Expected.erase(Expected.begin());
            inspect(widget);
        }
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            dialog->reject();
        else
            widget->close();
    }

    std::vector<std::function<void(QWidget*)>> Expected;
};

// The error boxes a test saw, in place of the modal box.
struct TShownError {
    QString Caption;
    QString Text;
};

class TErrorBoxRecorder {
public:
    TErrorBoxRecorder() {
        Previous = SetErrorBox([this](QWidget*, const QString& caption, const QString& text) {
            Shown.append({caption, text});
        });
    }
    ~TErrorBoxRecorder() { SetErrorBox(Previous); }
    TErrorBoxRecorder(const TErrorBoxRecorder&) = delete;
    TErrorBoxRecorder& operator=(const TErrorBoxRecorder&) = delete;

    QList<TShownError> Shown;

private:
    TErrorBox Previous;
};

// A fresh working folder for one test, holding month files written from
// string literals; the previous working folder comes back at the end.
class TMonthFolder {
public:
    TMonthFolder() : Previous(QDir::currentPath()) { QDir::setCurrent(Folder.path()); }
    ~TMonthFolder() { QDir::setCurrent(Previous); }
    TMonthFolder(const TMonthFolder&) = delete;
    TMonthFolder& operator=(const TMonthFolder&) = delete;

    bool Write(const QString& name, std::string_view bytes) const {
        QFile file(Folder.filePath(name));
        return file.open(QIODevice::WriteOnly) &&
               file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
    }

private:
    QTemporaryDir Folder;
    QString Previous;
};

// The window's tests run on the offscreen platform unless told otherwise,
// and read numbers as a French user does.
inline void PrepareUiTestEnvironment() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "fr_FR.UTF-8");
    // What the windows remember (the recent archives) goes to a folder of
    // the test run's own, never to the user's settings.
    static QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
}

// The test program's main: the environment first, then the application with
// the watchdog looking at every window it shows.
#define PREVISIONS_UI_TEST_MAIN(TestClass) PREVISIONS_QT_TEST_MAIN(TestClass, PrepareUiTestEnvironment())

#define PREVISIONS_QT_TEST_MAIN(TestClass, prepare)                                                                    \
    int main(int argc, char** argv) {                                                                                  \
        prepare;                                                                                                       \
        QApplication application(argc, argv);                                                                          \
        application.installEventFilter(&TModalWatchdog::Instance());                                                   \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
