/*
 * Replays the forecasts over folders of month files, scores them and writes the result as a table,
 * CSV or JSON, with an optional image. Run checks the command line first, then reads the folders,
 * has BilanOfArchive score them, and gathers scores, left-out months and station in one
 * TBilanResult that the writers and the image share. Refusals return early with their exit status,
 * so the result's output starts only once there is a forecast to show. Lesser failures are
 * reported on the error stream and remembered for the status. The image comes last, and a Qt GUI
 * application exists for it only while it is drawn, unless the caller already has one.
 */
#include <algorithm>
#include <array>
#include <clocale>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>

#include "app/Commands.h"
#include "archive/ArchiveContent.h"
#include "bilan/ArchiveBilan.h"
#include "bilan/BilanWriters.h"
#include "data/Calendar.h"
#include "data/Complements.h"
#include "data/Errors.h"
#include "data/MonthArchive.h"
#include "data/WholeFile.h"
#include "qt/BilanImage.h"

namespace {

// The option fields of TBilanCommand have empty descriptions, so this text is where they are
// explained to the user. It restates by hand what Run does: the default seed of 1, the accepted
// formats and extensions, the exit statuses. A change to one of these in Run needs the same change
// here.
constexpr std::string_view kHelpText =
    "Usage : previsions-cli bilan [DOSSIER...] [--format table|csv|json] [--by-month]\n"
    "                             [--from AAAA] [--to AAAA] [--image FICHIER]\n"
    "                             [--seed N] [--decimal-separator C]\n"
    "\n"
    "Rejoue, jour après jour, les prévisions que le programme aurait faites sur vos\n"
    "fichiers de mois, les compare à ce qui s'est passé, et mesure la méthode du\n"
    "programme contre deux références : la persistance (demain comme aujourd'hui) et\n"
    "la climatologie du mois jusque-là.\n"
    "\n"
    "Les dossiers (par défaut : le dossier courant) : un dossier qui contient des\n"
    "fichiers de mois (janvier.dbf … decembre.dbf) est une année ; un dossier qui n'en\n"
    "contient aucun est un dossier d'années, dont les sous-dossiers qui en contiennent\n"
    "sont les années, dans l'ordre de leurs noms (ce que previsions-cli import écrit).\n"
    "Chaque fichier de mois est lu exactement comme « contact base de donnée » le lit ;\n"
    "un fichier qui ne se lit pas est nommé avec son message d'erreur et laissé de\n"
    "côté, les autres comptent. Les dossiers et fichiers cachés (nom commençant par un\n"
    "point) sont ignorés. Un seul dossier d'années qui a son station.txt (ce que\n"
    "previsions-cli import écrit) est nommé par sa station et la période de ses\n"
    "relevés dans le tableau, le json et l'image.\n"
    "\n"
    "Le protocole : un mois de n jours donne n - 1 prévisions. La prévision du jour\n"
    "e + 1 est faite sur le mois tel qu'il était le soir du jour e (jours e + 1 à 31\n"
    "vides, direction du vent d'hier = celle du jour e), par les étapes de « Prévision\n"
    "du jour » (direction, vitesse, ciel, moyennes, températures), et comparée au jour\n"
    "e + 1. La vitesse est jugée sur la loi exacte du tirage : chaque jour candidat pèse\n"
    "2, le jour 31 pèse 1. La persistance prévoit le jour e ; la climatologie, pour\n"
    "chaque code le plus fréquent des jours 1 à e (à égalité, le plus petit code), pour\n"
    "les températures les moyennes des jours 1 à e.\n"
    "\n"
    "Les scores, sur toutes les prévisions :\n"
    "  direction, état du ciel, vitesse du vent :\n"
    "    pc                  taux de réussite\n"
    "    hss                 score de Heidke (pc - E) / (1 - E), E la part de réussite\n"
    "                        due au hasard ; vide quand E = 1\n"
    "    sector_distance     écart moyen en secteurs de la rose des vents (direction)\n"
    "    within_one_sector   part des prévisions à un secteur près (direction)\n"
    "  températures minimale et maximale :\n"
    "    mae, rmse, bias     erreur absolue moyenne, erreur quadratique moyenne,\n"
    "                        biais (moyenne de prévu - observé)\n"
    "  skill_persistence, skill_climatology : l'habileté de la méthode du programme\n"
    "    (et de celle des analogues sur une archive, voir plus bas) contre chaque\n"
    "    référence, (pc - pc_ref) / (1 - pc_ref) pour les codes,\n"
    "    1 - mae / mae_ref pour les températures ; vide quand la référence ne se\n"
    "    trompe jamais.\n"
    "\n"
    "Sur une archive (un dossier d'années dont les noms sont des années, comme\n"
    "previsions-cli import les écrit), le bilan juge aussi les trois méthodes de\n"
    "previsions-cli prevision, qui ne lisent jamais un jour après le soir de la prévision :\n"
    "  « analogues » (analogs) : cherche dans toutes les années de l'archive les soirs\n"
    "    les plus semblables, et prévoit d'après leurs lendemains ;\n"
    "  « statistique » (statistical) : des modèles ajustés, pour chaque année jugée, sur\n"
    "    toutes les années précédentes de l'archive, et sur elles seules ; la première\n"
    "    année de l'archive, sans passé, est prévue par la persistance ;\n"
    "  « par défaut » (default) : la moyenne des deux, la prévision de prevision.\n"
    "La pression de l'air de DOSSIER/complements.csv compte quand l'archive la donne.\n"
    "Ces méthodes donnent aussi la probabilité de chaque code et d'une pluie d'au moins\n"
    "1 mm, jugées par le score de Brier (brier : moyenne de la somme sur les codes de\n"
    "(probabilité - issue)²), avec celui des fréquences du même mois de l'année dans les\n"
    "années précédentes de l'archive (brier_reference ; le mois jusqu'au soir quand\n"
    "aucune année ne le précède), l'habileté brier_skill = 1 - brier / brier_reference,\n"
    "et sa décomposition en dix classes de probabilité (0 à 0,1, ..., 0,9 à 1), chaque\n"
    "code étant un événement à part : brier_reliability (fiabilité : l'écart des\n"
    "probabilités aux fréquences observées, 0 pour des probabilités fidèles),\n"
    "brier_resolution (résolution : combien les fréquences observées s'écartent de la\n"
    "moyenne d'une classe à l'autre) et brier_uncertainty (incertitude : celle du\n"
    "climat) ; puis la table de fiabilité, codes ensemble (csv et json seulement) :\n"
    "reliability_KK_count, reliability_KK_probability et reliability_KK_frequency, le\n"
    "nombre de probabilités de la classe KK (01 à 10), leur moyenne et la fréquence\n"
    "observée ; sans intervalle. Un mois dont un jour n'a pas de date dans l'archive\n"
    "est laissé de côté pour toutes les méthodes.\n"
    "Intervalles à 95 % : 2000 tirages avec remise de la liste des mois qui donnent au\n"
    "moins une prévision (le mois est l'unité, ses jours ne sont pas indépendants),\n"
    "chaque score recalculé, de la 51e à la 1950e valeur triée ; pas d'intervalle quand\n"
    "un tirage laisse le score vide. Les mêmes fichiers et la même graine donnent\n"
    "toujours la même sortie.\n"
    "\n"
    "Options :\n"
    "  --format FORMAT          table (par défaut) : un tableau par variable, en\n"
    "                           français, et une phrase par variable ;\n"
    "                           csv : month,variable,method,score,value,ci_low,ci_high,\n"
    "                           une ligne par score (month 0 pour tous les mois, les\n"
    "                           nombres avec « . » et assez de chiffres pour relire le\n"
    "                           même nombre ; les mois laissés de côté sur la sortie\n"
    "                           d'erreur) ;\n"
    "                           json : le même contenu en un objet, mois laissés de\n"
    "                           côté compris\n"
    "  --from AAAA, --to AAAA   Ne juge que les prévisions des jours de ces années (de\n"
    "                           --from à --to, bornes comprises) ; les jours plus anciens\n"
    "                           de l'archive restent l'historique des analogues ; un mois\n"
    "                           dont l'année n'est pas connue n'est alors pas jugé\n"
    "  --by-month               Aussi les scores de chaque mois de l'année (1 à 12),\n"
    "                           toutes années ensemble ; chaque colonne d'habileté dit\n"
    "                           de quelle méthode elle est (« habileté programme /\n"
    "                           persistance », « habileté analogues / persistance ») ;\n"
    "                           un mois jugé sur un seul mois de données n'a pas\n"
    "                           d'intervalle (« un seul mois »)\n"
    "  --image FICHIER          Dessine aussi, dans une image, le nombre de prévisions et\n"
    "                           la période jugées, l'habileté de chaque méthode (celle\n"
    "                           du programme, et celle des analogues sur une archive) et\n"
    "                           le tableau des directions prévues et observées, et les\n"
    "                           diagrammes de fiabilité des probabilités ; au\n"
    "                           format que dit l'extension : .png, .jpg (ou .jpeg) ou\n"
    "                           .bmp, toute autre est refusée avant le bilan (écrite\n"
    "                           d'un coup : un fichier existant est remplacé entier ou\n"
    "                           pas du tout)\n"
    "  --seed N                 Graine des tirages des intervalles, N de 0 à\n"
    "                           18446744073709551615 (par défaut : 1)\n"
    "  --decimal-separator C    Séparateur décimal du tableau (par défaut : celui des\n"
    "                           réglages régionaux) ; les nombres sont donnés avec\n"
    "                           3 décimales\n"
    "  -h, --help               Affiche cette aide\n"
    "  --version                Affiche la version\n"
    "\n"
    "État de sortie : 0 si tous les fichiers de mois ont compté ; 1 si des mois ont été\n"
    "laissés de côté (le bilan des autres est complet), s'il n'y a aucune prévision à\n"
    "juger (aucun mois de deux jours, ou aucun jour de l'archive dans les années de\n"
    "--from et --to) ou si l'image n'a pas pu être écrite ; 2 si la ligne de commande\n"
    "est incorrecte (une extension d'image inconnue comprise), si un dossier manque ou\n"
    "ne contient aucun fichier de mois.\n"
    "\n"
    "Exemples :\n"
    "  previsions-cli bilan lelystad\n"
    "  previsions-cli bilan lelystad/2024 lelystad/2025 --format csv > bilan.csv\n"
    "  previsions-cli bilan lelystad --by-month --image bilan.png\n"
    "  previsions-cli bilan lelystad --from 2015\n";

enum class TFormat { Table, Csv, Json };

// Text needs a QGuiApplication. The command makes one on the offscreen
// platform when there is none, never on a display, for the time of the
// drawing, and ends it afterwards so that Qt and its font library let go of
// everything they hold.
class TGuiScope {
public:
    // Qt allows one application object per process, so an existing one is left alone and Owned
    // stays null; the destructor then ends nothing that belongs to the caller.
    TGuiScope() {
        if (QCoreApplication::instance())
            return; // the caller's own, a QGuiApplication or not
        // Qt's notes while it starts (no XDG_RUNTIME_DIR, and the like) are
        // not the user's business: only the command's own messages reach
        // the error stream.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        // QGuiApplication takes Argc by reference and keeps using the argument array for its whole
        // life, which is why both are members and not locals of this constructor. It may also
        // remove the arguments it recognises, so they are not const.
        Owned = std::make_unique<QGuiApplication>(Argc, Argv.data());
        // The silence covers the start alone: messages sent by Qt during the drawing go through
        // the caller's handler again.
        qInstallMessageHandler(previous);
        // Qt set the C library's locale from the environment: the command's
        // numbers stay the C locale's.
        std::setlocale(LC_NUMERIC, "C");
    }
    // Argv points into the arrays of this very object; a copy would hold pointers into the
    // original and break once that one is gone.
    TGuiScope(const TGuiScope&) = delete;
    TGuiScope& operator=(const TGuiScope&) = delete;

