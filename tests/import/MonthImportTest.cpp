// Which months an import writes, and the record it writes for a day.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/Import.h"
#include "import/KnmiReader.h"
#include "support/StationFixture.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Turns a few hand-made KNMI lines into an import plan and checks both halves of it: the months to
// write, with their records, and the months left out, with the reason for each. Plan is the common
// way in, parsing the text under the file name "f" and then planning with the given options.
// RecordFor goes further and gives the text of a single day. The tests build on these two to check
// values and rounding, whole and partial months, calm days, and the limits on years.
TImportPlan Plan(const std::string& lines, const TImportOptions& options = {}) {
    return PlanImport(ParseKnmiFile(StationFileText(lines), "f"), options);
}

// The record written for one day of values (in the fixture's column order),
// alone in its month: 1 January 2025, the file's last day.
std::string RecordFor(std::string_view values) {
    // The day is the last of the file, so January counts as a month in progress and is written
    // with one record instead of being left out for its 30 other days.
    const TImportPlan plan = Plan(StationLine(20250101, values));
    // LeftOut is tested before front() is called, since calling front() on an empty vector is
    // undefined.
    if (plan.Months.size() != 1)
        return "not written: " + (plan.LeftOut.empty() ? std::string() : plan.LeftOut.front().Reason);
    std::string text = MonthFileText(plan.Months.front().Records);
    // Drops the line break that ends the month's text, so that the cases can give the bare record.
    return text.substr(0, text.size() - 1);
}

