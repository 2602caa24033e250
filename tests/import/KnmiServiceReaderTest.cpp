// The reader of KNMI's daily data service's answers: the days it gives, and
// every answer that is not the service's refused whole.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "import/KnmiServiceReader.h"
#include "support/FileTree.h"

namespace {

constexpr const char* kName = "http://127.0.0.1/klimatologie/daggegevens";

// A day as the service gives it, with `extra` in place of its last values.
std::string Day(const std::string& date, const std::string& extra = "\"NG\":8,\"UG\":81",
                const std::string& station = "240") {
    return "{\"station_code\":" + station + ",\"date\":\"" + date +
           "T00:00:00.000Z\",\"DDVEC\":212,\"FHVEC\":73,\"FG\":80,\"TG\":119,\"TN\":104,\"TX\":145,\"T10N\":101,"
           "\"SQ\":18,\"RH\":-1,\"PG\":10107," +
           extra + "}";
}

std::string Fault(const std::string& bytes) {
    try {
        ParseKnmiServiceAnswer(bytes, kName);
    } catch (const TStationFileError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(KnmiServiceReaderTest, ReadsTheDaysInTheUnitsOfTheDailyFiles) {
    const TStationRecord record = ParseKnmiServiceAnswer(
        " [" + Day("2023-01-01") + ",\n" + Day("2023-01-02", "\"NG\":null,\"UG\":null,\"EV24\":[1,{\"a\":2}]") + "]\n",
        kName);
    EXPECT_EQ(record.Station, 240);
    EXPECT_TRUE(record.Name.empty());
    ASSERT_EQ(record.Days.size(), 2u);
    const TStationDay& first = record.Days[0];
    EXPECT_EQ(first.Year * 10000 + first.Month * 100 + first.Day, 20230101);
    EXPECT_EQ(first.Value(TStationColumn::Ddvec), 212);
    EXPECT_EQ(first.Value(TStationColumn::Fg), 80);
    EXPECT_EQ(first.Value(TStationColumn::Tn), 104);
    EXPECT_EQ(first.Value(TStationColumn::Rh), -1);
    EXPECT_EQ(first.Value(TStationColumn::Pg), 10107);
    EXPECT_EQ(first.Value(TStationColumn::Ug), 81);
    EXPECT_EQ(first.Measured, (1u << kStationValueCount) - 1);
    // null: not measured, as a blank field of a daily file.
    EXPECT_FALSE(record.Days[1].Has(TStationColumn::Ng));
    EXPECT_FALSE(record.Days[1].Has(TStationColumn::Ug));
    EXPECT_TRUE(record.Days[1].Has(TStationColumn::Tx));
    EXPECT_EQ(record.Days[1].Line, 2);

    EXPECT_TRUE(ParseKnmiServiceAnswer("[]", kName).Days.empty());
    // A station without pressure: the column may be absent.
    std::string noPressure = Day("2023-01-01");
    noPressure.erase(noPressure.find("\"PG\":10107,"), 11);
    EXPECT_FALSE(ParseKnmiServiceAnswer("[" + noPressure + "]", kName).Days[0].Has(TStationColumn::Pg));
}

TEST(KnmiServiceReaderTest, RefusesWhatIsNotTheServicesAnswer) {
    const std::string head = std::string("« ") + kName + " » : ";
    std::string noNg = Day("2023-01-02");
    noNg.erase(noNg.find(",\"NG\":8"), 7);
    const std::string whole = "[" + Day("2023-01-01") + "," + Day("2023-01-02") + "]";
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Fault;
    };
    const TCase cases[] = {
        {"empty", "", "réponse vide : ni jours ni tableau JSON"},
        {"blanks", " \r\n", "réponse vide : ni jours ni tableau JSON"},
        {"html", "<!DOCTYPE html><html><body>Maintenance</body></html>",
         "la réponse est une page HTML, et non les jours demandés (le service est peut-être en maintenance, ou "
         "l'adresse n'est pas la sienne)"},
        {"truncated", whole.substr(0, whole.size() - 40),
         "réponse tronquée : le JSON s'arrête avant sa fin, après " + std::to_string(whole.size() - 40) + " octets"},
        {"text", "STN,YYYYMMDD,DDVEC\n240,20230101,212\n", "la réponse n'est pas du JSON (faute à l'octet 1)"},
        {"nul", std::string("[]\0 garbage", 11), "la réponse n'est pas du JSON (octet nul à l'octet 3)"},
        {"overflow", "[" + Day("2023-01-01", "\"NG\":8e8024,\"UG\":81") + "]",
         "la réponse tient un nombre trop grand pour être lu (au-delà d'un réel double)"},
        {"object", "{\"error\":\"too many values\"}",
         "la réponse n'est pas un tableau JSON de jours, mais « {\"error\":\"too many value… »"},
        {"not_an_object", "[" + Day("2023-01-01") + ",12]",
         "jour 2 de la réponse : un objet JSON est attendu, et non « 12 »"},
        {"no_date", "[{\"station_code\":240}]",
         "jour 1 de la réponse : la date (« date ») manque ou n'est pas un texte"},
        {"bad_date", "[" + Day("2023-02-29") + "]",
         "jour 1 de la réponse : date impossible « \"2023-02-29T00:00:00.000… » (AAAA-MM-JJT00:00:00.000Z attendu)"},
        {"no_station", "[{\"date\":\"2023-01-01\",\"station_code\":\"240\"}]",
         "jour 1 de la réponse (01/01/2023) : le numéro de station (« station_code ») manque ou n'est pas un numéro"},
        {"missing_column", "[" + Day("2023-01-01") + "," + noNg + "]",
         "jour 2 de la réponse (02/01/2023) : la colonne NG manque"},
        {"real", "[" + Day("2023-01-01", "\"NG\":8.5,\"UG\":81") + "]",
         "jour 1 de la réponse (01/01/2023) : NG « 8.5 » n'est ni un nombre entier ni null"},
        {"string", "[" + Day("2023-01-01", "\"NG\":\"8\",\"UG\":81") + "]",
         "jour 1 de la réponse (01/01/2023) : NG « \"8\" » n'est ni un nombre entier ni null"},
        {"ng_out_of_range", "[" + Day("2023-01-01", "\"NG\":10,\"UG\":81") + "]",
         "jour 1 de la réponse (01/01/2023) : NG 10 hors des limites (0 à 9)"},
        {"ug_out_of_range", "[" + Day("2023-01-01", "\"NG\":8,\"UG\":101") + "]",
         "jour 1 de la réponse (01/01/2023) : UG 101 hors des limites (0 à 100)"},
        {"fg_negative", "[" + Day("2023-01-01", "\"NG\":8,\"UG\":81,\"FG\":-3") + "]",
         "jour 1 de la réponse (01/01/2023) : FG -3 hors des limites (0 au moins)"},
        {"huge", "[" + Day("2023-01-01", "\"NG\":8,\"UG\":81,\"TX\":99999999999") + "]",
         "jour 1 de la réponse (01/01/2023) : TX 99999999999 hors des limites d'un entier"},
        {"two_stations", "[" + Day("2023-01-01") + "," + Day("2023-01-02", "\"NG\":8,\"UG\":81", "260") + "]",
         "jour 2 de la réponse (02/01/2023) : station 260, alors que le jour 1 est de la station 240 : une réponse "
         "ne doit tenir qu'une station"},
        {"backwards", "[" + Day("2023-01-02") + "," + Day("2023-01-02") + "]",
         "jour 2 de la réponse (02/01/2023) : ne vient pas après le 02/01/2023 du jour 1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Fault(c.Bytes), head + c.Fault);
    }
}

TEST(KnmiServiceReaderTest, ReadsTheServicesRealAnswers) {
    const auto file = std::filesystem::path(PREVISIONS_SHARED_DATA) / "knmi-service/daggegevens_240_2023-2024.json";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "no shared data at " << file << ": the service's real answers are not checked";
    const TStationRecord record = ParseKnmiServiceAnswer(Contents(file), file.string());
    EXPECT_EQ(record.Station, 240);
    ASSERT_EQ(record.Days.size(), 731u);
    // Its first day, as the answer gives it.
    const TStationDay& first = record.Days.front();
    EXPECT_EQ(first.Value(TStationColumn::Ddvec), 212);
    EXPECT_EQ(first.Value(TStationColumn::Tx), 145);
    EXPECT_EQ(first.Value(TStationColumn::Pg), 10107);
    EXPECT_EQ(record.Days.back().Year * 10000 + record.Days.back().Month * 100 + record.Days.back().Day, 20241231);
}

} // namespace