    // Null both without an application and with a plain QCoreApplication. In the second case the
    // constructor made nothing, so the image is refused instead of a second application being
    // started.
    bool CanDraw() const { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

private:
    // The sizes count the ending null: 14 characters and 1 here, 9 and 1 for each of the next two.
    // Qt wants writable char*, so string literals cannot be put in Argv directly.
    char Program[15] = "previsions-cli";
    char PlatformOption[10] = "-platform";
    char Platform[10] = "offscreen";
    // Counts the three strings, not the null pointer that ends Argv.
    int Argc = 3;
    std::array<char*, 4> Argv{Program, PlatformOption, Platform, nullptr};
    // Declared last so that it is destroyed first, while Argc, Argv and the strings it refers to
    // still exist.
    std::unique_ptr<QGuiApplication> Owned;
};

// Holds nothing but its constant option descriptions: Run keeps its working data in locals, so one
// shared instance can serve repeated calls.
class TBilanCommand final : public TCliCommand {
public:
    std::string_view Name() const override { return "bilan"; }
    std::string_view Summary() const override {
        return "juge les prévisions du programme contre la persistance et la climatologie";
    }
    std::string_view Help() const override { return kHelpText; }
    // These two are not in Options() below; their parsed values reach Run through context.Shared.
    unsigned SharedOptions() const override { return TSharedOption::Seed | TSharedOption::DecimalSeparator; }
    QList<QCommandLineOption> Options() const override { return {Format, ByMonth, Image, From, To}; }

