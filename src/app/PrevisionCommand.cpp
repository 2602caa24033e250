/*
 * Forecasts the day after one evening from an archive of past days and prints the result, as one
 * subcommand of the command-line program. Run checks the arguments and turns them into a folder,
 * an optional date or user-stated evening, and a method; nothing is read from the archive until
 * they are all accepted. Forecast then reads the archive, names on the error stream what had to be
 * left out, and takes either the archived evening or, through ForecastFromStated, the stated one.
 * Both routes print with WriteForecast and end in Written, which settles the exit status. That
 * status is handed from step to step and moves only from success to failed, while Fail ends the
 * run with the usage code.
 */
#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Commands.h"
#include "archive/ArchiveContent.h"
#include "archive/StatedEvenings.h"
#include "data/CodeTables.h"
#include "data/Complements.h"
#include "data/Errors.h"
#include "data/FormatReal.h"
#include "data/MonthArchive.h"
#include "forecast/AnalogueArchive.h"
#include "forecast/AnalogueText.h"
#include "forecast/Analogues.h"
#include "forecast/ArchiveForecast.h"
#include "forecast/ForecastReport.h"
#include "forecast/Statistical.h"
#include "forecast/StatisticalCache.h"

namespace {

// The help names the method's own settings, so that it says what the
// defaults are whenever they change.
std::string HelpText() {
    const TAnalogueSettings settings = DefaultAnalogueSettings();
    // Adding 0.5 before the cast rounds to the nearest percent, where the cast alone would cut
    // downwards: 0.29 * 100.0 is 28.999… in a double, which would print 28, but 29.499… gives 29.
    // This holds for shares that are not negative.
    const auto percent = [](double share) { return std::to_string(static_cast<int>(share * 100.0 + 0.5)) + " %"; };
    // Only the window, the analogue count, the shares and the minimum number of pairs are inserted
    // from the code. Other figures, such as the 8 in 10 interval, the 1 mm of rain, the five
    // evenings and the ranges of the --soir fields, are plain text and have to be edited by hand
    // when the behaviour changes.
    return "Usage : previsions-cli prevision --archive DOSSIER [--date AAAA-MM-JJ | --soir \"CHAMP=VALEUR …\"]\n"
           "                                 [--method analogs|statistical|default]\n"
           "                                 [--decimal-separator C]\n"
           "\n"
           "Prévoit le temps du lendemain d'après toutes les années de l'archive, par l'une de\n"
           "deux méthodes ou par leur moyenne (par défaut).\n"
           "\n"
           "Les analogues (analogs) : parmi les jours de toutes les années de l'archive, à moins\n"
           "de " +
           std::to_string(settings.WindowDays) + " jours de la même date du calendrier, cherche les " +
           std::to_string(settings.AnalogueCount) +
           "\n"
           "soirs qui ressemblaient le plus au soir donné (vent, ciel, nébulosité, températures,\n"
           "humidité, pluie, pression et sa variation quand l'archive la donne, et un peu la\n"
           "veille), et prévoit le lendemain d'après ce qui les a suivis. Seuls les jours\n"
           "jusqu'au soir donné servent, jamais un jour plus tardif.\n"
           "\n"
           "Écrit, pour la direction du vent, sa vitesse et l'état du ciel, la probabilité de\n"
           "chaque valeur (la prévision est la plus probable) ; pour les températures minimale\n"
           "et maximale, la valeur prévue (celle du soir plus la variation moyenne des analogues\n"
           "jusqu'à leur lendemain) et l'intervalle où tombent 8 analogues sur 10 ; la\n"
           "probabilité d'une pluie d'au moins 1 mm ; et les cinq jours les plus proches du soir,\n"
           "avec leurs dates et ce qui les a suivis. Les probabilités mêlent pour " +
           percent(settings.PersistenceShare) +
           " le\n"
           "temps du soir (la persistance), qui garde le temps installé quand les analogues se\n"
           "partagent.\n"
           "\n"
           "La méthode statistique (statistical) : des modèles (régressions logistiques\n"
           "et ridge, petits arbres de décision boostés, combinés) ajustés sur tous les\n"
           "couples de jours consécutifs de l'archive jusqu'au soir donné, qui lisent le\n"
           "temps du soir et des deux jours d'avant, ses variations, le jour de l'année et,\n"
           "quand l'archive la donne (complements.csv), la pression de l'air. Elle donne les\n"
           "mêmes probabilités et valeurs ; l'intervalle des températures est celui où\n"
           "tombent 8 erreurs sur 10 des modèles sur les jours ajustés. Les modèles ajustés\n"
           "sont gardés dans DOSSIER/.cache/ : la prévision suivante du même soir est\n"
           "immédiate, tant que les fichiers de mois jusqu'au soir ne changent pas (une\n"
           "archive en lecture seule est ajustée à chaque fois). Avec moins de " +
           std::to_string(TStatisticalModels::kMinimumPairs) +
           "\n"
           "couples de jours, elle prévoit le temps du soir (persistance).\n"
           "\n"
           "Par défaut (default) : la moyenne des deux, les probabilités pour " +
           percent(kDefaultStatisticalShare) +
           "\n"
           "celles de la méthode statistique, les températures pour " +
           percent(kDefaultStatisticalTemperatureShare) +
           " les siennes. Les\n"
           "cinq soirs analogues les plus proches sont toujours écrits, pour voir d'où vient\n"
           "la prévision.\n"
           "\n"
           "Options :\n"
           "  --archive DOSSIER        Dossier des années : DOSSIER/AAAA/janvier.dbf … decembre.dbf,\n"
           "                           tels que les écrit previsions-cli import\n"
           "  --date AAAA-MM-JJ        Le soir d'où part la prévision, un jour de l'archive (par\n"
           "                           défaut : le dernier jour de l'archive) ; la prévision est\n"
           "                           celle du lendemain\n"
           "  --soir \"CHAMP=VALEUR …\"  Le soir d'où part la prévision, tel que vous l'indiquez, pour un\n"
           "                           jour que l'archive n'a pas encore (ce soir) ; voir plus bas\n"
           "  --method MÉTHODE         analogs, statistical ou default (par défaut)\n"
           "  --decimal-separator C    Séparateur décimal (par défaut : celui des réglages régionaux)\n"
           "  -h, --help               Affiche cette aide\n"
           "  --version                Affiche la version\n"
           "\n"
           "Le jour k du fichier d'un mois est le k-ième enregistrement du fichier, et l'année\n"
           "est le nom de son dossier. Un fichier qui ne se lit pas, ou qui ne peut pas être daté,\n"
           "est nommé sur la sortie d'erreur avec la raison, et laissé de côté.\n"
           "\n"
           "Le soir indiqué (--soir) : des champs CHAMP=VALEUR séparés par des espaces, chacun une\n"
           "fois :\n"
           "  date=AAAA-MM-JJ   le jour du soir (par défaut : aujourd'hui, à l'heure locale)\n"
           "  direction=D       obligatoire : 1 à 8, le nom (nord, sud-ouest…), le code du\n"
           "                    fichier (so, oo, no, nn, ne, ee, se, ss), ou calme\n"
           "  vitesse=V         obligatoire : 1 à 4, le nom (faible, modéré…) ou le code du\n"
           "                    fichier (fa, mo, af, tf)\n"
           "  ciel=C            obligatoire : 1 à 4 ou le code du fichier (so, pn, co, tc)\n"
           "  tmin=T, tmax=T    obligatoires : températures minimale et maximale (°C, de -90 à 60)\n"
           "  pluie=P           obligatoire : pluie du jour (mm, de 0 à 2000)\n"
           "  vent=V            vent moyen du jour (km/h, de 0 à 400)\n"
           "  nebulosite=N      nébulosité (octas, 0 à 8)\n"
           "  tmoy=T            température moyenne (°C, de -90 à 60)\n"
           "  pression=P        pression au niveau de la mer (hPa, de 800 à 1100)\n"
           "  humidite=H        humidité relative moyenne (%, de 0 à 100)\n"
           "  insolation=I      durée d'ensoleillement (heures, de 0 à 24 ; gardée, pas encore lue)\n"
           "Les nombres prennent « . » ou « , » avant les décimales. Une valeur non donnée manque, et\n"
           "la direction d'un soir calme aussi : les analogues comparent les soirs sans elle (la\n"
           "vitesse et le ciel remplacent le vent moyen et la nébulosité), la méthode statistique la\n"
           "lit comme une valeur manquante. Les analogues comparent le soir indiqué aux soirs de\n"
           "l'archive ; la méthode statistique lit les modèles ajustés sur l'archive, et pour les\n"
           "deux jours d'avant, ceux de l'archive ou les soirs indiqués avant. La prévision s'écrit\n"
           "comme les autres, « depuis le soir du … (indiqué) », suivie du fichier où le soir est\n"
           "gardé : DOSSIER/soirs.csv (un soir par ligne, dans l'ordre des dates) ; le même jour\n"
           "indiqué de nouveau remplace sa ligne. Un jour que l'archive a déjà est refusé : le\n"
           "relevé y fait foi (--date le prévoit). Une archive en lecture seule donne la prévision\n"
           "et dit que le soir n'est pas gardé ; un soirs.csv illisible est nommé, jamais réécrit.\n"
           "\n"
           "État de sortie : 0 si la prévision est faite sur tous les fichiers de l'archive (et le\n"
           "soir indiqué gardé) ; 1 si elle est faite mais que des fichiers ont été laissés de côté\n"
           "(ou que le soir n'a pas pu être gardé) ; 2 si la ligne de commande est incorrecte (un\n"
           "champ de --soir absent, inconnu ou hors limites) ou si aucune prévision ne peut être\n"
           "faite (dossier absent, aucun jour lisible, jour absent de l'archive, soir indiqué pour\n"
           "un jour de l'archive).\n"
           "\n"
           "Exemples :\n"
           "  previsions-cli import etmgeg_269.txt --out lelystad\n"
           "  previsions-cli prevision --archive lelystad --date 2025-06-24\n"
           "  previsions-cli prevision --archive lelystad --soir \"direction=sud-ouest vitesse=mo ciel=co tmin=3,5\n"
           "      tmax=8 pluie=0,4 pression=1012\"\n";
}

using TMethod = TForecastMethod;

// Only the order and the indentation of the lines are decided here; their wording comes ready from
// ForecastReportOf. The origin defaults to Record, so a caller with a user-stated evening has to
// pass Stated.
void WriteForecast(std::ostream& out, const TDayArchive& days, const TAnalogueForecast& forecast,
                   const TForecastSource& source, std::string_view separator,
                   TEveningOrigin origin = TEveningOrigin::Record) {
    const TArchiveForecastReport report = ForecastReportOf(days, forecast, source, separator, origin);
    out << report.Title << "\n";
    for (const std::string& line : report.Evening)
        out << line << "\n";
    // The braces hold pointers because a list of strings would copy all six. Their order is the
    // order of the printed lines.
    for (const std::string* line :
         {&report.Direction, &report.Speed, &report.Sky, &report.TempMin, &report.TempMax, &report.Rain})
        out << *line << "\n";
    // Without analogues the heading is dropped too, so it never stands above an empty list.
    if (report.Analogues.empty())
        return;
    out << report.AnaloguesHeading << "\n";
    // Each analogue takes two lines, the evening and then, indented further, what followed it.
    for (const TAnalogueReport& analogue : report.Analogues)
        out << "  " << analogue.Evening << "\n"
            << "    " << analogue.Next << "\n";
}

// The object holds nothing but its option definitions. What belongs to one run travels through
// arguments of static functions, which is why Run can be const and one shared instance is enough.
class TPrevisionCommand final : public TCliCommand {
public:
    std::string_view Name() const override { return "prevision"; }
    std::string_view Summary() const override {
        return "prévoit le lendemain sur toutes les années d'une archive (analogues, méthode statistique)";
    }
    std::string_view Help() const override {
        // Help returns a view, so the text has to outlive the call. The static string is built on
        // the first call and kept until the program ends; a plain local would leave the view
        // dangling.
        static const std::string help = HelpText();
        return help;
    }
    unsigned SharedOptions() const override { return TSharedOption::DecimalSeparator; }
    // These are the same objects that Run hands to the parser's isSet and value, so an option's
    // name is spelled in one place only. An option missing from this list would not be known to
    // the parser.
    QList<QCommandLineOption> Options() const override { return {Archive, Date, Soir, Method}; }

