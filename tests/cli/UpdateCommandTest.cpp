// previsions-cli update against a stand-in of KNMI's daily data service on
// 127.0.0.1: the request, the import of the days it brings, and every fault,
// each leaving the archive's files byte for byte as they were.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "archive/ProviderUpdate.h"
#include "support/ChildProcess.h"
#include "support/CliRun.h"
#include "support/Environment.h"
#include "support/FileTree.h"
#include "support/HttpStandIn.h"
#include "support/KnmiServiceFixture.h"
#include "support/StationFixture.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// No proxy of the machine between the test and its stand-in.
class TNoProxy {
    TEnvironment Variables[6]{{"http_proxy", std::nullopt},  {"HTTP_PROXY", std::nullopt},
                              {"https_proxy", std::nullopt}, {"HTTPS_PROXY", std::nullopt},
                              {"all_proxy", std::nullopt},   {"ALL_PROXY", std::nullopt}};
};

// Gives the date form the request body uses. tm counts years from 1900 and months from 0, hence
// the two additions: tm_year 124, tm_mon 1, tm_mday 5 gives "20240205".
std::string Compact(const std::tm& day) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d%02d%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    return text;
}

// Takes a day offset from today in local time, -1 being yesterday, and returns the broken-down
// date set at noon.
std::tm LocalDay(int offset) {
    std::time_t now = std::time(nullptr) + offset * 86400;
    std::tm local{};
    ::localtime_r(&now, &local);
    // Noon, so that a change of clock does not move the day.
    local.tm_hour = 12;
    // mktime turns the edited local fields back into an instant, and the second localtime_r
    // refills every field from it, so that the hour, weekday and clock flag agree with one
    // another.
    now = std::mktime(&local);
    ::localtime_r(&now, &local);
    return local;
}

// The last day the command asks for. It is worked out from the clock on each call, so expectations
// built on it follow the real date while the archive's own dates stay fixed in 2024.
std::string Yesterday() {
    return Compact(LocalDay(-1));
}

// Turns the request's date form into the one the messages print: "20240210" is cut into "10", "02"
// and "2024" and gives "10/02/2024". The argument must have its eight digits, since the cuts go by
// position.
std::string Shown(const std::string& compact) {
    return compact.substr(6, 2) + "/" + compact.substr(4, 2) + "/" + compact.substr(0, 4);
}

// A good day of station 269 as the service gives it: the values of the
// station fixture's good day.
std::string ServiceDay(const std::string& date, const std::string& ng = "8", const std::string& station = "269",
                       const std::string& tx = "94") {
    // The date must come with dashes, as in "2024-02-05". The other arguments are pasted in
    // unquoted, so they must be valid JSON numbers; the fault tests pass an NG of 10 or another
    // station this way. TX comes last in the list, so changing it means passing NG and the station
    // too.
    return "{\"station_code\":" + station + ",\"date\":\"" + date +
           "T00:00:00.000Z\",\"DDVEC\":225,\"FG\":42,\"TG\":76,\"TN\":51,\"TX\":" + tx +
           ",\"SQ\":-1,\"RH\":158,\"NG\":" + ng + ",\"UG\":86,\"PG\":null}";
}

// Joins the days from first to last, both included, with commas but without the array's brackets,
// so that callers can chain several months inside one "[...]". A first day beyond the last gives
// an empty string. Nothing checks the calendar: the caller must give a last day the month really
// has.
std::string ServiceDays(int year, int month, int first, int last) {
    std::string days;
    char date[48];
    for (int day = first; day <= last; ++day) {
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
        days += (days.empty() ? "" : ",") + ServiceDay(date);
    }
    return days;
}

// Sets only the body and leaves the status, content type and mode at the defaults of
// TStandInReply. Tests that need a faulty reply start from this one and change a single field or
// two.
TStandInReply Json(const std::string& body) {
    TStandInReply reply;
    reply.Body = body;
    return reply;
}

// Every file of a folder and its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& entry : Tree(folder))
        files[entry] = fs::is_regular_file(folder / entry) ? Contents(folder / entry) : "(folder)";
    return files;
}

// An archive of station 269 (KNMI) from January 2024 to 10 February 2024,
// made by the import, and the stand-in's address for the update.
class UpdateCommandTest : public ::testing::Test {
protected:
    // The archive ends on 10 February, in the middle of a month, so an update has to complete a
    // month file that already exists as well as write new ones. The import must succeed before any
    // test body runs, hence the ASSERT.
    void SetUp() override {
        const fs::path file =
            Dir.Write("etmgeg_269.txt", StationFileText(StationDays(2024, 1, 1, 31) + StationDays(2024, 2, 1, 10)));
        const TCliRun run = RunCliCommand({"import", file.string(), "--out", Archive.string()});
        ASSERT_EQ(run.Status, 0) << run.Err;
        fs::create_directory(Scratch);
    }

