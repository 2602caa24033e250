/*
 * Runs the `update` command of previsions-cli: it checks the one folder argument, has
 * UpdateFromProvider request and import the days, and turns the result or the exception into text
 * and an exit status. The summary goes to context.Out, faults and notices to context.Err. A
 * TInterruptSignals object covers the whole update: its flag cancels the work, and a cancelled run
 * ends by the signal itself. UpdateCommand() gives the one shared instance, which keeps no state
 * between runs beyond its option.
 */
#include <csignal>
#include <ostream>
#include <string>
#include <string_view>

#include "app/Commands.h"
#include "archive/ProviderUpdate.h"
#include "import/Interruption.h"

namespace {

// Adjacent literals join into one string with static storage, so Help() can hand out a view
// without a copy. The limits and exit statuses told here are plain text tied to nothing: a change
// to what Run returns has to be made here too.
constexpr std::string_view kHelpText =
    "Usage : previsions-cli update DOSSIER [--force]\n"
    "\n"
    "Met à jour le relevé d'une archive (faite par previsions-cli import) auprès de\n"
    "la source que nomme DOSSIER/station.txt : les jours du premier jour du dernier\n"
    "mois de l'archive (pour qu'un mois en cours s'allonge) jusqu'à hier (heure\n"
    "locale) sont demandés, puis importés par la même importation que\n"
    "previsions-cli import : un mois est écrit depuis son premier jour, un mois qui a\n"
    "grandi est remplacé (« mis à jour »), un mois déjà à jour est laissé tel quel,\n"
    "station.txt et complements.csv suivent, rien n'est jamais à moitié écrit. Le\n"
    "résumé est celui de l'importation, avec les jours reçus ; un trou entre le\n"
    "dernier jour de l'archive et le premier jour reçu n'est pas une faute : les mois\n"
    "que la réponse tient sont importés et le résumé nomme le trou.\n"
    "\n"
    "Sources :\n"
    "- KNMI (source = KNMI) : le service de données journalières du KNMI, demandé\n"
    "  par POST https://www.daggegevens.knmi.nl/klimatologie/daggegevens avec\n"
    "  start et end (AAAAMMJJ), stns (la station),\n"
    "  vars=DDVEC:FG:TG:TN:TX:SQ:RH:NG:UG:PG (les colonnes que l'importation lit)\n"
    "  et fmt=json. La réponse est un tableau JSON d'un objet par jour, dans les\n"
    "  unités des fichiers journaliers (etmgeg_NNN.txt), null pour une valeur non\n"
    "  mesurée. La variable d'environnement PREVISIONS_KNMI_URL, quand elle est\n"
    "  donnée, remplace cette adresse entière (un miroir, ou un serveur d'essai en\n"
    "  http://127.0.0.1:PORT/…).\n"
    "- ECA&D : pas de service de données journalières. La commande le dit, avec où\n"
    "  télécharger de nouveau les fichiers de la station, et ne touche pas l'archive.\n"
    "- Météo-France : pas encore de mise à jour. La commande le dit, avec où\n"
    "  télécharger la paire « latest » du département (meteo.data.gouv.fr), et ne\n"
    "  touche pas l'archive.\n"
    "\n"
    "Réseau : HTTPS vérifié par les certificats du système (paquet ca-certificates),\n"
    "les variables de serveur mandataire (http_proxy, https_proxy, no_proxy …)\n"
    "suivies, 15 s au plus pour se connecter ; la demande est abandonnée quand aucun\n"
    "octet n'est venu depuis 60 s (PREVISIONS_HTTP_STALL_SECONDS, de 1 à 3600,\n"
    "change ce délai). Aucune demande n'est faite quand l'archive va déjà jusqu'à\n"
    "hier.\n"
    "\n"
    "La réponse est reçue et vérifiée en entier avant que rien ne soit écrit. Chaque\n"
    "faute arrête la mise à jour avec un message qui la nomme, l'archive laissée\n"
    "octet pour octet telle qu'elle était : pas de réseau ou un nom qui ne se résout\n"
    "pas, une connexion impossible, une erreur HTTP (4xx, 5xx), une réponse qui est\n"
    "une page HTML, vide, tronquée ou qui n'est pas le JSON attendu (un jour sans une\n"
    "des colonnes DDVEC, FG, TG, TN, TX, SQ, RH, NG, UG, une valeur qui n'est ni un\n"
    "entier ni null, une date impossible ou qui ne vient pas après la précédente),\n"
    "les jours d'une autre station, des jours hors de la période demandée, une valeur\n"
    "hors des limites de l'importation (DDVEC 0 à 360, FG 0 ou plus, SQ et RH -1 ou\n"
    "plus, NG 0 à 9, UG 0 à 100, PG 8000 à 11000), un service qui ne répond plus,\n"
    "une interruption. Ctrl-C (SIGINT), SIGTERM ou SIGHUP arrêtent la demande dans\n"
    "la seconde, ou l'importation à son étape suivante, comme pour previsions-cli\n"
    "import.\n"
    "\n"
    "Options :\n"
    "  --force              Remplace les fichiers de mois qui diffèrent de ce que la\n"
    "                       réponse donne (des valeurs corrigées depuis par la\n"
    "                       source), au lieu de refuser la mise à jour\n"
    "  -h, --help           Affiche cette aide\n"
    "  --version            Affiche la version\n"
    "\n"
    "État de sortie : 0 si des jours ont été reçus et importés (des mois laissés de\n"
    "côté sont dits dans le résumé et ne le changent pas) ; 1 s'il n'y a rien de\n"
    "nouveau (l'archive va jusqu'à hier, le service n'a aucun jour plus récent, ou\n"
    "aucun mois ne peut être écrit) ou si la source n'a pas de service, l'archive\n"
    "n'étant pas touchée ; 2 pour une ligne de commande incorrecte ou une faute.\n"
    "Un signal (Ctrl-C) qui arrête la demande ou l'importation fait mourir le\n"
    "programme du signal lui-même, l'archive n'étant pas touchée, comme toute\n"
    "commande interrompue : une boucle du shell qui l'appelle s'arrête aussi (son\n"
    "« $? » vaut 130 pour Ctrl-C).\n"
    "\n"
    "Exemples :\n"
    "  previsions-cli update lelystad\n"
    "  PREVISIONS_KNMI_URL=http://127.0.0.1:8080/klimatologie/daggegevens \\\n"
    "      previsions-cli update lelystad\n";

class TUpdateCommand final : public TCliCommand {
public:
    std::string_view Name() const override { return "update"; }
    std::string_view Summary() const override {
        return "met à jour le relevé d'une archive auprès de sa source (service du KNMI)";
    }
    std::string_view Help() const override { return kHelpText; }
    unsigned SharedOptions() const override { return 0; }
    QList<QCommandLineOption> Options() const override { return {Force}; }

