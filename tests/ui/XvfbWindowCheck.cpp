#include <QMenuBar>
#include <QProcess>
#include <QWindow>

#include "UiTestSupport.h"
#include "app/SystemLocale.h"
#include "ui/functionsfinal.h"

// The real window on an X server (run under xvfb-run): it is mapped with its
// caption, and its client area below the menu bar is 528 x 317.
class XvfbWindowCheck : public QObject {
    Q_OBJECT

private slots:
    void theWindowAppearsWithItsCaptionAndClientSize();
};

void XvfbWindowCheck::theWindowAppearsWithItsCaptionAndClientSize() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    TForm1 form(&SystemDecimalSeparator);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QString caption = QString::fromUtf8("Prévisions météorologiques automatiques");
    QCOMPARE(form.windowHandle()->title(), caption);
    const int menuHeight = form.menuBar()->height();
    QVERIFY(menuHeight > 0);
    QCOMPARE(form.centralWidget()->geometry(), QRect(0, menuHeight, 528, 317));

    // What the X server itself knows of the window: its name and its size.
    QProcess xdotool;
    const auto windowsNamed = [&xdotool](const QString& name) {
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--name"), QLatin1Char('^') + name + QLatin1Char('$')});
        xdotool.waitForFinished(10000);
        return QString::fromUtf8(xdotool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    const QString id = QString::number(form.winId());
    QTRY_VERIFY2_WITH_TIMEOUT(windowsNamed(caption).contains(id), "no window of that name with the id " + id.toUtf8(),
                              10000);

    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    QVERIFY(xdotool.waitForFinished(10000));
    const QString geometry = QString::fromUtf8(xdotool.readAllStandardOutput());
    QVERIFY2(geometry.contains(QStringLiteral("WIDTH=528\n")), qPrintable(geometry));
    QVERIFY2(geometry.contains(QStringLiteral("HEIGHT=%1\n").arg(317 + menuHeight)), qPrintable(geometry));
}

// The caption reaches the X server's WM_NAME, which xdotool reads, through
// the locale's 8-bit conversion: a locale every system has keeps it intact.
PREVISIONS_QT_TEST_MAIN(XvfbWindowCheck, qputenv("LC_ALL", "C.UTF-8"))
#include "XvfbWindowCheck.moc"