    // Puts the command and the archive's path in front of the given arguments: {"--force"} runs as
    // update, the archive, --force.
    TCliRun Update(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), {"update", Archive.string()});
        return RunCliCommand(arguments);
    }

    // Dir is declared before Archive, Scratch and Temporary because their initialisers use it, and
    // members are built in declaration order. Moving it below them would make them read an object
    // that is not built yet.
    TTempDir Dir;
    const fs::path Archive = Dir.Path() / "archive";
    // The update's own temporary files go here, to be seen gone.
    const fs::path Scratch = Dir.Path() / "tmp";
    TEnvironment Temporary{"TMPDIR", Scratch.string()};
    TNoProxy NoProxy;
    // Unset so that a value in the developer's own environment does not change how long a silent
    // service is waited for. Tests about stalling set their own.
    TEnvironment Stall{kStallVariable, std::nullopt};
    // Never the internet: a test that does not name its stand-in gets a
    // closed port.
    TEnvironment NoInternet{kKnmiUrlVariable, std::string("http://127.0.0.1:9/klimatologie/daggegevens")};
};

// The archive ends on 10 February, yet the request starts on the 1st: the last month is asked for
// again in full, so that its file can be rewritten whole. The answer brings 29 days of February
// 2024, a leap year, and 3 of March.
TEST_F(UpdateCommandTest, AsksForTheLastMonthToYesterdayAndImportsTheDays) {
    THttpStandIn service([](const THttpExchange&) {
        return Json("[" + ServiceDays(2024, 2, 1, 29) + "," + ServiceDays(2024, 3, 1, 3) + "]");
    });
    const TEnvironment url(kKnmiUrlVariable, service.Url());
    // January lies before the period asked for, so its file must come out unchanged.
    const auto before = Contents(Archive / "2024/janvier.dbf");
    const TCliRun run = Update();
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");

    const std::vector<THttpExchange> exchanges = service.Exchanges();
    // An ASSERT, because front() on an empty list would be undefined. It also shows that a single
    // request covers the whole period.
    ASSERT_EQ(exchanges.size(), 1u);
    const THttpExchange& asked = exchanges.front();
    EXPECT_EQ(asked.Method, "POST");
    EXPECT_EQ(asked.Target, "/klimatologie/daggegevens");
    EXPECT_EQ(asked.Headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(asked.Body,
              "start=20240201&end=" + Yesterday() + "&stns=269&vars=DDVEC:FG:TG:TN:TX:SQ:RH:NG:UG:PG&fmt=json");

    ASSERT_EQ(run.OutLines.size(), 3u) << run.Out;
    EXPECT_EQ(run.OutLines[0], "Demandé au service journalier du KNMI (" + service.Url() +
                                   ") : station 269, du 01/02/2024 au " + Shown(Yesterday()) + ".");
    // 29 + 3 = 32 days. On the next line March counts as the one file written and February as the
    // one brought up to date.
    EXPECT_EQ(run.OutLines[1], "« " + service.Url() + " » : station 269, 32 jours, du 01/02/2024 au 03/03/2024.");
    EXPECT_EQ(run.OutLines[2], "1 fichier de mois écrit dans « " + Archive.string() + " » (2024) ; 1 mis à jour.");

    EXPECT_EQ(Contents(Archive / "2024/janvier.dbf"), before);
    EXPECT_EQ(SplitLines(Contents(Archive / "2024/fevrier.dbf")).size(), 29u);
    EXPECT_EQ(Contents(Archive / "2024/mars.dbf"), "1 " + std::string(kGoodRecord) + "\n2 " + std::string(kGoodRecord) +
                                                       "\n3 " + std::string(kGoodRecord) + "\n");
    // The first day stays that of the original import, while the last day and the file name follow
    // the answer: the name carries the first and last days received, not the end of the period
    // asked for.
    const std::string station = Contents(Archive / "station.txt");
    EXPECT_NE(station.find("\nsource = KNMI\nfichier = daggegevens_269_20240201-20240303.txt\n"
                           "premier jour = 2024-01-01\ndernier jour = 2024-03-03\n"),
              std::string::npos)
        << station;
    EXPECT_TRUE(Tree(Scratch).empty());
}

// Two ways to bring nothing new: ten days the archive already holds, and an empty array. Neither
// is a fault, so the status is 1 rather than 2, and even station.txt must stay as it was.
TEST_F(UpdateCommandTest, NothingNewLeavesTheArchiveAsItWas) {
    const auto before = Snapshot(Archive);
    const std::string cases[] = {"[" + ServiceDays(2024, 2, 1, 10) + "]", "[]"};
    for (const std::string& answer : cases) {
        THttpStandIn service([&](const THttpExchange&) { return Json(answer); });
        const TEnvironment url(kKnmiUrlVariable, service.Url());
        const TCliRun run = Update();
        EXPECT_EQ(run.Status, 1) << run.Err;
        ASSERT_EQ(run.OutLines.size(), 2u);
        EXPECT_EQ(run.OutLines[1], std::string(answer == "[]" ? "0 jours reçus" : "10 jours reçus") +
                                       ", aucun après le 10/02/2024, dernier jour de l'archive : rien de nouveau, "
                                       "l'archive n'a pas été touchée.");
        EXPECT_EQ(Snapshot(Archive), before);
    }
}

// The archive ends on 10 February and the answer starts on the 15th, so the 11th to the 14th are
// in neither. The command still succeeds with status 0 and reports the hole on its last line.
TEST_F(UpdateCommandTest, AGapIsNamedAndTheMonthsAfterItImported) {
    THttpStandIn service([](const THttpExchange&) {
        return Json("[" + ServiceDays(2024, 2, 15, 29) + "," + ServiceDays(2024, 3, 1, 31) + "," +
                    ServiceDays(2024, 4, 1, 2) + "]");
    });
    const TEnvironment url(kKnmiUrlVariable, service.Url());
    const auto february = Contents(Archive / "2024/fevrier.dbf");
    const TCliRun run = Update();
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.OutLines.back(), "Aucun jour reçu du 11/02/2024 au 14/02/2024, entre le dernier jour de l'archive "
                                   "et la réponse : le relevé a un trou.");
    // March and April make the two files. February is not among them: the answer lacks its days 1
    // to 14, so the existing file with its ten days is kept and the month is listed as incomplete.
    EXPECT_EQ(run.OutLines[2], "2 fichiers de mois écrits dans « " + Archive.string() + " » (2024).");
    EXPECT_NE(std::find(run.OutLines.begin(), run.OutLines.end(), "  février 2024 : jours 1 à 14 absents"),
              run.OutLines.end())
        << run.Out;
    EXPECT_EQ(Contents(Archive / "2024/fevrier.dbf"), february);
    EXPECT_TRUE(fs::exists(Archive / "2024/avril.dbf"));
}

