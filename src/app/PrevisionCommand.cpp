#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Commands.h"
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
    const auto percent = [](double share) { return std::to_string(static_cast<int>(share * 100.0 + 0.5)) + " %"; };
    return "Usage : previsions-cli prevision --archive DOSSIER [--date AAAA-MM-JJ]\n"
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
           "  --method MÉTHODE         analogs, statistical ou default (par défaut)\n"
           "  --decimal-separator C    Séparateur décimal (par défaut : celui des réglages régionaux)\n"
           "  -h, --help               Affiche cette aide\n"
           "  --version                Affiche la version\n"
           "\n"
           "Le jour k du fichier d'un mois est le k-ième enregistrement du fichier, et l'année\n"
           "est le nom de son dossier. Un fichier qui ne se lit pas, ou qui ne peut pas être daté,\n"
           "est nommé sur la sortie d'erreur avec la raison, et laissé de côté.\n"
           "\n"
           "État de sortie : 0 si la prévision est faite sur tous les fichiers de l'archive ; 1 si\n"
           "elle est faite mais que des fichiers ont été laissés de côté ; 2 si la ligne de\n"
           "commande est incorrecte ou si aucune prévision ne peut être faite (dossier absent,\n"
           "aucun jour lisible, jour absent de l'archive).\n"
           "\n"
           "Exemple :\n"
           "  previsions-cli import etmgeg_269.txt --out lelystad\n"
           "  previsions-cli prevision --archive lelystad --date 2025-06-24\n";
}

using TMethod = TForecastMethod;

void WriteForecast(std::ostream& out, const TDayArchive& days, const TAnalogueForecast& forecast,
                   const TForecastSource& source, std::string_view separator) {
    const TArchiveForecastReport report = ForecastReportOf(days, forecast, source, separator);
    out << report.Title << "\n";
    for (const std::string& line : report.Evening)
        out << line << "\n";
    for (const std::string* line :
         {&report.Direction, &report.Speed, &report.Sky, &report.TempMin, &report.TempMax, &report.Rain})
        out << *line << "\n";
    if (report.Analogues.empty())
        return;
    out << report.AnaloguesHeading << "\n";
    for (const TAnalogueReport& analogue : report.Analogues)
        out << "  " << analogue.Evening << "\n"
            << "    " << analogue.Next << "\n";
}

class TPrevisionCommand final : public TCliCommand {
public:
    std::string_view Name() const override { return "prevision"; }
    std::string_view Summary() const override {
        return "prévoit le lendemain sur toutes les années d'une archive (analogues, méthode statistique)";
    }
    std::string_view Help() const override {
        static const std::string help = HelpText();
        return help;
    }
    unsigned SharedOptions() const override { return TSharedOption::DecimalSeparator; }
    QList<QCommandLineOption> Options() const override { return {Archive, Date, Method}; }

    int Run(const TCliContext& context) const override {
        const QStringList positional = context.Parser.positionalArguments();
        if (!positional.isEmpty())
            return UsageError(context, "argument en trop " + Quoted(ToUtf8(positional.first())));
        if (!context.Parser.isSet(Archive))
            return UsageError(context, "l'option --archive DOSSIER est obligatoire");
        std::optional<TCalendarDate> date;
        if (context.Parser.isSet(Date)) {
            const std::string text = ToUtf8(context.Parser.value(Date));
            date = ParseDate(text);
            if (!date)
                return UsageError(context,
                                  "date " + Quoted(text) +
                                      " incorrecte pour --date : un jour AAAA-MM-JJ du calendrier est attendu");
        }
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
        return Forecast(context, folder, date, method);
    }

private:
    static int Fail(const TCliContext& context, const std::string& what) {
        context.Out.flush();
        context.Err << kCliProgramName << " prevision : " << what << "\n";
        context.Err.flush();
        return kCliUsageError;
    }

    static int Forecast(const TCliContext& context, const std::filesystem::path& folder,
                        const std::optional<TCalendarDate>& date, TMethod method) {
        TMonthArchive months;
        try {
            months = LoadMonthArchive({folder});
        } catch (const TProgramError& error) {
            return Fail(context, error.what());
        }
        TAnalogueArchive archive = AnalogueArchiveOf(months);
        int status = kCliSuccess;
        // The air pressure, which both methods read where the archive has
        // it; a complements.csv that cannot be read is named, and they do
        // without.
        try {
            archive.Days = WithComplements(archive.Days, ReadComplements(folder));
        } catch (const TProgramError& error) {
            context.Err << kCliProgramName << " prevision : " << error.what() << " (pression laissée de côté)\n";
            status = kCliActionFailed;
        }
        for (const TArchiveFailure& failure : months.Failures) {
            context.Err << kCliProgramName << " prevision : " << Quoted(failure.File.string())
                        << " laissé de côté : " << failure.Error << "\n";
            status = kCliActionFailed;
        }
        for (const TSkippedMonth& left : archive.Skipped) {
            context.Err << kCliProgramName << " prevision : " << Quoted(months.Months[left.MonthIndex].File.string())
                        << (left.Cause == TSkipCause::MoreRecordsThanDays ? " en partie" : "")
                        << " laissé de côté : " << SkipCauseText(left.Cause) << "\n";
            status = kCliActionFailed;
        }
        context.Err.flush();
        if (archive.Days.Size() == 0)
            return Fail(context, "aucun jour daté dans l'archive " + Quoted(folder.string()) +
                                     " (des dossiers AAAA de fichiers de mois sont attendus)");
        const std::int32_t evening = date ? archive.Days.IndexOf(*date) : archive.Days.Size() - 1;
        if (evening < 0)
            return Fail(context, "le " + DateText(*date) + " n'est pas dans l'archive " + Quoted(folder.string()));

        const TArchiveForecast made = ForecastOfArchive(folder, archive.Days, evening, method);
        const TAnalogueForecast& forecast = made.Forecast;
        const TForecastSource& source = made.Source;
        WriteForecast(context.Out, archive.Days, forecast, source, context.Shared.DecimalSeparator);
        context.Out.flush();
        if (!context.Out) {
            context.Err << kCliProgramName << " : erreur d'écriture sur la sortie standard\n";
            context.Err.flush();
            return kCliActionFailed;
        }
        return status;
    }

    const QCommandLineOption Archive{"archive", {}, "DOSSIER"};
    const QCommandLineOption Date{"date", {}, "AAAA-MM-JJ"};
    const QCommandLineOption Method{"method", {}, "MÉTHODE"};
};

} // namespace

const TCliCommand& PrevisionCommand() {
    static const TPrevisionCommand command;
    return command;
}