    // The checks run in a fixed order and the first fault ends the command, so a user with two
    // mistakes is told of one at a time.
    int Run(const TCliContext& context) const override {
        const QStringList positional = context.Parser.positionalArguments();
        // This also catches forgotten quotes: in --soir direction=so vitesse=mo the option takes
        // only the first field, and vitesse=mo arrives here as a stray argument.
        if (!positional.isEmpty())
            return UsageError(context, "argument en trop " + Quoted(ToUtf8(positional.first())));
        if (!context.Parser.isSet(Archive))
            return UsageError(context, "l'option --archive DOSSIER est obligatoire");
        // Left empty when --date is absent, which Forecast takes to mean the last day of the
        // archive.
        std::optional<TCalendarDate> date;
        if (context.Parser.isSet(Date)) {
            const std::string text = ToUtf8(context.Parser.value(Date));
            date = ParseDate(text);
            if (!date)
                return UsageError(context,
                                  "date " + Quoted(text) +
                                      " incorrecte pour --date : un jour AAAA-MM-JJ du calendrier est attendu");
        }
        // When this is set, the evening comes from the user and the archive serves only as the
        // past to compare with or learn from.
        std::optional<TStatedEvening> stated;
        if (context.Parser.isSet(Soir)) {
            // Each of the two options names the starting evening, so accepting both would leave
            // two candidates for it.
            if (date)
                return UsageError(context, "--date et --soir ne vont pas ensemble : la date du soir indiqué est son "
                                           "champ date=AAAA-MM-JJ");
            // A repeated --soir adds up, unlike the other options, where the last value counts:
            // --soir "ciel=co" --soir "pluie=0" is parsed as "ciel=co pluie=0". Today() is handed
            // over as the day to use when no date field is given.
            auto parsed = ParseStatedEvening(ToUtf8(context.Parser.values(Soir).join(' ')), Today());
            // The result holds either a fault or an evening, so the fault has to be ruled out
            // before the std::get below, which would throw on the wrong alternative.
            if (const auto* fault = std::get_if<TStatedEveningFault>(&parsed))
                return UsageError(context, "--soir : " + fault->Message);
            stated = std::get<TStatedEvening>(parsed);
        }
        // An absent --method and an explicit "default" end the same way: that word matches neither
        // method and is exempted from the error, so this initial value stands.
        TMethod method = TMethod::Default;
        if (context.Parser.isSet(Method)) {
            const std::string text = ToUtf8(context.Parser.value(Method));
            if (text == "analogs")
                method = TMethod::Analogues;
            else if (text == "statistical")
                method = TMethod::Statistical;
            else if (text != "default")
                return UsageError(context, "méthode " + Quoted(text) +
                                               " inconnue pour --method : analogs, statistical ou default");
        }
        const std::filesystem::path folder = std::filesystem::path(ToUtf8(context.Parser.value(Archive)));
        return Forecast(context, folder, date, stated, method);
    }

private:
    // For faults found once the command line itself has been accepted. Standard output is flushed
    // first, so that on a shared terminal the message follows what was already printed. The code
    // is the usage one because the help gives status 2 to every case where no forecast can be
    // made.
    static int Fail(const TCliContext& context, const std::string& what) {
        context.Out.flush();
        context.Err << kCliProgramName << " prevision : " << what << "\n";
        context.Err.flush();
        return kCliUsageError;
    }

