#include <csignal>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/Commands.h"
#include "data/Calendar.h"
#include "import/Import.h"
#include "import/Interruption.h"

namespace {

constexpr std::string_view kHelpText =
    "Usage : previsions-cli import FICHIER --out DOSSIER [--year AAAA | --years AAAA-AAAA] [--force]\n"
    "\n"
    "Fait des fichiers de mois (janvier.dbf … decembre.dbf) à partir du fichier\n"
    "journalier d'une station du KNMI (etmgeg_NNN.txt) : un dossier par année,\n"
    "DOSSIER/AAAA/janvier.dbf …, que la fenêtre et previsions-cli lisent tels quels.\n"
    "\n"
    "Le fichier est lu et vérifié en entier avant toute écriture. Il est refusé, sans\n"
    "rien écrire, s'il n'a pas de ligne des colonnes « # STN,YYYYMMDD,… », s'il y\n"
    "manque une des colonnes YYYYMMDD, DDVEC, FG, TG, TN, TX, SQ, RH, NG, UG, si une\n"
    "ligne n'a pas autant de champs que de colonnes, si un champ n'est ni vide ni un\n"
    "nombre entier, si une date est impossible ou ne vient pas après la précédente, ou\n"
    "s'il tient deux stations ; le message nomme le fichier, la ligne et la faute.\n"
    "\n"
    "Un mois est écrit quand ses jours 1 à la fin du mois sont tous là avec toutes ces\n"
    "valeurs ; le dernier mois du fichier va jusqu'à son dernier jour (un mois en cours\n"
    "est un fichier de mois comme un autre). Les autres mois ne sont pas écrits : le\n"
    "résumé de l'importation les nomme avec leurs premiers jours en défaut. Un dossier\n"
    "d'année (quatre chiffres : 2025) n'est fait que s'il reçoit un fichier. Un jour\n"
    "calme (DDVEC 0) prend la direction du jour venté le plus proche avant lui dans le\n"
    "fichier, ou, s'il n'y en a aucun avant lui, du plus proche après lui.\n"
    "\n"
    "Mettre à jour une archive : un fichier de mois déjà là qui est, octet pour octet,\n"
    "ce que l'importation écrirait est laissé tel quel (« déjà à jour ») ; un fichier\n"
    "qui en est le début (un mois en cours lors de l'importation d'avant, maintenant\n"
    "plus long) est remplacé (« mis à jour ») ; tout autre fichier différent arrête\n"
    "l'importation sans rien écrire, sauf avec --force. Un dossier ou tout ce qui\n"
    "n'est pas un fichier ordinaire à la place d'un fichier de mois l'arrête toujours.\n"
    "\n"
    "DOSSIER/station.txt dit de quelle station sont les mois (numéro, source, fichier,\n"
    "premier et dernier jour, date de l'importation, mois laissés de côté et pourquoi) ;\n"
    "chaque importation le met à jour. Une importation d'une autre station que celle\n"
    "qu'il nomme est refusée sans rien écrire, sauf avec --force.\n"
    "\n"
    "Chaque fichier est écrit à part dans un dossier caché .previsions-import-… de son\n"
    "dossier, vidé sur le disque et relu par le programme, puis, quand tous le sont,\n"
    "mis à sa place d'un coup : une importation interrompue ou en échec (disque plein,\n"
    "dossier en lecture seule) laisse chaque fichier de mois tel qu'il était ou\n"
    "complet. Ctrl-C (SIGINT), SIGTERM ou SIGHUP arrêtent l'importation en supprimant\n"
    "ses fichiers en préparation ; ceux d'une importation tuée (SIGKILL, coupure de\n"
    "courant) sont supprimés par l'importation suivante dans la même archive. Deux\n"
    "importations dans une même archive passent l'une après l'autre.\n"
    "\n"
    "Options :\n"
    "  --out DOSSIER        Dossier de l'archive, où faire les dossiers d'années\n"
    "                       (obligatoire ; fait s'il manque)\n"
    "  --year AAAA          Seulement l'année AAAA\n"
    "  --years AAAA-AAAA    Seulement les années de la première à la seconde, incluses\n"
    "  --force              Remplace les fichiers de mois qui diffèrent de ce que\n"
    "                       l'importation écrirait, et importe dans l'archive d'une\n"
    "                       autre station\n"
    "  -h, --help           Affiche cette aide\n"
    "  --version            Affiche la version\n"
    "\n"
    "État de sortie : 0 si tous les mois du fichier (ou des années demandées) sont\n"
    "dans l'archive, écrits ou déjà à jour ; 1 si des mois incomplets ont été laissés\n"
    "de côté (les autres sont écrits et complets) ou s'il n'y avait aucun mois à\n"
    "écrire ; 2 si la ligne de commande est incorrecte, si le fichier est refusé, si\n"
    "l'archive est celle d'une autre station ou si l'écriture échoue ; 128 + le numéro\n"
    "du signal (130 pour Ctrl-C) si un signal l'a arrêtée avant la mise en place.\n"
    "\n"
    "Exemple :\n"
    "  previsions-cli import etmgeg_269.txt --out lelystad --year 2025\n"
    "  cd lelystad/2025 && previsions\n";

class TImportCommand final : public TCliCommand {
public:
    std::string_view Name() const override { return "import"; }
    std::string_view Summary() const override {
        return "fait les fichiers de mois d'un fichier journalier de station du KNMI";
    }
    std::string_view Help() const override { return kHelpText; }
    unsigned SharedOptions() const override { return 0; }
    QList<QCommandLineOption> Options() const override { return {Out, Year, Years, Force}; }