    // The order of the checks matters: errors in the options come out before a folder is read,
    // folder errors before the scoring, and an empty bilan before something is written to
    // context.Out. A wrong command line or folder gives the usage status; a failure met later
    // gives kCliActionFailed.
    int Run(const TCliContext& context) const override {
        const QCommandLineParser& parser = context.Parser;
        TFormat format = TFormat::Table;
        if (parser.isSet(Format)) {
            const std::string text = ToUtf8(parser.value(Format));
            // The comparison is exact, so "CSV" is refused. An explicit "table" passes through the
            // chain without an assignment, format holding that value already.
            if (text == "csv")
                format = TFormat::Csv;
            else if (text == "json")
                format = TFormat::Json;
            else if (text != "table")
                return UsageError(context, "format " + Quoted(text) + " inconnu pour --format : table, csv ou json");
        }
        // Stays without a value when no image is asked for, which is what the end of Run tests.
        // The extension is judged here so that a wrong one is refused before the archive is read.
        std::optional<QByteArray> imageFormat;
        if (parser.isSet(Image)) {
            const std::string file = ToUtf8(parser.value(Image));
            if (file.empty())
                return UsageError(context, "l'option --image attend un nom de fichier");
            // From here a value is present, and an empty one means an unknown extension:
            // "bilan.PNG" gives "PNG", "bilan.gif" gives an empty array.
            imageFormat = ImageFormat(file);
            if (imageFormat->isEmpty())
                return UsageError(context, "l'image " + Quoted(file) +
                                               " n'a pas une extension connue pour --image : .png, .jpg (ou .jpeg) "
                                               "ou .bmp");
        }
        // The defaults are the ends of the range the error message below announces, so a missing
        // bound excludes nothing: --from 2015 alone gives 2015 to 9999.
        std::int32_t firstYear = 1;
        std::int32_t lastYear = 9999;
        // The pairs hold pointers, so that the loop writes into firstYear and lastYear themselves
        // and the message can take the name, from or to, from the option that failed.
        for (const auto& [option, year] : {std::pair{&From, &firstYear}, std::pair{&To, &lastYear}}) {
            if (!parser.isSet(*option))
                continue;
            const std::string text = ToUtf8(parser.value(*option));
            const auto value = ParseYear(text);
            if (!value)
                return UsageError(context, "année " + Quoted(text) + " incorrecte pour --" +
                                               ToUtf8(option->names().front()) + " : AAAA est attendu, de 0001 à 9999");
            *year = *value;
        }
        // Equal bounds are accepted: --from 2015 --to 2015 asks for that single year.
        if (firstYear > lastYear)
            return UsageError(context,
                              "--from " + std::to_string(firstYear) + " vient après --to " + std::to_string(lastYear));
        // Kept apart from the bounds because they cannot tell the two cases apart: --from 1 leaves
        // them at 1 and 9999, the same as no option, yet a filter was asked for, and a month of
        // unknown year is then not to be judged.
        const bool someYears = parser.isSet(From) || parser.isSet(To);

        std::vector<std::filesystem::path> folders;
        for (const QString& folder : parser.positionalArguments())
            folders.emplace_back(ToUtf8(folder));
        // Without a folder argument the current folder is read, so the list handed on has at least
        // one entry and front() below is valid.
        if (folders.empty())
            folders.emplace_back(".");

        const std::string prefix = std::string(kCliProgramName) + " bilan : ";
        std::ostream& err = context.Err;
        // Comes back with its problems as texts, one for the folders, one for the complements and
        // one for the station, and they weigh differently: the first stops the command, the other
        // two let it go on.
        TArchiveFolders read = ReadArchiveFolders(folders);
        if (!read.FolderError.empty()) {
            err << prefix << read.FolderError << '\n';
            err.flush();
            return kCliUsageError;
        }
        // A reference into read, which must therefore outlive it. The moves further down take
        // Complements and Station out of read and leave Months in place.
        const TMonthArchive& archive = read.Months;
        if (archive.Years.empty()) {
            // A single folder is named in the message; with several, it speaks of them together.
            err << prefix << "aucun fichier de mois (janvier.dbf … decembre.dbf) dans "
                << (folders.size() == 1 ? Quoted(folders.front().string()) + ", ni dans ses sous-dossiers"
                                        : std::string("ces dossiers, ni dans leurs sous-dossiers"))
                << '\n';
            err.flush();
            return kCliUsageError;
        }

        TBilanSettings settings;
        settings.FirstYear = firstYear;
        settings.LastYear = lastYear;
        // Tells the scoring that years were asked for, which the two bounds alone do not show.
        settings.SomeYears = someYears;
        // A fixed default seed makes the random draws behind the intervals repeatable: two runs on
        // the same files without --seed give the same output.
        settings.Options.Seed = context.Shared.Seed.value_or(1);
        settings.Options.ByMonth = parser.isSet(ByMonth);
        // The air pressure of complements.csv, when a single archive has it;
        // a file that cannot be read is named, and the methods do without.
        bool complementsFailed = false;
        settings.Complements = std::move(read.Complements);
        // Not a reason to stop: the bilan is still made and written in full, and the flag turns
        // the final status into kCliActionFailed.
        if (!read.ComplementsError.empty()) {
            err << prefix << read.ComplementsError << " (pression laissée de côté)\n";
            err.flush();
            complementsFailed = true;
        }
        TArchiveBilan bilan;
        try {
            // bilan is declared outside the try block because the rest of Run uses it. Exceptions
            // other than TProgramError are not caught here and go on to the caller.
            bilan = BilanOfArchive(archive, folders, settings);
        } catch (const TProgramError& error) {
            err << prefix << ErrorBoxText(error.what()) << '\n';
            err.flush();
            return kCliActionFailed;
        }
        // Handled before the general case of zero forecasts, whose message about months of two
        // days would mislead when it is the chosen years that leave nothing. An archive with no
        // month read skips this and goes on to the later check, which names the files left out.
        if (someYears && bilan.MonthsScored == 0 && !archive.Months.empty()) {
            // Bounds the user did not give are passed as absent, so the message does not speak of
            // the year 1 or 9999.
            err << prefix
                << NoMonthInYears(archive, parser.isSet(From) ? std::optional(firstYear) : std::nullopt,
                                  parser.isSet(To) ? std::optional(lastYear) : std::nullopt)
                << '\n';
            err.flush();
            return kCliActionFailed;
        }
        const TScoreTable& scores = bilan.Scores;

        // LeftOut is moved, so from here on the left-out months are to be read from result and not
        // from bilan. Scores stays in place, and the reference above remains good.
        TBilanResult result{scores, std::move(bilan.LeftOut), bilan.Years, bilan.First, bilan.Last, {}};
        // One archive: named by its station where it says which.
        result.Station = std::move(read.Station);
        // A notice only: unlike a failure of the complements, it does not change the exit status.
        if (!read.StationError.empty())
            err << prefix << read.StationError << " (l'archive est nommée par son dossier)\n";
        // Reached, for example, when the months read have one day each, since a month of n days
        // gives n - 1 forecasts. front() needs at least one group in the table, even for an empty
        // bilan.
        if (scores.Groups.front().Forecasts == 0) {
            // The writers are not reached on this path, so the left-out files have to be named
            // here or the user would not learn why nothing could be judged.
            for (const TBilanLeftOut& month : result.LeftOut)
                err << prefix << month.File << " : " << month.Error << " (mois laissé de côté)\n";
            err << prefix << "aucune prévision à juger : il faut au moins un mois de deux jours\n";
            err.flush();
            return kCliActionFailed;
        }

        switch (format) {
        case TFormat::Table:
            // The decimal separator goes to the table and the image alone; the CSV and JSON
            // writers do not receive it, which keeps their numbers independent of regional
            // settings.
            WriteBilanTable(result, context.Shared.DecimalSeparator, context.Out);
            break;
        case TFormat::Csv:
            WriteBilanCsv(result, context.Out);
            // The left-out months go to the error stream so that a redirected CSV holds its rows
            // and nothing else.
            for (const TBilanLeftOut& month : result.LeftOut)
                err << prefix << month.File << " : " << month.Error << " (mois laissé de côté)\n";
            err.flush();
            break;
        case TFormat::Json:
            WriteBilanJson(result, context.Out);
            break;
        }

        // A complete output can still end in failure: with twelve month files of which one cannot
        // be read, the other eleven are judged and written, and the status is kCliActionFailed.
        int status = result.LeftOut.empty() && !complementsFailed ? kCliSuccess : kCliActionFailed;
        // Without --image the test stops at imageFormat and WriteImage is not called. The text
        // output is already written by now, so a failed image changes the status and nothing else.
        if (imageFormat && !WriteImage(result, ToUtf8(parser.value(Image)), *imageFormat, context, prefix))
            status = kCliActionFailed;
        return status;
    }

private:
    // The format the image's extension names, as Qt's image writers name
    // them; empty for any other.
    static QByteArray ImageFormat(const std::string& file) {
        // suffix() takes what follows the last dot, so "bilan.v2.JPG" gives "jpg"; a name without
        // a dot gives an empty text and falls through to the empty result.
        const QString extension = QFileInfo(FromUtf8(file)).suffix().toLower();
        if (extension == "png")
            return "PNG";
        if (extension == "jpg" || extension == "jpeg")
            return "JPEG";
        if (extension == "bmp")
            return "BMP";
        return {};
    }

