#include <functional>
#include <memory>
#include <string>

#include <QAction>
#include <QImage>
#include <QPushButton>

#include "UiTestSupport.h"
#include "app/SystemLocale.h"
#include "data/FormatReal.h"
#include "ui/ChartLayer.h"
#include "ui/functionsfinal.h"

namespace {

const QColor kYellow(255, 255, 0);
const QColor kBlue(0, 0, 255);
// Colours of the window that no sky state has, so that the legend and the
// background can be told from the squares.
const QColor kTextColour(128, 0, 0);
const QColor kFace(200, 220, 200);

// A month of `days` records, all of sky state `sky`, day d with the minimum
// temperature tempMin(d).
std::string Month(int days, const char* sky, const std::function<double(int)>& tempMin) {
    std::string text;
    for (int day = 1; day <= days; ++day)
        text += std::to_string(day) + " 0 0 0 0 20 " + FileFixed(tempMin(day), 6) + " nn fa " + sky + " 0 0\n";
    return text;
}

int CountPixels(const QImage& image, const QRect& where, const QColor& colour) {
    const QRect area = where & image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

// Pixels of the text colour, or of its smoothed edges on the background.
int CountTextPixels(const QImage& image, const QRect& where) {
    const QRect area = where & image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > c.green() + 20 && c.red() > c.blue() + 20;
        }
    return count;
}

} // namespace

class TemperatureChartPixelsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void squaresStandAtTheRoundedTemperatures();
    void beforeAnyLoadTheChartIsTheLegendAlone();
    void theLegendReadsTheSameAtTheSecondForecast();
    void theChartSurvivesRepaintsAndMinimising();
    void enlargingTheWindowShowsAllOfTheChart();
    void eachForecastShowsOnlyTheMonthJustForecast();
    void anAbsurdTemperatureLeavesTheDaysBeforeIt();

private:
    void Load(const char* monthItem, const QString& file, const std::string& text);
    void Forecast() { QTest::mouseClick(Form->findChild<QPushButton*>("Button3"), Qt::LeftButton); }
    QImage Client() const { return Form->centralWidget()->grab().toImage(); }

    std::unique_ptr<TMonthFolder> Folder;
    std::unique_ptr<TErrorBoxRecorder> Boxes;
    std::unique_ptr<TForm1> Form;
};

void TemperatureChartPixelsTest::init() {
    Folder = std::make_unique<TMonthFolder>();
    Boxes = std::make_unique<TErrorBoxRecorder>();
    Form = std::make_unique<TForm1>(&SystemDecimalSeparator);
    QPalette palette = Form->palette();
    palette.setColor(QPalette::WindowText, kTextColour);
    palette.setColor(QPalette::Button, kFace);
    Form->setPalette(palette);
    Form->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
}

void TemperatureChartPixelsTest::cleanup() {
    Form.reset();
    Boxes.reset();
    Folder.reset();
}