    // At most one of date and stated is set, which Run ensures. Faults of the whole folder end the
    // call at once; faults of single files are listed, and the forecast goes on with the rest.
    static int Forecast(const TCliContext& context, const std::filesystem::path& folder,
                        const std::optional<TCalendarDate>& date, const std::optional<TStatedEvening>& stated,
                        TMethod method) {
        // The references below point into this object, so it has to live until the forecast is
        // written.
        const TArchiveContent content = ReadArchive(folder);
        if (!content.FolderError.empty())
            return Fail(context, content.FolderError);
        const TMonthArchive& months = content.Months;
        const TAnalogueArchive& archive = content.Analogues;
        // Later steps may set this to failed but none puts it back, so one file left aside is
        // enough for exit status 1 even when the forecast succeeds.
        int status = kCliSuccess;
        // The air pressure, which both methods read where the archive has
        // it; a complements.csv that cannot be read is named, and they do
        // without.
        if (!content.ComplementsError.empty()) {
            context.Err << kCliProgramName << " prevision : " << content.ComplementsError
                        << " (pression laissée de côté)\n";
            status = kCliActionFailed;
        }
        // These files could not be read at all and carry their own path. The loop after this one
        // handles months that were read but could not be dated, wholly or in part.
        for (const TArchiveFailure& failure : months.Failures) {
            context.Err << kCliProgramName << " prevision : " << Quoted(failure.File.string())
                        << " laissé de côté : " << failure.Error << "\n";
            status = kCliActionFailed;
        }
        // A skipped month is known only by its index into months.Months, so both lists have to
        // come from the same reading of the archive.
        for (const TSkippedMonth& left : archive.Skipped) {
            // A file with more records than its month has days, say 32 for January, is reported as
            // left aside "en partie"; other causes are worded as concerning the whole file.
            context.Err << kCliProgramName << " prevision : " << Quoted(months.Months[left.MonthIndex].File.string())
                        << (left.Cause == TSkipCause::MoreRecordsThanDays ? " en partie" : "")
                        << " laissé de côté : " << SkipCauseText(left.Cause) << "\n";
            status = kCliActionFailed;
        }
        context.Err.flush();
        // Tested after the lists above, so the user has already seen why each file was dropped. It
        // also keeps the index below from becoming -1 when no date is given. The run ends with
        // status 2 here, whatever status had been reached.
        if (archive.Days.Size() == 0)
            return Fail(context, "aucun jour daté dans l'archive " + Quoted(folder.string()) +
                                     " (des dossiers AAAA de fichiers de mois sont attendus)");
        // The status goes along, so that files left aside still count in the exit code of a stated
        // evening.
        if (stated)
            return ForecastFromStated(context, folder, archive.Days, *stated, method, status);
        // Without a date the last entry is taken: with 3650 days, index 3649. With one, a negative
        // index means that the archive lacks that day.
        const std::int32_t evening = date ? archive.Days.IndexOf(*date) : archive.Days.Size() - 1;
        // Only a given date can lead here, since the archive is known not to be empty, so date
        // holds a value when it is dereferenced.
        if (evening < 0)
            return Fail(context, "le " + DateText(*date) + " n'est pas dans l'archive " + Quoted(folder.string()));

        const TArchiveForecast made = ForecastOfArchive(folder, archive.Days, evening, method);
        // Status is left alone on purpose: the forecast itself is complete, and the only loss is
        // that the models have to be fitted again next time.
        if (!made.CacheFault.empty())
            context.Err << kCliProgramName << " prevision : " << made.CacheFault
                        << " (les modèles ajustés ne sont pas gardés)\n";
        const TAnalogueForecast& forecast = made.Forecast;
        const TForecastSource& source = made.Source;
        WriteForecast(context.Out, archive.Days, forecast, source, context.Shared.DecimalSeparator);
        return Written(context, status);
    }

