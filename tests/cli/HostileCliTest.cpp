// previsions-cli on month files that are not what they should be: something
// else in the file's place, numbers at the edge of the double range, huge or
// binary files. Each failing action writes the window's message and the
// replay goes on; no line ever shows an infinity or a NaN, and nothing hangs.

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/Cli.h"
#include "support/CliRun.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRecord = "1 12 80 5 12.5 18.0 7.5 so fa pn 0.0 2.5\n";
constexpr const char* kRecordLine = "1:12:80:5:12,5:18:7,5:1so:1fa:2pn:2,5";
// Slot 1 after a load that could not open its file, before any other load.
constexpr const char* kNoRecordLine = "1:0:0:0:0:0:0:0:0:0:0";

const std::set<std::string> kFloatMessages{"Débordement de virgule flottante.",
                                           "Opération en virgule flottante incorrecte."};

TCliRun Replay(const TTempDir& dir, std::vector<std::string> actions) {
    actions.insert(actions.begin(), {"--dir", dir.Path().string(), "--decimal-separator", ",", "--seed", "7"});
    TCliRun run = RunCliCommand(actions);
    for (const auto& line : run.OutLines) {
        EXPECT_EQ(line.find("inf"), std::string::npos) << line;
        EXPECT_EQ(line.find("nan"), std::string::npos) << line;
    }
    return run;
}

TEST(HostileCliTest, WhatStandsInTheFilesPlace) {
    struct TCase {
        const char* Name;
        void (*Prepare)(const TTempDir&);
        const char* Error; // nullptr: the load succeeds
        const char* FirstLine;
    };
    const TCase cases[] = {
        // Opening a FIFO for reading would wait for a writer for ever.
        {"fifo", [](const TTempDir& d) { ASSERT_EQ(::mkfifo((d.Path() / "mars.dbf").c_str(), 0600), 0); },
         "Accès au fichier refusé.", kNoRecordLine},
        {"directory", [](const TTempDir& d) { fs::create_directory(d.Path() / "mars.dbf"); },
         "Accès au fichier refusé.", kNoRecordLine},
        {"symbolic_link",
         [](const TTempDir& d) {
             fs::create_directory(d.Path() / "elsewhere");
             d.Write("elsewhere/observations.txt", kRecord);
             fs::create_symlink("elsewhere/observations.txt", d.Path() / "mars.dbf");
         },
         nullptr, kRecordLine},
        {"dangling_symbolic_link",
         [](const TTempDir& d) { fs::create_symlink("elsewhere/gone.txt", d.Path() / "mars.dbf"); },
         "Impossible de trouver le fichier spécifié.", kNoRecordLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        c.Prepare(dir);
        dir.Write("avril.dbf", kRecord);
        // The replay goes on after the failure: April loads as usual.
        const auto run = Replay(dir, {"month=mars", "load", "next", "month=avril", "load", "next"});
        EXPECT_EQ(run.OutLines, (std::vector<std::string>{c.FirstLine, "0;0;0", kRecordLine, "0;0;0"}));
        EXPECT_EQ(run.ErrLines, c.Error ? std::vector<std::string>{c.Error} : std::vector<std::string>{});
        EXPECT_EQ(run.Status, c.Error ? kCliActionFailed : kCliSuccess);
    }
}

TEST(HostileCliTest, AbsurdValuesGiveAResultOrAFloatingPointError) {
    const std::string huge = "1.7976931348623157E308"; // the largest double
    struct TCase {
        const char* Name;
        std::string File;
        const char* Error;      // nullptr: the forecast succeeds
        const char* ReportLine; // a line the report must hold
    };
    const TCase cases[] = {
        // Just beyond the 64-bit range, the chart cannot round the minimum.
        {"minimum_1E19", "1 0 0 0 0 1E19 1E19 so fa so 0 0\n", "Opération en virgule flottante incorrecte.", nullptr},
        {"minimum_-1E308", "1 0 0 0 0 1E308 -1E308 so fa so 0 0\n", "Opération en virgule flottante incorrecte.",
         nullptr},
        // Within the 64-bit range but far outside any window: no square.
        {"minimum_5E18", "1 0 0 0 0 5E18 5E18 so fa so 0 0\n", nullptr, "T° min(c) 5E18: T° max(c) 5E18"},
        // Three quotients of the largest double, each rounded up a little, add
        // up beyond the range: a file can make the means overflow.
        {"three_largest_maxima",
         "1 0 0 0 0 " + huge + " 0 so fa so 0 0\n2 0 0 0 0 " + huge + " 0 so fa so 0 0\n3 0 0 0 0 " + huge +
             " 0 so fa so 0 0\n",
         "Débordement de virgule flottante.", nullptr},
        {"rain_4E-324", "1 0 0 0 0 0 0 so fa so 0 4E-324\n", nullptr,
         "Moyennes mensuelles : t° min(c) 0: t° max(c) 0: pluie(mm hauteur) 4,94065645841247E-324"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        dir.Write("mars.dbf", c.File);
        const auto run = Replay(dir, {"month=mars", "direction=so", "load", "forecast"});
        if (c.Error) {
            EXPECT_EQ(run.ErrLines, std::vector<std::string>{c.Error});
            EXPECT_EQ(run.OutLines, std::vector<std::string>{}); // the failed forecast writes no line
            EXPECT_EQ(run.Status, kCliActionFailed);
        } else {
            EXPECT_EQ(run.ErrLines, std::vector<std::string>{});
            ASSERT_EQ(run.OutLines.size(), 6u);
            EXPECT_NE(std::find(run.OutLines.begin(), run.OutLines.end(), c.ReportLine), run.OutLines.end());
        }
    }
}

TEST(HostileCliTest, HugeAndBinaryFiles) {
    std::vector<std::string> viewAll{"month=mars", "direction=nord", "load"};
    for (int press = 0; press <= 31; ++press)
        viewAll.push_back("next");
    viewAll.push_back("forecast");

    // 200,000 records: 31 are shown, then only the choices.
    std::string many;
    for (int day = 1; day <= 200000; ++day)
        many += std::to_string(day) + " 12 80 5 12.5 18.0 7.5 so fa pn 0.0 2.5\n";
    {
        TTempDir dir;
        dir.Write("mars.dbf", many);
        const auto run = Replay(dir, viewAll);
        EXPECT_EQ(run.ErrLines, std::vector<std::string>{});
        ASSERT_EQ(run.OutLines.size(), 31u * 2 + 1 + 6);
        EXPECT_EQ(run.OutLines[60], "31:12:80:5:12,5:18:7,5:1so:1fa:2pn:2,5");
        EXPECT_EQ(run.OutLines[62], "0;4;0");
    }

    // Noise and NUL bytes: a load error at most, and every slot still shows.
    std::mt19937 engine(1789);
    std::string noise(64u << 10, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(engine() & 0xFF);
    std::string nulBytes(1u << 20, '\0');
    for (const std::string* file : {&noise, &nulBytes}) {
        TTempDir dir;
        dir.Write("mars.dbf", *file);
        const auto run = Replay(dir, viewAll);
        EXPECT_GE(run.OutLines.size(), 31u * 2 + 1);
        for (const auto& line : run.ErrLines)
            EXPECT_TRUE(line == "Saisie numérique incorrecte." || kFloatMessages.count(line) != 0) << line;
    }
}

} // namespace