    int Run(const TCliContext& context) const override {
        const QStringList files = context.Parser.positionalArguments();
        if (files.isEmpty())
            return UsageError(context, "aucun fichier de station à importer");
        if (files.size() > 1)
            return UsageError(context, "un seul fichier de station est attendu, " + std::to_string(files.size()) +
                                           " sont donnés");
        if (!context.Parser.isSet(Out) || context.Parser.value(Out).isEmpty())
            return UsageError(context, "l'option --out DOSSIER est obligatoire");
        if (context.Parser.isSet(Year) && context.Parser.isSet(Years))
            return UsageError(context, "--year et --years ne vont pas ensemble");

        TImportOptions options;
        options.Force = context.Parser.isSet(Force);
        if (context.Parser.isSet(Year)) {
            const std::string text = ToUtf8(context.Parser.value(Year));
            options.FirstYear = ParseYear(text);
            if (!options.FirstYear)
                return UsageError(context, "année " + Quoted(text) + " incorrecte pour --year : AAAA est attendu");
            options.LastYear = options.FirstYear;
        }
        if (context.Parser.isSet(Years)) {
            const std::string text = ToUtf8(context.Parser.value(Years));
            const std::size_t dash = text.find('-');
            if (dash != std::string::npos) {
                options.FirstYear = ParseYear(std::string_view(text).substr(0, dash));
                options.LastYear = ParseYear(std::string_view(text).substr(dash + 1));
            }
            if (!options.FirstYear || !options.LastYear || *options.FirstYear > *options.LastYear)
                return UsageError(context, "années " + Quoted(text) +
                                               " incorrectes pour --years : AAAA-AAAA est attendu, la première "
                                               "au plus la seconde");
        }
        return Import(ToUtf8(files.front()), ToUtf8(context.Parser.value(Out)), options, context);
    }

private:
    static int Import(const std::string& file, const std::string& outFolder, TImportOptions options,
                      const TCliContext& context) {
        std::ostream& err = context.Err;
        const std::string prefix = std::string(kCliProgramName) + " import : ";
        // Ctrl-C, a closed terminal or a kill end the import at its next
        // step, with its staging removed, rather than the program at once.
        const TInterruptSignals interrupts;
        options.Cancel = interrupts.Flag();
        try {
            const TImportSummary summary = ImportStationRecords({file}, outFolder, options);
            for (const std::string& line : ImportSummaryLines(summary))
                context.Out << line << '\n';
            context.Out.flush();
            if (!context.Out) {
                err << prefix << "erreur d'écriture sur la sortie standard\n";
                err.flush();
                return kCliActionFailed;
            }
            if (interrupts.Signal() != 0)
                err << prefix << SignalName(interrupts.Signal())
                    << " reçu pendant la mise en place des fichiers : l'importation a été menée à son terme\n";
            return summary.Complete() ? kCliSuccess : kCliActionFailed;
        } catch (const TStationFileError& error) {
            err << prefix << error.what() << '\n';
        } catch (const TImportError& error) {
            if (error.Kind() == TImportError::TKind::Cancelled && interrupts.Signal() != 0) {
                err << prefix << "interrompue par " << SignalName(interrupts.Signal())
                    << " : aucun fichier de mois n'a été écrit ni remplacé, les fichiers en préparation sont "
                       "supprimés\n";
                err.flush();
                return 128 + interrupts.Signal();
            }
            err << prefix << error.what();
            if (error.Kind() == TImportError::TKind::Existing)
                err << " (--force pour les remplacer)";
            if (error.Kind() == TImportError::TKind::OtherStation)
                err << " (--force pour importer quand même)";
            err << '\n';
            if (error.Kind() == TImportError::TKind::Write) {
                if (error.InPlace().empty()) {
                    err << prefix << "aucun fichier de mois n'a été écrit ni remplacé\n";
                } else {
                    err << prefix << error.InPlace().size()
                        << (error.InPlace().size() == 1 ? " fichier de mois était déjà en place :\n"
                                                        : " fichiers de mois étaient déjà en place :\n");
                    for (const std::string& path : error.InPlace())
                        err << "  " << path << '\n';
                }
            }
        }
        err.flush();
        return kCliUsageError;
    }

    static std::string_view SignalName(int signal) {
        switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "SIGHUP";
        }
    }

    const QCommandLineOption Out{"out", {}, "DOSSIER"};
    const QCommandLineOption Year{"year", {}, "AAAA"};
    const QCommandLineOption Years{"years", {}, "AAAA-AAAA"};
    const QCommandLineOption Force{"force"};
};

} // namespace

const TCliCommand& ImportCommand() {
    static const TImportCommand command;
    return command;
}