    // Why --from and --to leave nothing to score, in the archive's own
    // dates: its months begin and end where they do.
    static std::string NoMonthInYears(const TMonthArchive& archive, std::optional<std::int32_t> from,
                                      std::optional<std::int32_t> to) {
        // Months of folders whose name gives no year are passed over, so the list may be empty
        // even though the archive has months.
        std::vector<TYearMonth> dated;
        for (const TArchiveMonth& month : archive.Months)
            if (const std::optional<std::int32_t> year = archive.YearOf(month).Year)
                dated.push_back({*year, month.Month});
        const auto [first, last] = MonthSpan(dated);
        std::string asked = "aucune prévision à juger ";
        // At least one bound is present, since Run calls this only when --from or --to is set; the
        // last branch therefore has a value in to. The texts run "en 2015" for equal bounds, "de
        // 2010 à 2015" for a pair.
        if (from && to)
            asked += *from == *to ? "en " + std::to_string(*from)
                                  : "de " + std::to_string(*from) + " à " + std::to_string(*to);
        else if (from)
            asked += "à partir de " + std::to_string(*from);
        else
            asked += "jusqu'en " + std::to_string(to.value_or(0));
        // No dated month means no span to compare with, and the comparisons below read first and
        // last without a further test.
        if (!first || !last)
            return asked + " : aucun dossier d'année ne porte le nom d'une année (AAAA)";
        // Pads the month to two digits: March 2024 becomes 2024-03.
        const auto text = [](const TYearMonth& month) {
            return std::to_string(month.Year) + "-" + (month.Month < 10 ? "0" : "") + std::to_string(month.Month);
        };
        // Years are compared, not months: with an archive ending in 2024-03, --from 2024 does not
        // stop here but --from 2025 does.
        if (from && *from > last->Year)
            return asked + " : les jours de l'archive s'arrêtent en " + text(*last);
        if (to && *to < first->Year)
            return asked + " : les jours de l'archive commencent en " + text(*first);
        // What remains is a request that overlaps the span but falls in a gap: folders 2010 and
        // 2020 with --from 2012 --to 2015.
        return asked + " : aucun mois de l'archive (de " + text(*first) + " à " + text(*last) + ") n'est de ces années";
    }

