// The numbers of the program's own files under a French C locale, which the
// windows' toolkit sets from the user's environment: a French printf writes
// "1013,2", and a digest or a kept forecast written so never read back.

#include <clocale>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "archive/BilanDigest.h"
#include "archive/OpeningForecast.h"
#include "data/Complements.h"
#include "data/FormatReal.h"

namespace {

// Holds the French number format for the object's life and puts the earlier one back in the
// destructor, so also after a failed assertion or a skip. The locale belongs to the whole process,
// and later tests would otherwise inherit it.
class TFrenchNumbers {
public:
    // The name is copied into a string before the second call, which may overwrite the text
    // setlocale returned.
    TFrenchNumbers() : Previous(std::setlocale(LC_NUMERIC, nullptr)) {
        Set = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
    }
    ~TFrenchNumbers() { std::setlocale(LC_NUMERIC, Previous.c_str()); }
    TFrenchNumbers(const TFrenchNumbers&) = delete;
    TFrenchNumbers& operator=(const TFrenchNumbers&) = delete;
    bool Set = false;

private:
    std::string Previous;
};

TEST(FileNumbersTest, TheProgramsFilesKeepTheirPointUnderAFrenchLocale) {
    const TFrenchNumbers french;
    // A failed setlocale changes nothing, so the checks would pass without having tested a decimal
    // comma.
    if (!french.Set)
        GTEST_SKIP() << "no fr_FR.UTF-8 locale on this machine (Debian's locales-all has it)";

    // 1013.25 is exact in binary, a true half, and goes to the even digit: 1013.2, not 1013.3.
    EXPECT_EQ(FileFixed(1013.25, 1), "1013.2");
    // Seventeen significant digits are enough for any double to read back as the same value.
    EXPECT_EQ(FileExact(0.1), "0.10000000000000001");
    EXPECT_EQ(ComplementsText({{2025, 1, 31, 1013.25}, {2025, 2, 1, std::nullopt}}),
              "date,pression\n2025-01-31,1013.2\n2025-02-01,\n");

    TBilanDigest digest;
    digest.Signature = "s";
    digest.FirstYear = 2016;
    digest.LastYear = 2025;
    digest.Values["default/direction/pc"] = 0.4375;
    digest.Values["persistence/tmin/mae"] = 2.25;
    const std::string digestText = BilanDigestText(digest);
    EXPECT_NE(digestText.find("default/direction/pc 0.4375\n"), std::string::npos) << digestText;
    const std::optional<TBilanDigest> readDigest = ParseBilanDigest(digestText, "s");
    ASSERT_TRUE(readDigest);
    EXPECT_EQ(readDigest->Values, digest.Values);

    TShownForecast shown;
    shown.Report.Title = "Prévision";
    shown.Report.Evening = {"Le soir : vent nord"};
    shown.Report.Direction = "Direction du vent : nord (100 %)";
    shown.Report.Speed = "Vitesse du vent : faible (100 %)";
    shown.Report.Sky = "État du ciel : peu nuageux (100 %)";
    shown.Report.TempMin = "T° min : 1,0 °C";
    shown.Report.TempMax = "T° max : 9,0 °C";
    shown.Report.Rain = "Pluie d'au moins 1 mm : 10 %";
    shown.Date = {2026, 1, 1};
    shown.Evening = {2025, 12, 31};
    // Slot 0 is unused and not written. Sky, with code 2, gives "2 0.25 0.75 0 0": the code, then
    // slots 1 to 4, the unset ones as 0.
    shown.Direction = {0.0, 0.1, 0.9};
    shown.Speed = {0.0, 1.0};
    shown.Sky = {0.0, 0.25, 0.75};
    shown.DirectionCode = 2;
    shown.SpeedCode = 1;
    shown.SkyCode = 2;
    const std::optional<std::string> keptText = OpeningForecastText("e", shown);
    ASSERT_TRUE(keptText);
    EXPECT_NE(keptText->find("p-ciel 2 0.25 0.75 0 0\n"), std::string::npos) << *keptText;
    // The report's own lines hold decimal commas, as in "1,0 °C", and must come back unchanged
    // beside numbers written with a point.
    EXPECT_EQ(ParseOpeningForecast(*keptText, "e"), shown);
}

} // namespace