TEST_F(UpdateCommandTest, EveryFaultLeavesTheArchiveByteForByte) {
    const std::string good = "[" + ServiceDays(2024, 2, 1, 20) + "]";
    struct TCase {
        const char* Name;
        TStandInReply Reply;
        std::string Fault; // after "previsions-cli update : « URL » : "
        const char* Url = nullptr;
        const char* Stall = nullptr;
    };
    TStandInReply html = Json("<!DOCTYPE html>\n<html><body>Onderhoud</body></html>\n");
    html.ContentType = "text/html";
    // Two different breaks at the same byte. CutShort ends before the length it announced, which
    // the HTTP layer can notice by itself. Unbounded closes without having announced a length, so
    // only the unfinished JSON gives it away, and the message is the same as for a complete reply
    // holding truncated JSON.
    TStandInReply cutShort = Json(good);
    cutShort.Mode = TStandInReply::TMode::CutShort;
    // Each day takes 140 characters plus a comma, so byte 500 falls inside the fourth of the
    // twenty days and the JSON cannot be complete there.
    cutShort.CutAt = 500;
    TStandInReply closed = Json(good);
    closed.Mode = TStandInReply::TMode::Unbounded;
    closed.CutAt = 500;
    // One byte is sent and then silence, so the connection is made and the reply begun before the
    // wait starts. The case sets the stall limit to 1 second to keep the test short.
    TStandInReply stall = Json(good);
    stall.Mode = TStandInReply::TMode::Stall;
    stall.CutAt = 1;
    TStandInReply missing = Json("<html>Not Found</html>");
    missing.Status = 404;
    TStandInReply broken = Json("");
    broken.Status = 500;
    const std::string untouched = " : l'archive n'a pas été touchée";
    // Where a case holds two days, the first is usually good and the message must name the second
    // by its rank and date. In before_the_range the bad day comes first: 31 January is in the
    // archive, but the request began on 1 February. The .invalid ending is reserved and does not
    // resolve, and the ftp address is refused for its scheme.
    const TCase cases[] = {
        {"html", html,
         "la réponse est une page HTML, et non les jours demandés (le service est peut-être en maintenance, ou "
         "l'adresse n'est pas la sienne)" +
             untouched},
        {"empty", Json(""), "réponse vide : ni jours ni tableau JSON" + untouched},
        {"truncated", Json(good.substr(0, 500)),
         "réponse tronquée : le JSON s'arrête avant sa fin, après 500 octets" + untouched},
        {"closed_before_its_end", closed,
         "réponse tronquée : le JSON s'arrête avant sa fin, après 500 octets" + untouched},
        {"shorter_than_announced", cutShort, "la réponse s'arrête avant sa fin annoncée, après 500 octets" + untouched},
        {"not_the_json", Json("{\"error\":\"unknown station\"}"),
         "la réponse n'est pas un tableau JSON de jours, mais « {\"error\":\"unknown statio… »" + untouched},
        {"no_column", Json("[{\"station_code\":269,\"date\":\"2024-02-01T00:00:00.000Z\",\"TG\":3}]"),
         "jour 1 de la réponse (01/02/2024) : la colonne DDVEC manque" + untouched},
        {"another_station", Json("[" + ServiceDay("2024-02-11", "8", "240") + "]"),
         "la réponse tient les jours de la station 240, et l'archive est de la station 269" + untouched},
        {"before_the_range", Json("[" + ServiceDay("2024-01-31") + "," + ServiceDay("2024-02-11") + "]"),
         "jour 1 de la réponse (31/01/2024) hors de la période demandée, du 01/02/2024 au " + Shown(Yesterday()) +
             untouched},
        {"after_the_range", Json("[" + ServiceDay("2024-02-11") + "," + ServiceDay("2099-01-01") + "]"),
         "jour 2 de la réponse (01/01/2099) hors de la période demandée, du 01/02/2024 au " + Shown(Yesterday()) +
             untouched},
        {"out_of_range", Json("[" + ServiceDay("2024-02-11") + "," + ServiceDay("2024-02-12", "10") + "]"),
         "jour 2 de la réponse (12/02/2024) : NG 10 hors des limites (0 à 9)" + untouched},
        {"http_404", missing, "le service a répondu par l'erreur HTTP 404 (la demande est refusée)" + untouched},
        {"http_500", broken,
         "le service a répondu par l'erreur HTTP 500 (le service a une panne ; réessayer plus tard)" + untouched},
        {"stalled", stall,
         "aucun octet reçu depuis 1 s : le service ne répond plus, la demande est abandonnée" + untouched, nullptr,
         "1"},
        {"no_such_name", Json(good),
         "le nom « knmi.invalid » ne se résout pas (pas de réseau, ou un nom inconnu)" + untouched,
         "http://knmi.invalid/klimatologie/daggegevens"},
        {"not_an_address", Json(good), "adresse incorrecte (http:// ou https:// attendu)" + untouched,
         "ftp://127.0.0.1/daggegevens"},
    };
    // Taken once, before the loop: the cases run one after the other on the same archive, so a
    // change made by one of them would show in its own comparison and in those that follow.
    const auto before = Snapshot(Archive);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        THttpStandIn service([&](const THttpExchange&) { return c.Reply; });
        const std::string address = c.Url != nullptr ? c.Url : service.Url();
        const TEnvironment url(kKnmiUrlVariable, address);
        const TEnvironment seconds(kStallVariable,
                                   c.Stall != nullptr ? std::optional<std::string>(c.Stall) : std::nullopt);
        const TCliRun run = Update();
        EXPECT_EQ(run.Status, 2);
        // Nothing may reach standard output on a fault, not even the line that tells what was
        // asked for; the single error line carries it all.
        EXPECT_TRUE(run.OutLines.empty()) << run.Out;
        ASSERT_EQ(run.ErrLines.size(), 1u) << run.Err;
        EXPECT_EQ(run.ErrLines[0], "previsions-cli update : « " + address + " » : " + c.Fault);
        EXPECT_EQ(Snapshot(Archive), before);
        EXPECT_TRUE(Tree(Scratch).empty());
    }
}