void TemperatureChartPixelsTest::Load(const char* monthItem, const QString& file, const std::string& text) {
    QVERIFY(Folder->Write(file, text));
    Form->findChild<QAction*>(monthItem)->trigger();
    QTest::mouseClick(Form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QCOMPARE(Boxes->Shown.size(), 0);
}

void TemperatureChartPixelsTest::squaresStandAtTheRoundedTemperatures() {
    // 7.5 rounds to 8, 6.5 to 6 and -0.5 to 0: halves go to the even neighbour.
    const double temps[] = {7.5, 6.5, -0.5};
    Load("mars1", "mars.dbf", Month(3, "so", [&](int day) { return temps[day - 1]; }));
    Forecast();
    QCOMPARE(Boxes->Shown.size(), 0);
    const QImage image = Client();
    // Day d's square spans x 500 + 2d .. 504 + 2d and y 300 + t .. 304 + t;
    // the next day, two pixels to the right, lies on top of its right part.
    struct TProbe {
        int X;
        int Y;
        QColor Colour;
    };
    const TProbe probes[] = {
        {502, 307, kFace}, {502, 308, kYellow}, {503, 312, kYellow}, {502, 313, kFace}, // day 1: t = 8
        {504, 305, kFace}, {504, 306, kYellow}, {505, 307, kYellow},                    // day 2: t = 6
        {506, 299, kFace}, {506, 300, kYellow}, {510, 304, kYellow}, {506, 305, kFace}, // day 3: t = 0
        {511, 302, kFace},                                                              // far edges excluded
    };
    for (const TProbe& probe : probes) {
        const QByteArray where = QByteArray::number(probe.X) + "," + QByteArray::number(probe.Y);
        QVERIFY2(image.pixelColor(probe.X, probe.Y) == probe.Colour, where.constData());
    }
    QCOMPARE(CountPixels(image, QRect(506, 300, 5, 5), kYellow), 25);
    // Three squares of 25 pixels, days 1 and 2 sharing 9 of them.
    QCOMPARE(CountPixels(image, image.rect(), kYellow), 3 * 25 - 9);
}

void TemperatureChartPixelsTest::beforeAnyLoadTheChartIsTheLegendAlone() {
    QVERIFY(!Form->findChild<TClientArea*>()->HasChartLayer()); // nothing is made before the first chart
    Form->resize(720, 480);
    Forecast();
    QVERIFY(Form->findChild<TClientArea*>()->HasChartLayer());
    const QImage image = Client();
    for (int line = 0; line < 5; ++line) {
        const QRect band(400, 300 + 20 * line, 120, 12);
        QVERIFY2(CountTextPixels(image, band) > 20, "a legend line in the window's text colour");
    }
    QCOMPARE(CountPixels(image, QRect(300, 290, 420, 190), kYellow), 0);
    QCOMPARE(CountPixels(image, QRect(300, 290, 420, 190), kBlue), 0);
    QCOMPARE(CountPixels(image, QRect(300, 290, 420, 190), QColor(Qt::black)), 0);
}

void TemperatureChartPixelsTest::theLegendReadsTheSameAtTheSecondForecast() {
    // Black squares: the chart leaves its brush black.
    Load("mars1", "mars.dbf", Month(31, "tc", [](int day) { return -day; }));
    Form->resize(720, 480);
    const QRect legend(400, 300, 200, 100);
    Forecast();
    const QImage first = Client().copy(legend);
    Forecast();
    const QImage second = Client().copy(legend);
    QCOMPARE(second, first);
    // Window-coloured text on the window's background, no black band.
    QVERIFY(CountTextPixels(second, second.rect()) > 200);
    QVERIFY(CountPixels(second, second.rect(), kFace) > second.width() * second.height() / 2);
    QCOMPARE(CountPixels(second, QRect(0, 0, 90, 100), QColor(Qt::black)), 0);
}

void TemperatureChartPixelsTest::theChartSurvivesRepaintsAndMinimising() {
    Load("mars1", "mars.dbf", Month(3, "so", [](int) { return 0.0; }));
    Forecast();
    const QImage before = Client();
    QCOMPARE(before.pixelColor(506, 300), kYellow);
    Form->showMinimized();
    QCoreApplication::processEvents();
    Form->showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
    Form->centralWidget()->repaint();
    QCOMPARE(Client(), before);
    // A press of another button leaves the chart as it is.
    QTest::mouseClick(Form->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    QCOMPARE(Client().pixelColor(506, 300), kYellow);
}

void TemperatureChartPixelsTest::enlargingTheWindowShowsAllOfTheChart() {
    // Drawn at 528 x 317: the squares of days 14 to 30 and every square lower
    // than 317 lie beyond the client area.
    Load("mars1", "mars.dbf", Month(31, "so", [](int day) { return day < 16 ? 30.0 : 0.0; }));
    QCOMPARE(Form->centralWidget()->size(), QSize(528, 317));
    Forecast();
    Form->resize(720, 480);
    QCoreApplication::processEvents();
    const QImage image = Client();
    QCOMPARE(image.pixelColor(502, 330), kYellow); // day 1
    QCOMPARE(image.pixelColor(531, 334), kYellow); // day 15, the last of the low ones
    QCOMPARE(image.pixelColor(564, 304), kYellow); // day 30, far edge
    QCOMPARE(image.pixelColor(565, 304), kFace);
    QCOMPARE(image.pixelColor(566, 300), kFace);                    // slot 31 is never drawn
    QVERIFY(CountTextPixels(image, QRect(400, 380, 200, 12)) > 20); // the last legend line
}

void TemperatureChartPixelsTest::eachForecastShowsOnlyTheMonthJustForecast() {
    Load("mars1", "mars.dbf", Month(31, "so", [](int day) { return day % 7; }));
    Forecast();
    QVERIFY(CountPixels(Client(), QRect(500, 290, 70, 30), kYellow) > 0);
    Load("avril1", "avril.dbf", Month(30, "co", [](int day) { return -(day % 5); }));
    Forecast();
    const QImage image = Client();
    QCOMPARE(CountPixels(image, image.rect(), kYellow), 0);
    QVERIFY(CountPixels(image, QRect(500, 290, 28, 20), kBlue) > 0);
}

void TemperatureChartPixelsTest::anAbsurdTemperatureLeavesTheDaysBeforeIt() {
    Load("mars1", "mars.dbf", Month(6, "so", [](int day) { return day == 5 ? 1E19 : 0.0; }));
    Forecast();
    QCOMPARE(Boxes->Shown.size(), 1);
    const QImage image = Client();
    // Days 1 to 4 in one row, x 502 to 512; days 5 and 6 never came.
    QCOMPARE(CountPixels(image, image.rect(), kYellow), 11 * 5);
    QCOMPARE(image.pixelColor(512, 302), kYellow);
    QCOMPARE(image.pixelColor(513, 302), kFace);
}

PREVISIONS_UI_TEST_MAIN(TemperatureChartPixelsTest)
#include "TemperatureChartPixelsTest.moc"