    // The arguments are checked before signals are caught or a request is made, so a wrong command
    // line has no effect but its message. After that each path ends in one of three ways: a status
    // from the result, a status for a fault, or death by the signal.
    int Run(const TCliContext& context) const override {
        const QStringList folders = context.Parser.positionalArguments();
        if (folders.isEmpty())
            return UsageError(context, "aucun dossier d'archive à mettre à jour");
        if (folders.size() > 1)
            return UsageError(context, "un seul dossier d'archive à la fois");
        // An argument can be present and yet empty: `update "$DIR"` with DIR unset gives one empty
        // positional argument, which passes both checks above.
        const std::string archive = ToUtf8(folders.front());
        if (archive.empty())
            return UsageError(context, "le dossier d'archive est vide");

        std::ostream& err = context.Err;
        const std::string prefix = std::string(kCliProgramName) + " update : ";
        // Ctrl-C, a closed terminal or a kill end the request within a
        // second, or the import at its next step, rather than the program
        // at once with the import's staging left behind.
        const TInterruptSignals interrupts;
        // Declared after interrupts, so destroyed before it: the flag given to Cancel stays valid
        // for as long as the options are used.
        TUpdateOptions options;
        options.Force = context.Parser.isSet(Force);
        options.Cancel = interrupts.Flag();
        // Shared by the two handlers below, since a signal can stop either the request or the
        // import. Both streams are flushed before DieBySignal because a process killed by a signal
        // does not flush its buffers, and the message would be lost.
        const auto interrupted = [&] {
            err << prefix << "interrompue par " << interrupts.SignalName() << " : l'archive n'a pas été touchée\n";
            err.flush();
            context.Out.flush();
            // Nothing is left to clean up: the program dies by the signal,
            // so that a calling shell (a loop) stops as for any command.
            interrupts.DieBySignal();
            // Reached only if DieBySignal returns. It gives the status a shell reports for such a
            // death: SIGINT is 2, so 128 + 2 = 130.
            return 128 + interrupts.Signal();
        };
        try {
            // The summary is printed only once the update has returned: when it raises, no line of
            // it reaches the standard output.
            const TUpdateResult result = UpdateFromProvider(archive, options);
            for (const std::string& line : result.Lines)
                context.Out << line << '\n';
            // Flushed before the test, as a buffered write to a full disk or a closed pipe may
            // fail only when the buffer is emptied. The failure then decides the status, even
            // after a successful import.
            context.Out.flush();
            if (!context.Out) {
                err << prefix << "erreur d'écriture sur la sortie standard\n";
                err.flush();
                return kCliActionFailed;
            }
            // The signal came too late to cancel anything: the import finished, so the run says so
            // and keeps its success status instead of dying by the signal.
            if (interrupts.Signal() != 0 && result.Outcome == TUpdateOutcome::Imported)
                err << prefix << interrupts.SignalName()
                    << " reçu pendant la mise en place des fichiers : l'importation a été menée à son terme\n";
            err.flush();
            // An update with nothing to import is an outcome, not an exception: it has printed its
            // lines above and differs from success by its status alone.
            return result.Outcome == TUpdateOutcome::Imported ? kCliSuccess : kCliActionFailed;
        } catch (const TUpdateError& error) {
            // The signal number is tested as well because interrupted() names the signal and dies
            // by it. A cancellation without one is reported like any other fault.
            if (error.Kind() == TUpdateError::TKind::Cancelled && interrupts.Signal() != 0)
                return interrupted();
            err << prefix << error.what() << '\n';
        } catch (const TStationFileError& error) {
            err << prefix << error.what() << " : l'archive n'a pas été touchée\n";
        } catch (const TImportError& error) {
            // Same rule as for the request, for a signal that arrives once the import has begun.
            if (error.Kind() == TImportError::TKind::Cancelled && interrupts.Signal() != 0)
                return interrupted();
            err << prefix << error.what();
            // Only this kind is solved by --force, so the hint is not added to the other messages.
            // The line is ended afterwards, which is why what() is printed without its newline.
            if (error.Kind() == TImportError::TKind::Existing)
                err << " (--force pour les remplacer)";
            err << '\n';
            // A write can fail after some months were put in place. Their paths are listed because
            // the archive has then changed in part, and the user must know where.
            if (error.Kind() == TImportError::TKind::Write && !error.InPlace().empty()) {
                err << prefix << error.InPlace().size()
                    << (error.InPlace().size() == 1 ? " fichier de mois était déjà en place :\n"
                                                    : " fichiers de mois étaient déjà en place :\n");
                for (const std::string& path : error.InPlace())
                    err << "  " << path << '\n';
            }
        }
        // Faults that did not return above end here, with the same status as a wrong command line.
        // kCliActionFailed is thus left to runs that imported nothing without a fault, or whose
        // summary could not be written.
        err.flush();
        return kCliUsageError;
    }

private:
    // The same object is declared to the parser by Options() and looked up by Run, so the option's
    // name is written once.
    const QCommandLineOption Force{"force"};
};

} // namespace

// The instance is built at the first call, not at program start, and lives until exit, so the
// reference can be kept.
const TCliCommand& UpdateCommand() {
    static const TUpdateCommand command;
    return command;
}
