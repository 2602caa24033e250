#include <string>

#include <QObject>
#include <QTest>

#include "UiTestSupport.h"
#include "bilan/Verification.h"
#include "qt/BilanImage.h"

namespace {

// The program's and the analogues' methods against both references, with
// or without the probabilities that bring the reliability diagrams.
TScoreTable TwoMethods(bool stated) {
    TScoreTable scores;
    scores.MethodNames = {"method", "analogs", "persistence", "climatology"};
    scores.MethodLabels = {"méthode du programme", "analogues", "persistance", "climatologie"};
    scores.MethodIsReference = {false, false, true, true};
    if (stated)
        scores.Rows.push_back({0, TVariable::Rain, 0, "reliability_01_count", 12.0, std::nullopt, std::nullopt});
    return scores;
}

} // namespace

class BilanPictureTextTest : public QObject {
    Q_OBJECT

private slots:
    // The picture's headings stay in their places, at the picture's smallest
    // and largest sizes: each within the picture, above the bars, none over
    // another, the caption whole or cut with "…".
    void theHeadingsNeverOverlap_data() {
        QTest::addColumn<bool>("stated");
        QTest::addColumn<QString>("caption");
        QTest::newRow("short, small") << false << QString("2 prévisions, sur 1 mois d'une année");
        QTest::newRow("long, small") << false
                                     << QString("22783 prévisions, sur 756 mois de 63 années, de janvier 1951 à "
                                                "décembre 2013, dont 12 mois laissés de côté");
        QTest::newRow("long, large") << true
                                     << QString("22783 prévisions, sur 756 mois de 63 années, de janvier 1951 à "
                                                "décembre 2013, dont 12 mois laissés de côté");
        QTest::newRow("endless, large") << true << QString("mot ").repeated(200).trimmed();
    }
    void theHeadingsNeverOverlap() {
        QFETCH(bool, stated);
        QFETCH(QString, caption);
        TBilanImageLayout layout;
        const QImage image = DrawBilanImage(TwoMethods(stated), caption.toStdString(), ",", &layout);
        QCOMPARE(image.height(), kBilanImageHeight + (stated ? kBilanReliabilityHeight : 0));
        // Title, table heading, caption (one line or two), table subtitle.
        QVERIFY(layout.Headings.size() >= 4);
        for (std::size_t i = 0; i < layout.Headings.size(); ++i) {
            const QRect& heading = layout.Headings[i];
            QVERIFY(image.rect().contains(heading));
            QVERIFY2(heading.bottom() < layout.BarPanel.top() - 8, qPrintable(QString::number(heading.bottom())));
            for (std::size_t j = i + 1; j < layout.Headings.size(); ++j)
                QVERIFY2(!heading.intersects(layout.Headings[j]),
                         qPrintable(QString("heading %1 over heading %2").arg(i).arg(j)));
        }
    }
};

PREVISIONS_UI_TEST_MAIN(BilanPictureTextTest)

#include "BilanPictureTextTest.moc"