    // `status`, once what the forecast printed is out; 1 when standard
    // output could not take it.
    static int Written(const TCliContext& context, int status) {
        // Output is buffered, so a full disk or a closed pipe may show only at the flush. Testing
        // the stream before it could report success for text that never got out.
        context.Out.flush();
        if (!context.Out) {
            context.Err << kCliProgramName << " : erreur d'écriture sur la sortie standard\n";
            context.Err.flush();
            return kCliActionFailed;
        }
        return status;
    }

    // Today in local time: the evening the user states when giving no date.
    static TCalendarDate Today() {
        const std::time_t now = std::time(nullptr);
        // localtime_r fills this local structure, where localtime would return a pointer to
        // storage shared by the whole process.
        std::tm local{};
        localtime_r(&now, &local);
        // The C structure counts years from 1900 and months from 0: 125, 5 and 24 become 2025, 6
        // and 24.
        return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    }

    // The forecast from an evening the user states: kept first in
    // soirs.csv (under the archive's lock, where the earlier evenings are
    // read), then forecast, and the lines of every forecast written with the
    // evening said to be the user's.
    static int ForecastFromStated(const TCliContext& context, const std::filesystem::path& folder,
                                  const TDayArchive& days, const TStatedEvening& stated, TMethod method, int status) {
        const std::string date = DateText(stated.Date);
        // This has to come before the evening is kept, so that a refused day leaves no line in
        // soirs.csv. The message gives the date in the form that --date accepts, ready to be typed
        // back.
        if (days.IndexOf(stated.Date) >= 0)
            return Fail(context, "le " + date + " est dans l'archive " + Quoted(folder.string()) +
                                     " : le relevé y fait foi (--date " + IsoDateText(stated.Date) + " le prévoit)");
        // Stays empty when the kept evenings can be neither updated nor read; the forecast is
        // still made, without them.
        std::vector<TStatedEvening> earlier;
        // Filled only once the evening has been kept. It is prepared here but printed after the
        // forecast, and an empty text then adds nothing.
        std::string kept;
        try {
            // One call stores the evening and returns the kept ones, along with whether a line for
            // the same day was replaced, which picks the end of the sentence below.
            const TKeptEvenings keeping = KeepStatedEvening(folder, stated);
            earlier = keeping.Evenings;
            kept = "Soir du " + date + " gardé dans " + Quoted(StatedEveningsFile(folder).string()) +
                   (keeping.Replaced ? ", à la place de celui indiqué avant pour ce jour.\n" : ".\n");
        } catch (const TProgramError& error) {
            // Failing to keep the evening does not stop the forecast; it is named here and turns
            // the exit status to 1. Exceptions of other types are not caught and leave the
            // function.
            context.Err << kCliProgramName << " prevision : le soir du " << date
                        << " n'est pas gardé : " << error.what() << "\n";
            context.Err.flush();
            status = kCliActionFailed;
            // Keeping needs to write, reading does not: in a read-only archive the first fails
            // while the earlier evenings can still be read and used.
            try {
                earlier = ReadStatedEvenings(folder);
            } catch (const TProgramError&) {
                // Named above when it is the file that is at fault; the
                // forecast does without the earlier evenings.
            }
        }
        // The report below is written from made.Days and not from days, because the check above
        // established that days does not hold the stated date.
        const TStatedForecast made = ForecastOfStatedEvening(folder, days, earlier, stated, method);
        // The title says whose evening it is; a calm evening's wind has no
        // direction to name.
        WriteForecast(context.Out, made.Days, made.Made.Forecast, made.Made.Source, context.Shared.DecimalSeparator,
                      TEveningOrigin::Stated);
        // Written before the final flush and test, so a failure to print this line also counts in
        // the exit status.
        context.Out << kept;
        return Written(context, status);
    }

    // The descriptions are empty because the help is written by hand in HelpText. The third
    // argument, the value's name, is what makes the parser expect a value after the option. No
    // default is given, so value() is empty for an absent option, and Run asks isSet first.
    const QCommandLineOption Archive{"archive", {}, "DOSSIER"};
    const QCommandLineOption Soir{"soir", {}, "CHAMP=VALEUR …"};
    const QCommandLineOption Date{"date", {}, "AAAA-MM-JJ"};
    const QCommandLineOption Method{"method", {}, "MÉTHODE"};
};

} // namespace

// The class is hidden in the unnamed namespace, so other code reaches the command through this
// function. The static object is built on the first call and lasts until the program ends, which
// keeps the returned reference valid.
const TCliCommand& PrevisionCommand() {
    static const TPrevisionCommand command;
    return command;
}