    // Encodes the image in memory before touching the disk, so a failure to draw or encode leaves
    // an existing file as it was. Each failure is reported here; the caller has only the status to
    // adapt.
    static bool WriteImage(const TBilanResult& result, const std::string& file, const QByteArray& format,
                           const TCliContext& context, const std::string& prefix) {
        std::ostream& err = context.Err;
        // Must come before the image and the writer: locals are destroyed in reverse order, so the
        // application ends after everything that was drawn with it.
        const TGuiScope gui;
        if (!gui.CanDraw()) {
            err << prefix << "l'image " << Quoted(file) << " ne peut pas être dessinée ici\n";
            err.flush();
            return false;
        }
        const QImage image = DrawBilanImage(result.Scores, BilanCaption(result), context.Shared.DecimalSeparator);
        QByteArray bytes;
        // The buffer writes into bytes, which is declared before it so as to outlive it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The format is given explicitly because a memory buffer has no file name from which Qt
        // could deduce it.
        QImageWriter writer(&buffer, format);
        if (!writer.write(image)) {
            err << prefix << "l'image " << Quoted(file) << " n'a pas pu être faite au format " << format.toStdString()
                << '\n';
            err.flush();
            return false;
        }
        try {
            // The length is passed along with the pointer because image data contains null bytes,
            // at which a plain C string would be cut.
            WriteWholeFile(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        } catch (const TProgramError& error) {
            err << prefix << "l'image " << Quoted(file) << " n'a pas pu être écrite : " << error.what() << '\n';
            err.flush();
            return false;
        }
        return true;
    }

    // Run queries the parser with the same objects that Options() hands out, so a renamed option
    // stays consistent between the two. A third argument names the value the option expects;
    // ByMonth has none and is a plain switch.
    const QCommandLineOption Format{"format", {}, "FORMAT"};
    const QCommandLineOption ByMonth{"by-month"};
    const QCommandLineOption Image{"image", {}, "FICHIER"};
    const QCommandLineOption From{"from", {}, "AAAA"};
    const QCommandLineOption To{"to", {}, "AAAA"};
};

} // namespace

const TCliCommand& BilanCommand() {
    // Built at the first call and not at program start, then kept until the program ends, so
    // callers may hold on to the reference.
    static const TBilanCommand command;
    return command;
}