TEST_F(UpdateCommandTest, NoServiceListeningIsAFaultAndAClosedPortSaysSo) {
    std::string address;
    {
        const THttpStandIn gone([](const THttpExchange&) { return Json("[]"); });
        address = gone.Url();
    }
    const TEnvironment url(kKnmiUrlVariable, address);
    const auto before = Snapshot(Archive);
    const TCliRun run = Update();
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "previsions-cli update : « " + address +
                           " » : connexion impossible (pas de réseau, ou le service est arrêté) : l'archive n'a pas "
                           "été touchée\n");
    EXPECT_EQ(Snapshot(Archive), before);
}

TEST_F(UpdateCommandTest, AnUnverifiedCertificateIsRefused) {
    // A TLS server of its own certificate, which no authority signed.
    const fs::path key = Dir.Path() / "key.pem";
    const fs::path certificate = Dir.Path() / "cert.pem";
    // -nodes leaves the key without a passphrase, so that the server can start without asking for
    // one. The command's output is discarded, and a failure, such as openssl not being installed,
    // skips the test instead of failing it.
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout " +
                             key.string() + " -out " + certificate.string() + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "no openssl to make a certificate: HTTPS's verification is not shown";
    // A free port, taken back from the system for the server.
    std::string port;
    {
        const THttpStandIn probe([](const THttpExchange&) { return TStandInReply(); });
        port = std::to_string(probe.Port());
    }
    // Sends the server's standard output and error, descriptors 1 and 2, to /dev/null, so that its
    // chatter does not mix with the test's report.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments{"openssl", "s_server",           "-accept", "127.0.0.1:" + port,
                                       "-cert",   certificate.string(), "-key",    key.string(),
                                       "-www"};
    // argv holds pointers into the strings of arguments, so that vector must stay unchanged until
    // the spawn is done. The null pointer added after the loop marks the end of the list, as
    // exec-style calls require.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t server = 0;
    // posix_spawnp returns the error number itself, 0 on success, rather than -1 with errno.
    ASSERT_EQ(::posix_spawnp(&server, "openssl", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Listening once a connection is taken.
    bool listening = false;
    // Up to 100 attempts, 50 ms apart, give the server about five seconds to start. A plain TCP
    // connection is enough to show that it listens; without this wait the update could fail for
    // want of a connection and not because of the certificate.
    for (int attempt = 0; attempt < 100 && !listening; ++attempt) {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
        listening = ::connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        ::close(probe);
        if (!listening)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string address = "https://127.0.0.1:" + port + "/klimatologie/daggegevens";
    const TEnvironment url(kKnmiUrlVariable, address);
    const auto before = Snapshot(Archive);
    // The outcome is kept and the server is stopped and reaped before anything is asserted,
    // because an ASSERT that fails returns at once and would leave the process running.
    const TCliRun run = Update();
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    ASSERT_TRUE(listening) << "openssl s_server did not listen on " << port;
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "previsions-cli update : « " + address +
                           " » : le certificat du service n'a pas pu être vérifié (certificats du système : paquet "
                           "ca-certificates) : l'archive n'a pas été touchée\n");
    EXPECT_EQ(Snapshot(Archive), before);
}

// TX of 5 February is 95 in the answer and 94 in the archive. A day already held that now differs
// refuses the whole update, including the new days 11 to 20; --force accepts the same answer.
TEST_F(UpdateCommandTest, ADifferingMonthIsRefusedUnlessForced) {
    // The provider corrected the 5th of February since the import.
    std::string answer = "[" + ServiceDays(2024, 2, 1, 4) + "," + ServiceDay("2024-02-05", "8", "269", "95") + "," +
                         ServiceDays(2024, 2, 6, 20) + "]";
    THttpStandIn service([&](const THttpExchange&) { return Json(answer); });
    const TEnvironment url(kKnmiUrlVariable, service.Url());
    const auto before = Snapshot(Archive);
    TCliRun run = Update();
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "previsions-cli update : « " + (Archive / "2024/fevrier.dbf").string() +
                           " » existe déjà et diffère : rien n'a été écrit (--force pour les remplacer)\n");
    EXPECT_EQ(Snapshot(Archive), before);
    run = Update({"--force"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // February is an existing file replaced, not a new one, so the count of written files is zero
    // and the replacement is told apart.
    EXPECT_EQ(run.OutLines[2],
              "Aucun fichier de mois écrit dans « " + Archive.string() + " » (2024) ; 1 remplacé (--force).");
}

// Ctrl-C ends the request and the program dies by it, as the import does, so
// that a calling shell loop stops: run in a child process, which the signal
// ends.
TEST_F(UpdateCommandTest, ControlCStopsAStalledRequestAndTouchesNothing) {
    TStandInReply stall = Json("[" + ServiceDays(2024, 2, 1, 20) + "]");
    stall.Mode = TStandInReply::TMode::Stall;
    stall.CutAt = 1;
    THttpStandIn service([&](const THttpExchange&) { return stall; });
    const TEnvironment url(kKnmiUrlVariable, service.Url());
    const auto before = Snapshot(Archive);
    const auto start = std::chrono::steady_clock::now();
    // If the signal did not end the process, the block would return its "exit ..." text, and the
    // comparison below would fail showing the status and the error. The signal is sent from a
    // second thread after one second, because Update blocks the first one on the stalled reply.
    // getpid runs inside the child, so the test program itself is not hit.
    const std::string outcome = InChildProcess(20, 0, [&] {
        std::thread user([] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            ::kill(::getpid(), SIGINT);
        });
        const TCliRun run = Update();
        user.join();
        return "exit " + std::to_string(run.Status) + ": " + run.Err;
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(outcome, "killed by signal " + std::to_string(SIGINT));
    EXPECT_EQ(Snapshot(Archive), before);
    // Dying by the signal must still leave no temporary file behind, so the clean-up has to come
    // before the process ends.
    EXPECT_TRUE(Tree(Scratch).empty());
}

TEST_F(UpdateCommandTest, TheProxyVariablesAreHonoured) {
    // The service's name is never resolved: the proxy is asked for it.
    THttpStandIn proxy([](const THttpExchange&) { return Json("[" + ServiceDays(2024, 2, 1, 12) + "]"); });
    // The name ends in .invalid and cannot be resolved, so a status of 0 is possible only if the
    // request went through the proxy. This http_proxy setting overrides the one the fixture has
    // unset.
    const TEnvironment url(kKnmiUrlVariable, std::string("http://daggegevens.knmi.invalid/klimatologie/daggegevens"));
    const TEnvironment through("http_proxy", proxy.Url(""));
    const TCliRun run = Update();
    EXPECT_EQ(run.Status, 0) << run.Err;
    ASSERT_EQ(proxy.Exchanges().size(), 1u);
    // A client sends a proxy the full address as its target, where a direct request carries just
    // the path, as in the first test. This tells the two routes apart.
    EXPECT_EQ(proxy.Exchanges()[0].Target, "http://daggegevens.knmi.invalid/klimatologie/daggegevens");
}

TEST_F(UpdateCommandTest, SourcesWithoutAServiceAndArchivesUpToYesterdayAskNothing) {
    THttpStandIn service([](const THttpExchange&) { return Json("[]"); });
    const TEnvironment url(kKnmiUrlVariable, service.Url());
    const std::string station = Contents(Archive / "station.txt");
    const std::string archive = Archive.string();
    struct TCase {
        const char* Name;
        std::string From;
        std::string To;
        std::vector<std::string> Lines;
    };
    // From is the part of station.txt that To replaces, which turns the KNMI archive into one of
    // another source without importing it again. In the second case the department in the expected
    // advice, 01, is the start of station number 01014002.
    const TCase cases[] = {
        {"ecad",
         "station = 269\nsource = KNMI\n",
         "station = 162\nnom = DE BILT\nsource = ECA&D\n",
         {"« " + archive +
              " » est le relevé de la station 162 d'ECA&D, qui n'a pas de service de données journalières : rien "
              "n'a été demandé, l'archive n'a pas été touchée.",
          "Pour le mettre à jour, télécharger de nouveau les fichiers d'élément de la station (séries « blended ») "
          "sur https://www.ecad.eu/dailydata/predefinedseries.php, puis : previsions-cli import FICHIERS... "
          "--station 162 --out " +
              archive}},
        {"meteo_france",
         "station = 269\nsource = KNMI\n",
         "station = 01014002\nnom = ARBENT\nsource = Météo-France\n",
         {"« " + archive +
              " » est le relevé de la station 01014002 de Météo-France, dont la mise à jour n'est pas encore "
              "possible : rien n'a été demandé, l'archive n'a pas été touchée.",
          "Pour le mettre à jour, télécharger la paire « latest » du département 01 "
          "(Q_01_latest-…_RR-T-Vent.csv.gz et Q_01_latest-…_autres-parametres.csv.gz, données climatologiques de "
          "base quotidiennes) sur https://meteo.data.gouv.fr, puis : previsions-cli import LES-DEUX-FICHIERS "
          "--station 01014002 --out " +
              archive}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts again from the original text, not from the previous case's. From must
        // occur in it, or replace would throw on the position find returns.
        std::string text = station;
        text.replace(text.find(c.From), c.From.size(), c.To);
        Dir.Write("archive/station.txt", text);
        const auto before = Snapshot(Archive);
        const TCliRun run = Update();
        EXPECT_EQ(run.Status, 1) << run.Err;
        EXPECT_EQ(run.OutLines, c.Lines);
        EXPECT_EQ(Snapshot(Archive), before);
    }
    EXPECT_TRUE(service.Exchanges().empty());

    // A KNMI archive whose last day is yesterday: nothing to ask.
    TTempDir other;
    const std::string yesterday = Yesterday();
    // Splits the date by arithmetic: 20240210 / 10000 is 2024, 20240210 / 100 % 100 is 2, and %
    // 100 is 10. The archive thus holds the current month up to yesterday, from its first day.
    const int date = std::stoi(yesterday);
    const auto file =
        other.Write("etmgeg_269.txt", StationFileText(StationDays(date / 10000, date / 100 % 100, 1, date % 100)));
    const fs::path upToDate = other.Path() / "archive";
    ASSERT_EQ(RunCliCommand({"import", file.string(), "--out", upToDate.string()}).Status, 0);
    const TCliRun run = RunCliCommand({"update", upToDate.string()});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "« " + upToDate.string() + " » est à jour : son dernier jour est le " + Shown(yesterday) +
                           " ; rien n'a été demandé au service.\n");
    EXPECT_TRUE(service.Exchanges().empty());
}

TEST_F(UpdateCommandTest, CommandLineAndArchiveFaults) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Arguments;
        std::string Error;
    };
    // Two damaged archives: an empty folder with no station.txt, and one whose station.txt is good
    // but whose only month has a day that is not a number. The second fails because the last day
    // must be read from the latest month before anything can be asked for.
    const std::string noStation = (Dir.Path() / "empty").string();
    fs::create_directory(noStation);
    const fs::path broken = Dir.Path() / "broken";
    fs::create_directories(broken / "2024");
    Dir.Write("broken/station.txt", "station = 269\nsource = KNMI\n");
    Dir.Write("broken/2024/mars.dbf", "1 x\n");
    const TCase cases[] = {
        {"no_folder",
         {"update"},
         "previsions-cli update : aucun dossier d'archive à mettre à jour (voir previsions-cli update --help)"},
        {"two_folders",
         {"update", "a", "b"},
         "previsions-cli update : un seul dossier d'archive à la fois (voir previsions-cli update --help)"},
        {"unknown_option",
         {"update", "a", "--out", "b"},
         "previsions-cli update : option inconnue « --out » (voir previsions-cli update --help)"},
        {"no_station_txt",
         {"update", noStation},
         "previsions-cli update : « " + noStation +
             "/station.txt » manque : la source du relevé est inconnue (previsions-cli import l'écrit)"},
        {"unreadable_last_month",
         {"update", broken.string()},
         "previsions-cli update : « " + (broken / "2024/mars.dbf").string() +
             " » ne se lit pas (Saisie numérique incorrecte) : l'archive n'a pas été touchée"},
        {"missing",
         {"update", noStation + "/nothing"},
         "previsions-cli update : « " + noStation + "/nothing » : fichier ou dossier introuvable"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCliRun run = RunCliCommand(c.Arguments);
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(run.ErrLines, std::vector<std::string>{c.Error});
    }
    // Declared after the loop, so that the cases above run with the variable unset. The value must
    // be a whole number of seconds, and 1.5 is refused rather than rounded.
    const TEnvironment stall(kStallVariable, std::string("1.5"));
    const TCliRun run = Update();
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "previsions-cli update : PREVISIONS_HTTP_STALL_SECONDS « 1.5 » incorrect : un nombre entier "
                       "de secondes de 1 à 3600 est attendu\n");
}

// Calls the library directly, without the command line, to reach what the command does not show:
// the progress callback and the cancel flag.
TEST_F(UpdateCommandTest, TheLibraryReportsItsProgressAndCanBeCancelled) {
    THttpStandIn service([](const THttpExchange&) { return Json("[" + ServiceDays(2024, 2, 1, 20) + "]"); });
    const TEnvironment url(kKnmiUrlVariable, service.Url());
    std::vector<TUpdateProgress> steps;
    TUpdateOptions options;
    options.Progress = [&](const TUpdateProgress& progress) { steps.push_back(progress); };
    const TUpdateResult result = UpdateFromProvider(Archive.string(), options);
    EXPECT_EQ(result.Outcome, TUpdateOutcome::Imported);
    // DaysFetched counts what the service sent, 20 days, and not just the ten that come after the
    // archive's last day.
    EXPECT_EQ(result.DaysFetched, 20u);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().Stage, TUpdateProgress::TStage::Fetching);
    EXPECT_EQ(steps.back().Stage, TUpdateProgress::TStage::Importing);
    EXPECT_EQ(steps.back().Done, steps.back().Total);

    // Cancelled from another thread, as a window's « Annuler » does.
    TStandInReply stall = Json("[" + ServiceDays(2024, 3, 1, 3) + "]");
    stall.Mode = TStandInReply::TMode::Stall;
    stall.CutAt = 1;
    THttpStandIn silent([&](const THttpExchange&) { return stall; });
    const TEnvironment silentUrl(kKnmiUrlVariable, silent.Url());
    std::atomic<bool> cancel{false};
    std::thread user([&] {
        silent.WaitForRequests(1, std::chrono::seconds(30));
        cancel.store(true);
    });
    TUpdateOptions cancelled;
    cancelled.Cancel = &cancel;
    const auto before = Snapshot(Archive);
    try {
        // Asked from March: the archive now ends on 20 February.
        UpdateFromProvider(Archive.string(), cancelled);
        ADD_FAILURE() << "not cancelled";
    } catch (const TUpdateError& error) {
        // Cancelling is reported as an exception with a kind of its own, so that a caller can tell
        // it from a failure. The text has no "previsions-cli update : " in front: the command adds
        // that.
        EXPECT_EQ(error.Kind(), TUpdateError::TKind::Cancelled);
        EXPECT_EQ(std::string(error.what()),
                  "« " + silent.Url() + " » : demande annulée : l'archive n'a pas été touchée");
    }
    user.join();
    EXPECT_EQ(Snapshot(Archive), before);
}