TEST(MonthImportTest, RecordOfADay) {
    struct TCase {
        const char* Name;
        // FG, the temperatures, SQ and RH are in tenths: an FG of 42 is 4.2 m/s, times 3.6 is
        // 15.12, written 15. An SQ or RH of -1 is a trace and becomes 0.0, whereas an SQ of -2 is
        // out of range and becomes -1.0.
        const char* Values; // DDVEC,FHVEC,FG,TG,TN,TX,SQ,RH,NG,UG
        // The order differs from the input's: after the day and the wind come UG, NG, then mean,
        // maximum and minimum, so 76,51,94 is written 7.6 9.4 5.1. With an NG of 6 or 7 the cases
        // expect co, but tc once the rain reaches 10.0 mm or the wind class is tf.
        const char* Record;
    };
    const TCase cases[] = {
        {"good_day", "225,30,42,76,51,94,-1,158,8,86", "1 15 86 8 7.6 9.4 5.1 so mo tc 0.0 15.8"},
        {"tenths_signs", "90,0,0,-5,-123,0,0,-1,0,0", "1 0 0 0 -0.5 0.0 -12.3 ee fa so 0.0 0.0"},
        {"north_from_22", "22,0,33,0,0,0,0,0,2,50", "1 12 50 2 0.0 0.0 0.0 nn fa so 0.0 0.0"},
        {"north_east_from_23", "23,0,34,0,0,0,0,0,3,50", "1 12 50 3 0.0 0.0 0.0 ne mo pn 0.0 0.0"},
        {"east_from_68", "68,0,54,0,0,0,0,0,5,50", "1 19 50 5 0.0 0.0 0.0 ee mo pn 0.0 0.0"},
        {"south_east_from_113", "113,0,55,0,0,0,0,0,6,50", "1 20 50 6 0.0 0.0 0.0 se af co 0.0 0.0"},
        {"south_from_158", "158,0,79,0,0,0,0,99,7,50", "1 28 50 7 0.0 0.0 0.0 ss af co 0.0 9.9"},
        {"south_west_to_247", "247,0,79,0,0,0,0,100,7,50", "1 28 50 7 0.0 0.0 0.0 so af tc 0.0 10.0"},
        {"west_from_248", "248,0,80,0,0,0,0,0,6,50", "1 29 50 6 0.0 0.0 0.0 oo tf tc 0.0 0.0"},
        {"north_west_to_337", "337,0,125,0,0,0,0,0,9,50", "1 45 50 9 0.0 0.0 0.0 no tf tc 0.0 0.0"},
        {"north_from_338", "338,0,14,0,0,0,0,0,8,50", "1 5 50 8 0.0 0.0 0.0 nn fa tc 0.0 0.0"},
        {"north_at_360", "360,0,1,0,0,0,12,0,0,100", "1 0 100 0 0.0 0.0 0.0 nn fa so 1.2 0.0"},
        {"km_per_hour_rounds_up_from_half", "90,0,43,0,0,0,0,0,0,0", "1 15 0 0 0.0 0.0 0.0 ee mo so 0.0 0.0"},
        {"ng_out_of_range", "90,0,43,0,0,0,0,0,12,0", "not written: jour 1 avec nébulosité (NG) hors limites (12)"},
        {"ddvec_out_of_range", "361,0,43,0,0,0,0,0,1,0",
         "not written: jour 1 avec direction du vent (DDVEC) hors limites (361)"},
        {"blanks", "90,0,  ,0,0,0,0,0, ,0", "not written: pas de vitesse moyenne du vent (FG) ni de nébulosité (NG)"},
        {"blank_humidity_and_sunshine", "90,0,43,0,0,0,  ,0,0,  ", "1 15 -1 0 0.0 0.0 0.0 ee mo so -1.0 0.0"},
        {"humidity_and_sunshine_out_of_range", "90,0,43,0,0,0,-2,0,0,101", "1 15 -1 0 0.0 0.0 0.0 ee mo so -1.0 0.0"},
        {"blank_mean_temperature", "90,0,43,  ,0,0,0,0,0,50", "not written: pas de température moyenne (TG)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RecordFor(c.Values), c.Record);
    }
}

TEST(MonthImportTest, WhichMonthsAreWritten) {
    // A normal day except for NG, a value without which its month can't be written.
    const auto blankNg = [](int date) {
        return StationLine(date, "  225,   30,   42,   76,   51,   94,   -1,  158,     ,   86");
    };
    struct TCase {
        const char* Name;
        std::string Lines;
        // The number after the colon counts the records, which tells a month in progress from a
        // whole one: 2025-2:10 stops at the 10th.
        std::vector<std::string> Written; // "YYYY-MM:days"
        // Neighbouring days with the same fault are told together, and after three such groups the
        // rest is only counted. In the last case days 1, 2 and 4 are named. Days 5, 6 and 8 to 30
        // remain, which makes 2 + 23 = 25 others.
        std::vector<std::string> LeftOut; // "YYYY-MM:reason"
    };
    const TCase cases[] = {
        {"whole_months_and_one_in_progress",
         StationDays(2025, 1, 1, 31) + StationDays(2025, 2, 1, 10),
         {"2025-1:31", "2025-2:10"},
         {}},
        {"starts_on_day_2",
         StationDays(2025, 1, 2, 31) + StationDays(2025, 2, 1, 28),
         {"2025-2:28"},
         {"2025-1:jour 1 absent"}},
        {"starts_mid_month",
         StationDays(2025, 1, 12, 31) + StationDays(2025, 2, 1, 28),
         {"2025-2:28"},
         {"2025-1:jours 1 à 11 absents"}},
        {"leap_february_needs_its_29th",
         StationDays(2024, 2, 1, 28) + StationDays(2024, 3, 1, 1),
         {"2024-3:1"},
         {"2024-2:jour 29 absent"}},
        {"common_february_has_28",
         StationDays(2025, 2, 1, 28) + StationDays(2025, 3, 1, 1),
         {"2025-2:28", "2025-3:1"},
         {}},
        {"a_month_missing_whole",
         StationDays(2025, 1, 1, 31) + StationDays(2025, 3, 1, 2),
         {"2025-1:31", "2025-3:2"},
         {"2025-2:aucun jour dans le relevé"}},
        {"blank_needed_values",
         StationDays(2025, 1, 1, 4) + blankNg(20250105) + blankNg(20250106) + StationDays(2025, 1, 7, 8) +
             blankNg(20250109) + StationDays(2025, 1, 10, 31) + StationDays(2025, 2, 1, 1),
         {"2025-2:1"},
         {"2025-1:jours 5 et 6 sans nébulosité (NG) ; jour 9 sans nébulosité (NG)"}},
        {"more_faults_than_shown",
         blankNg(20250101) + StationLine(20250103) + blankNg(20250105) + StationLine(20250107) +
             StationDays(2025, 1, 31, 31),
         {},
         {"2025-1:jour 1 sans nébulosité (NG) ; jour 2 absent ; jour 4 absent ; et 25 autres jours"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TImportPlan plan = Plan(c.Lines);
        std::vector<std::string> written;
        // Months are written without a leading zero, so January reads 2025-1 in the expected
        // lists.
        for (const TMonthPlan& month : plan.Months)
            written.push_back(std::to_string(month.Year) + "-" + std::to_string(month.Month) + ":" +
                              std::to_string(month.Records.size()));
        std::vector<std::string> leftOut;
        for (const TMonthLeftOut& month : plan.LeftOut)
            leftOut.push_back(std::to_string(month.Year) + "-" + std::to_string(month.Month) + ":" + month.Reason);
        EXPECT_EQ(written, c.Written);
        EXPECT_EQ(leftOut, c.LeftOut);
    }
}

TEST(MonthImportTest, CalmDaysTakeTheNearestEarlierDirectionElseTheNearestLater) {
    // Only the direction varies: 0 stands for a calm day and blanks for a day not measured. The
    // first can borrow a direction, the second can't.
    const auto day = [](int date, std::string_view ddvec) {
        return StationLine(date, std::string(ddvec) + ",   30,   42,   76,   51,   94,   -1,  158,    8,   86");
    };
    // A calm first day with blank days after it: the first day with a
    // direction gives it east. A calm day after a west day stays west even
    // though a north day follows; an out-of-month day counts too.
    const std::string lines = day(20241231, "  270") + day(20250101, "    0") + day(20250102, "     ") +
                              day(20250103, "   90") + day(20250104, "    0") + day(20250105, "  360");
    TImportOptions only2025;
    // Keeps December 2024 out of the plan, so January is the one month that can appear in LeftOut.
    only2025.FirstYear = 2025;
    TImportPlan plan = Plan(lines, only2025);
    ASSERT_EQ(plan.LeftOut.size(), 1u);
    EXPECT_EQ(plan.LeftOut.front().Reason, "jour 2 sans direction du vent (DDVEC)");

    // Days 1 and 2 have nothing before them and take the east of day 3. Day 4 also takes day 3,
    // although the north of day 5 is just as near.
    const std::string withoutEarlier = day(20250101, "    0") + day(20250102, "    0") + day(20250103, "   90") +
                                       day(20250104, "    0") + day(20250105, "  360");
    plan = Plan(withoutEarlier);
    ASSERT_EQ(plan.Months.size(), 1u);
    std::string codes;
    int calm = 0;
    for (const TMonthRecord& record : plan.Months.front().Records) {
        codes += std::to_string(record.Direction) + " ";
        calm += record.Calm ? 1 : 0;
    }
    EXPECT_EQ(codes, "6 6 6 6 4 ") << "ee ee ee ee nn";
    // Days 1, 2 and 4 keep their calm mark even though each now carries a direction.
    EXPECT_EQ(calm, 3);

    // December is left out for its missing days, yet its 31st still gives 1 January its direction:
    // the search runs over the days of the file, not over the months written.
    plan = Plan(day(20241231, "  270") + day(20250101, "    0") + day(20250102, "  360"));
    ASSERT_EQ(plan.Months.size(), 1u) << "December 2024 has only its 31st";
    EXPECT_EQ(plan.Months[0].Records[0].Direction, 2) << "oo, from the last day of 2024";

    // With no direction anywhere in the file there is nothing to borrow, so the calm day leaves
    // its month out, with a reason of its own.
    plan = Plan(day(20250101, "    0"));
    ASSERT_EQ(plan.LeftOut.size(), 1u);
    EXPECT_EQ(plan.LeftOut.front().Reason,
              "jour 1 sans direction (jour calme, et aucun jour du fichier n'a de direction)");
}

TEST(MonthImportTest, YearsAskedForCutTheRange) {
    const std::string lines = StationDays(2023, 12, 1, 31) + StationDays(2024, 1, 1, 31) + StationDays(2025, 1, 1, 2);
    TImportOptions options;
    options.FirstYear = 2024;
    options.LastYear = 2024;
    // Of the year asked for, the file holds January alone. February to December make the 11 months
    // left out. They count as missing, not as still to come, because the file has days in 2025.
    const TImportPlan plan = Plan(lines, options);
    ASSERT_EQ(plan.Months.size(), 1u);
    EXPECT_EQ(plan.Months[0].Year, 2024);
    // The file goes on into 2025: the rest of 2024 is missing from it.
    ASSERT_EQ(plan.LeftOut.size(), 11u);
    EXPECT_EQ(plan.LeftOut[0].Reason, "aucun jour dans le relevé");
    // Years wholly after the end of the file give no month to write, and no exception either.
    options.FirstYear = 2030;
    options.LastYear = 2031;
    EXPECT_TRUE(Plan(lines, options).Months.empty());
}

} // namespace