// Done when: an update from a stand-in serving another station's real
// answers writes the months the import writes from the same days.
TEST(UpdateRealAnswersTest, WritesTheMonthsTheImportWritesFromTheSameDays) {
    if (!fs::exists(kKnmiServiceData))
        GTEST_SKIP() << "no shared data at " << kKnmiServiceData << ": the service's real answers are not served";
    const TServiceDays days = LoadServiceDays();
    // The years 2021 to 2024, of which 2024 is a leap year: 4 × 365 + 1 = 1461 days. The later
    // counts rest on this.
    ASSERT_EQ(days.size(), 4u * 365 + 1);
    TTempDir dir;
    // This test stands outside the fixture, so it must clear the proxy and stall variables itself.
    const TNoProxy noProxy;
    const TEnvironment stall(kStallVariable, std::nullopt);
    // Schiphol's record to mid-June 2022, imported from its daily file...
    const auto early = dir.Write("etmgeg_240.txt", DailyFileText(days, "2021-01-01", "2022-06-14"));
    const fs::path updated = dir.Path() / "updated";
    ASSERT_EQ(RunCliCommand({"import", early.string(), "--out", updated.string()}).Status, 0);
    // ... then brought up to date by the service's answers.
    THttpStandIn service([&](const THttpExchange& exchange) { return ServiceReply(days, exchange); });
    const TEnvironment url(kKnmiUrlVariable, service.Url());
    const TCliRun run = RunCliCommand({"update", updated.string()});
    ASSERT_EQ(run.Status, 0) << run.Err;
    ASSERT_EQ(service.Exchanges().size(), 1u);
    // The archive ends on 14 June 2022, so the request goes back to the 1st of June. From there
    // the answer runs to the end of 2024: 214 + 365 + 366 = 945 days.
    EXPECT_EQ(FormValue(service.Exchanges()[0].Body, "start"), "20220601");
    EXPECT_EQ(run.OutLines[1], "« " + service.Url() + " » : station 240, 945 jours, du 01/06/2022 au 31/12/2024.");

    // The whole record imported at once.
    fs::create_directory(dir.Path() / "whole");
    // The same file name as the first import, so it needs a folder of its own to leave the earlier
    // file alone.
    const auto whole = dir.Write("whole/etmgeg_240.txt", DailyFileText(days, "2021-01-01", "2024-12-31"));
    const fs::path imported = dir.Path() / "imported";
    ASSERT_EQ(RunCliCommand({"import", whole.string(), "--out", imported.string()}).Status, 0);

    auto mine = Snapshot(updated);
    auto theirs = Snapshot(imported);
    EXPECT_EQ(mine.size(), 4u * 13 + 2); // 4 years of 12 months and their folder, complements.csv, station.txt
    // Drops the two lines that differ by nature between the routes, the source file's name and the
    // time of import. rfind with position 0 tests whether the line begins with the text.
    const auto stationLines = [](const std::string& text) {
        std::vector<std::string> kept;
        for (const std::string& line : SplitLines(text))
            if (line.rfind("fichier = ", 0) != 0 && line.rfind("importé le = ", 0) != 0)
                kept.push_back(line);
        return kept;
    };
    EXPECT_EQ(stationLines(mine["station.txt"]), stationLines(theirs["station.txt"]));
    // station.txt has been compared without those lines, so it is taken out of both maps; what
    // remains, the month files and complements.csv, must match byte for byte.
    mine.erase("station.txt");
    theirs.erase("station.txt");
    EXPECT_EQ(mine, theirs);
}

} // namespace
