/*
 * Turns the command line of the import into a list of paths and a set of options, hands them to
 * ImportStationRecords and translates the outcome into printed lines and an exit status. Run
 * checks the options one after another and stops at the first fault with a usage error; when all
 * pass, Import does the work and maps each kind of exception to its own message. RunCommand has
 * already dropped the command name and answered --help and --version before Run is called. One
 * constant object serves every call, so what belongs to a run is held in local variables.
 */
#include <charconv>
#include <csignal>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/Commands.h"
#include "data/Calendar.h"
#include "import/Import.h"
#include "import/Interruption.h"

namespace {

// Printed as it stands by RunCommand, which adds nothing, so the text has to end with its own
// newline. It is written by hand and nothing ties it to the code: a change to the options declared
// at the end of the class, or to the statuses Import returns, has to be repeated here. A doubled
// backslash before a newline prints one backslash, the shell's mark for a command that goes on to
// the next line.
constexpr std::string_view kHelpText =
    "Usage : previsions-cli import CHEMIN... --out DOSSIER [--station N] [--year AAAA | --years AAAA-AAAA] [--force]\n"
    "\n"
    "Fait des fichiers de mois (janvier.dbf … decembre.dbf) à partir du relevé\n"
    "journalier d'une station : un dossier par année, DOSSIER/AAAA/janvier.dbf …,\n"
    "que la fenêtre et previsions-cli lisent tels quels.\n"
    "\n"
    "Chaque CHEMIN est un fichier, un dossier (ses fichiers, sans ses sous-dossiers)\n"
    "ou un zip (lu sans être décompressé sur le disque), mêlés comme on veut. Le\n"
    "format de chaque fichier est reconnu à ses premiers octets (décompressés pour un\n"
    "fichier gzip, .gz, lu sans être décompressé sur le disque), non à son nom ; un\n"
    "fichier d'un dossier qui n'est d'aucun format n'est pas lu plus loin, et le\n"
    "résumé le nomme parmi les fichiers laissés de côté. Un fichier de station\n"
    "(sur le disque ou dans un zip) de plus de 256 Mo est refusé. Trois formats sont\n"
    "lus :\n"
    "\n"
    "- KNMI : le fichier journalier d'une station (etmgeg_NNN.txt, ou le zip\n"
    "  etmgeg_NNN.zip qui le tient), reconnu à sa ligne des colonnes\n"
    "  « # STN,YYYYMMDD,… ». Un seul par importation. Les colonnes nécessaires sont\n"
    "  DDVEC, FG, TG, TN, TX, RH, NG ; SQ et UG sont lues quand elles sont là. Une\n"
    "  ligne qui a un champ de plus que la ligne des colonnes, ce champ vide (la\n"
    "  virgule finale des fichiers d'environ 2014), est acceptée.\n"
    "- ECA&D (European Climate Assessment & Dataset) : les fichiers d'élément\n"
    "  XX_STAID000001.txt (séries « blended ») ou XX_SOUID000001.txt (une source),\n"
    "  un par élément, tels qu'ECA&D les donne ou dans ses zips. Un en-tête libre,\n"
    "  puis la ligne des colonnes « STAID, SOUID, DATE, XX, Q_XX » (ou, dans les\n"
    "  fichiers plus anciens, « SOUID, DATE, XX, Q_XX »), puis une ligne par jour :\n"
    "  la date, la valeur, son code de qualité (0 valide, 1 douteuse, 9 manquante ;\n"
    "  -9999 : valeur manquante). Seule une valeur de qualité 0 est prise ; une\n"
    "  valeur douteuse compte comme non mesurée (le résumé compte ces jours par\n"
    "  élément). Les éléments lus : DD direction du vent (degrés, 0 calme, 360 nord)\n"
    "  comme DDVEC, FG vent moyen (0,1 m/s), CC nébulosité (octas) comme NG, TG, TN,\n"
    "  TX températures moyenne, minimale, maximale (0,1 °C), RR précipitations\n"
    "  (0,1 mm) comme RH, SS ensoleillement (0,1 h) comme SQ, HU humidité relative\n"
    "  (%) comme UG. Nécessaires : DD, FG, CC, TG, TN, TX, RR. Une valeur valide hors\n"
    "  de ses limites (DD 0 à 360, CC 0 à 8, HU 0 à 100, TG, TN, TX de -90 à +60 °C,\n"
    "  FG de 0 à 100 m/s, RR de 0 à 2000 mm, SS de 0 à 24 h) compte comme non\n"
    "  mesurée. Le relevé de la station va sur les jours\n"
    "  que tous les fichiers des éléments nécessaires donnent. La station est la\n"
    "  colonne STAID, ou, dans les fichiers plus anciens, le « (STAID: N) » de\n"
    "  l'en-tête ou le numéro du nom du fichier ; son nom, le texte « series of\n"
    "  station … » de l'en-tête. PP (pression au niveau de la mer, 0,1 hPa) va dans\n"
    "  complements.csv quand il est là. Les fichiers d'autres éléments (FX, SD, QQ …),\n"
    "  les fichiers stations.txt, sources.txt, elements.txt d'ECA&D et tout autre\n"
    "  fichier d'un dossier ou d'un zip sont laissés de côté ; le résumé dit combien\n"
    "  de fichiers ont été lus et de quels éléments. Quand les fichiers\n"
    "  tiennent plusieurs stations, --station N choisit l'une d'elles (sans elle,\n"
    "  l'importation est refusée et le message nomme les stations trouvées). La\n"
    "  station d'un fichier est celle de son contenu, jamais celle de son nom ; d'un\n"
    "  zip de milliers de stations, seuls les en-têtes des autres sont décompressés.\n"
    "- Météo-France : la paire de fichiers quotidiens d'un département\n"
    "  (meteo.data.gouv.fr, « Données climatologiques de base quotidiennes »),\n"
    "  Q_DD_période_RR-T-Vent.csv.gz et Q_DD_période_autres-parametres.csv.gz,\n"
    "  compressés (gzip) ou non, reconnus à leur ligne des colonnes\n"
    "  « NUM_POSTE;NOM_USUEL;… » ; plusieurs périodes (1852-1949,\n"
    "  previous-1950-2023, latest-…) font un seul relevé. Un fichier de département\n"
    "  est lu au fil de l'eau, et seuls les jours de la station choisie\n"
    "  (--station NUM_POSTE, huit chiffres) sont gardés. Codes qualité 0, 1 et 9\n"
    "  pris ; 2 (douteuse) et un champ vide : non mesuré. Tmin, Tmax : TN, TX ;\n"
    "  direction : DXY (vent moyen sur 10 minutes le plus fort), DXY 0 ou FXY 0\n"
    "  calme ; force : FFM (vent moyen du jour), seuils de FG ; ciel : SIGMA\n"
    "  (fraction d'insolation), soleil à partir de 81 %, peu nuageux de 48 %,\n"
    "  nuageux de 15 %, très couvert en dessous ; pluie du jour J : le RR du jour\n"
    "  J-1 (de 06 h UTC le jour J-1 à 06 h UTC le jour J), si bien que le premier\n"
    "  jour du relevé n'a pas de pluie ; température moyenne : TM, sinon TNTXM ;\n"
    "  humidité UM et ensoleillement INST (minutes) facultatifs ; nébulosité\n"
    "  écrite -1 (ces fichiers n'en donnent pas) ; PMERM dans complements.csv.\n"
    "  station.txt dit ces conventions (lignes « convention = … »). Une station\n"
    "  sans vent (FFM, DXY) ou sans SIGMA, absente d'un des deux fichiers de la\n"
    "  paire, des périodes qui ne se rejoignent pas, un même jour deux fois avec\n"
    "  d'autres valeurs sont refusés.\n"
    "\n"
    "Les fichiers sont lus et vérifiés en entier avant toute écriture. L'importation\n"
    "est refusée, sans rien écrire, pour un fichier nommé seul qui n'est d'aucun des\n"
    "trois formats, un dossier ou un zip qui ne tient aucun fichier de station (le\n"
    "message dit ce qu'il tient), un zip ou un gzip abîmé, des fichiers de deux\n"
    "sources ensemble, deux fichiers du KNMI, deux fichiers d'un même élément d'une station\n"
    "(une série « blended » et une autre : le message nomme les deux), un élément\n"
    "nécessaire qui manque (le message nomme ceux qui manquent), une ligne des\n"
    "colonnes où manque une colonne nécessaire, une ligne qui n'a pas autant de\n"
    "champs que de colonnes, un champ qui n'est ni vide (KNMI) ni un nombre entier,\n"
    "un code de qualité inconnu, une date impossible ou qui ne vient pas après la\n"
    "précédente, ou un fichier qui tient deux stations ; le message nomme le fichier\n"
    "(« zip/fichier » dans un zip), la ligne et la faute.\n"
    "\n"
    "Un mois est écrit quand ses jours 1 à la fin du mois sont tous là avec toutes\n"
    "les valeurs nécessaires ; le dernier mois du relevé va jusqu'à son dernier jour\n"
    "(un mois en cours est un fichier de mois comme un autre). L'humidité et\n"
    "l'ensoleillement ne sont pas nécessaires : non mesurés (ou hors limites), ils\n"
    "sont écrits -1 (humidité) et -1.0 (ensoleillement), des valeurs qu'aucune mesure\n"
    "ne donne ; le résumé compte ces jours, et la prévision par analogues laisse\n"
    "l'humidité de côté pour eux. Les autres mois ne sont pas écrits : le résumé\n"
    "de l'importation les nomme, les mois à la suite pour une même raison ensemble\n"
    "(« janvier 1901 à décembre 1950 : pas de nébulosité (CC) »), sinon avec leurs\n"
    "premiers jours en défaut, et dit pourquoi le premier mois écrit n'est pas le\n"
    "premier du relevé. Un dossier\n"
    "d'année (quatre chiffres : 2025) n'est fait que s'il reçoit un fichier. Un jour\n"
    "calme (DDVEC ou DD 0) prend la direction du jour venté le plus proche avant lui\n"
    "dans le relevé, ou, s'il n'y en a aucun avant lui, du plus proche après lui.\n"
    "\n"
    "Mettre à jour une archive : un fichier de mois déjà là qui est, octet pour octet,\n"
    "ce que l'importation écrirait est laissé tel quel (« déjà à jour ») ; un fichier\n"
    "qui en est le début (un mois en cours lors de l'importation d'avant, maintenant\n"
    "plus long) est remplacé (« mis à jour ») ; tout autre fichier différent arrête\n"
    "l'importation sans rien écrire, sauf avec --force. Un dossier ou tout ce qui\n"
    "n'est pas un fichier ordinaire à la place d'un fichier de mois l'arrête toujours.\n"
    "\n"
    "Une température (TG, TN, TX) hors de -90 à +60 °C, un vent moyen (FG) au-delà de\n"
    "100 m/s, des précipitations (RH) au-delà de 2000 mm ou un ensoleillement (SQ)\n"
    "au-delà de 24 h ne sont pas des mesures : le mois est laissé de côté comme pour\n"
    "une valeur non mesurée (le résumé dit « hors limites »), sauf pour\n"
    "l'ensoleillement, écrit -1.0. Une ligne où TX est sous TN aussi.\n"
    "\n"
    "La pression de l'air (PG du KNMI, PP d'ECA&D, PMERM de Météo-France, de 800 à\n"
    "1100 hPa), que les\n"
    "fichiers de mois ne gardent pas, va dans DOSSIER/complements.csv : « date,pression »\n"
    "puis une ligne par jour des mois importés (« 2025-01-31,1013.2 », vide quand elle\n"
    "n'a pas été mesurée), à côté des jours des importations d'avant. Un\n"
    "complements.csv abîmé arrête l'importation sans rien écrire, le message\n"
    "nomme sa ligne en défaut, et le fichier reste tel quel ; avec --force, il est\n"
    "refait à partir du relevé, et le résumé dit combien de jours d'avant sont\n"
    "perdus.\n"
    "\n"
    "DOSSIER/station.txt dit de quelle station sont les mois (numéro, source, fichier,\n"
    "position quand la source la donne, premier et dernier jour, date de\n"
    "l'importation (celle de SOURCE_DATE_EPOCH, en secondes depuis 1970, quand\n"
    "la variable est donnée), conventions, mois laissés de côté et pourquoi, une\n"
    "ligne par suite de mois) ;\n"
    "chaque importation qui change l'archive le met à jour. Une importation d'une\n"
    "autre station que celle qu'il nomme (ou quand il ne se lit pas) est refusée\n"
    "sans rien écrire, sauf avec --force : l'archive devient alors celle de la\n"
    "nouvelle station seule, les fichiers de mois de l'autre que le relevé ne\n"
    "remplace pas sont supprimés avec la mise en place (le résumé dit combien), et\n"
    "ni sa période ni sa pression ne sont gardées.\n"
    "\n"
    "Chaque fichier est écrit à part dans un dossier caché .previsions-import-… de son\n"
    "dossier, vidé sur le disque et relu par le programme, puis, quand tous le sont,\n"
    "mis à sa place d'un coup : une importation interrompue ou en échec (disque plein,\n"
    "dossier en lecture seule) laisse chaque fichier de mois tel qu'il était ou\n"
    "complet. Ctrl-C (SIGINT), SIGTERM ou SIGHUP arrêtent l'importation, même pendant\n"
    "la lecture d'un long fichier, en supprimant ses fichiers en préparation ; ceux\n"
    "d'une importation tuée (SIGKILL, coupure de courant) sont supprimés par\n"
    "l'importation suivante dans la même archive. Deux importations dans une même\n"
    "archive passent l'une après l'autre. Un lien symbolique dans l'archive, là où\n"
    "l'importation écrirait ou supprimerait (un dossier d'année, un fichier de mois,\n"
    "station.txt, complements.csv), l'arrête sans rien écrire ; il n'est jamais\n"
    "suivi. station.txt et complements.csv doivent être des fichiers ordinaires\n"
    "(ni lien, ni FIFO, ni périphérique).\n"
    "\n"
    "Options :\n"
    "  --out DOSSIER        Dossier de l'archive, où faire les dossiers d'années\n"
    "                       (obligatoire ; fait s'il manque)\n"
    "  --station N          La station à importer quand les fichiers en tiennent\n"
    "                       plusieurs (ECA&D : le numéro STAID ; Météo-France :\n"
    "                       NUM_POSTE, huit chiffres)\n"
    "  --year AAAA          Seulement l'année AAAA\n"
    "  --years AAAA-AAAA    Seulement les années de la première à la seconde, incluses\n"
    "  --force              Remplace les fichiers de mois qui diffèrent de ce que\n"
    "                       l'importation écrirait ou qui ne se lisent pas, refait\n"
    "                       un complements.csv abîmé, et remplace l'archive d'une\n"
    "                       autre station\n"
    "  -h, --help           Affiche cette aide\n"
    "  --version            Affiche la version\n"
    "\n"
    "État de sortie : 0 si tous les mois du relevé (ou des années demandées) sont\n"
    "dans l'archive, écrits ou déjà à jour ; 1 si des mois incomplets ont été laissés\n"
    "de côté (les autres sont écrits et complets) ou s'il n'y avait aucun mois à\n"
    "écrire ; 2 si la ligne de commande est incorrecte, si un fichier est refusé, si\n"
    "l'archive est celle d'une autre station, si l'écriture échoue ou pour une erreur\n"
    "interne. Un signal (Ctrl-C) reçu avant la mise en place l'arrête : ses fichiers\n"
    "en préparation supprimés, le programme meurt du signal lui-même, comme toute\n"
    "commande interrompue, et le shell qui l'a lancée le voit (une boucle s'arrête ;\n"
    "son « $? » vaut 130 pour Ctrl-C). Reçu pendant la mise en place, le signal\n"
    "n'arrête pas l'importation, menée à son terme.\n"
    "\n"
    "Exemples :\n"
    "  previsions-cli import etmgeg_269.zip --out lelystad --year 2025\n"
    "  cd lelystad/2025 && previsions\n"
    "  previsions-cli import ECA_blend_dd.zip ECA_blend_fg.zip ECA_blend_cc.zip \\\n"
    "      ECA_blend_tg.zip ECA_blend_tn.zip ECA_blend_tx.zip ECA_blend_rr.zip \\\n"
    "      --station NNN --out ma-station\n"
    "  previsions-cli import telechargement-ecad/ --out ma-station\n"
    "  previsions-cli import Q_75_latest-2023-2024_RR-T-Vent.csv.gz \\\n"
    "      Q_75_latest-2023-2024_autres-parametres.csv.gz --station 75114001 --out paris\n";

// The only state is the set of option descriptions, constant after construction. This lets Run be
// const and the same object be shared by the list of commands and the code that runs it.
class TImportCommand final : public TCliCommand {
public:
    // CommandNamed compares this with the first argument exactly, so "Import" would fall through
    // to the replay. CommandSpelling also puts it after the program's name in usage errors, as
    // "previsions-cli import".
    std::string_view Name() const override { return "import"; }
    // GeneralHelp sets this beside the name on one line: "import" has 6 characters, is padded to
    // 12, and the summary starts after the padding. GeneralHelp adds the newline, so the text must
    // not hold one.
    std::string_view Summary() const override {
        return "fait les fichiers de mois du relevé journalier d'une station (KNMI, ECA&D, Météo-France)";
    }
    std::string_view Help() const override { return kHelpText; }
    // With no bit set, RunCommand gives the parser neither --seed nor --decimal-separator, so
    // either one on an import is refused as an unknown option.
    unsigned SharedOptions() const override { return 0; }
    // An option has to be in this list to be known to the parser. Run asks about these same
    // objects, and asking about one left out here would make Qt warn on standard error.
    QList<QCommandLineOption> Options() const override { return {Out, Station, Year, Years, Force}; }

    // The order of the checks decides which fault is told when there are several. Nothing is read
    // or written until all have passed, since the paths are only used by Import at the end.
    int Run(const TCliContext& context) const override {
        // What is left once options and their values are taken out. The word "import" is not among
        // them, because RunCommand starts the parser's list after it.
        const QStringList files = context.Parser.positionalArguments();
        if (files.isEmpty())
            return UsageError(context, "aucun fichier, dossier ou zip de station à importer");
        // An option given as --out "" is set but names no folder, so it is refused with the same
        // message as a missing one.
        if (!context.Parser.isSet(Out) || context.Parser.value(Out).isEmpty())
            return UsageError(context, "l'option --out DOSSIER est obligatoire");
        // Both options fill the same pair of years. Refusing them together also ensures that the
        // pair is still empty when --years is read below.
        if (context.Parser.isSet(Year) && context.Parser.isSet(Years))
            return UsageError(context, "--year et --years ne vont pas ensemble");

        TImportOptions options;
        options.Force = context.Parser.isSet(Force);
        // Without the option the station stays unset, and the choice is left to
        // ImportStationRecords. When the option is repeated, Qt's value() gives the last one.
        if (context.Parser.isSet(Station)) {
            const std::string text = ToUtf8(context.Parser.value(Station));
            std::int32_t number = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
            // Three conditions, each for its own case: AllDigits refuses a sign, which from_chars
            // would take ("-5"); the error code refuses a number too large for 32 bits, such as
            // 2147483648; the end pointer makes sure the whole text was used. An eight-digit
            // number such as 75114001 fits.
            if (!AllDigits(text) || error != std::errc() || end != text.data() + text.size())
                return UsageError(context,
                                  "station " + Quoted(text) + " incorrecte pour --station : un numéro est attendu");
            // Only the number is kept, so leading zeros disappear: "000001" and "1" ask for the
            // same station.
            options.Station = number;
        }
        if (context.Parser.isSet(Year)) {
            const std::string text = ToUtf8(context.Parser.value(Year));
            options.FirstYear = ParseYear(text);
            if (!options.FirstYear)
                return UsageError(context, "année " + Quoted(text) + " incorrecte pour --year : AAAA est attendu");
            // A single year is a range whose two ends are equal: --year 2025 gives 2025 to 2025,
            // and the import needs no separate case for it.
            options.LastYear = options.FirstYear;
        }
        if (context.Parser.isSet(Years)) {
            const std::string text = ToUtf8(context.Parser.value(Years));
            // The first dash is the divider. For "1990-2000" it is at position 4, so the two parts
            // are "1990" and "2000"; a second dash would stay in the text given to ParseYear for
            // the last year.
            const std::size_t dash = text.find('-');
            if (dash != std::string::npos) {
                options.FirstYear = ParseYear(std::string_view(text).substr(0, dash));
                // With a dash at the very end, dash + 1 equals the length of the text, which
                // substr accepts: the part is empty rather than out of range.
                options.LastYear = ParseYear(std::string_view(text).substr(dash + 1));
            }
            // Without a dash neither year was assigned, so a lone "1990" ends here too, with the
            // same message as an unreadable year. The two values are compared only once both are
            // known to exist. Equal years pass; "2000-1990" does not.
            if (!options.FirstYear || !options.LastYear || *options.FirstYear > *options.LastYear)
                return UsageError(context, "années " + Quoted(text) +
                                               " incorrectes pour --years : AAAA-AAAA est attendu, la première "
                                               "au plus la seconde");
        }
        // The importer works on UTF-8 strings, not Qt's, and gets the paths in the order of the
        // command line.
        std::vector<std::string> paths;
        for (const QString& file : files)
            paths.push_back(ToUtf8(file));
        return Import(paths, ToUtf8(context.Parser.value(Out)), options, context);
    }

private:
    // The options are taken by value because the cancel flag is added to them here, after Run has
    // filled in the rest. The method ends in one of three ways: a return from the try block once
    // the import has finished, a death by signal, or the common return at the bottom for the other
    // failures.
    static int Import(const std::vector<std::string>& paths, const std::string& outFolder, TImportOptions options,
                      const TCliContext& context) {
        std::ostream& err = context.Err;
        // Starts the lines written to the error stream, in the same form as a usage error but
        // without its pointer to --help: here the command line was right and something else
        // failed.
        const std::string prefix = std::string(kCliProgramName) + " import : ";
        // Ctrl-C, a closed terminal or a kill end the import at its next
        // step, with its staging removed, rather than the program at once.
        const TInterruptSignals interrupts;
        // The importer looks at this flag to know that it must stop. The object that owns it is
        // declared before the try block, so it lasts through the whole import and can still be
        // asked for its signal in the handlers.
        options.Cancel = interrupts.Flag();
        try {
            // A normal return means that the import ran to its end, though months may have been
            // left out. Refusals and failures come as exceptions, sorted by the handlers below.
            const TImportSummary summary = ImportStationRecords(paths, outFolder, options);
            for (const std::string& line : ImportSummaryLines(summary))
                context.Out << line << '\n';
            // Output may wait in a buffer, so a full disk or a closed pipe may only show once it
            // is flushed. Testing the stream before this would miss such failures.
            context.Out.flush();
            if (!context.Out) {
                err << prefix << "erreur d'écriture sur la sortie standard\n";
                err.flush();
                // The import itself has finished and only its report was lost, hence 1 and not the
                // 2 that the handlers lead to.
                return kCliActionFailed;
            }
            // A signal was recorded, yet the import returned instead of throwing Cancelled. The
            // user is told why Ctrl-C did not stop it, and the status still depends on the summary
            // alone.
            if (interrupts.Signal() != 0)
                err << prefix << interrupts.SignalName()
                    << " reçu pendant la mise en place des fichiers : l'importation a été menée à son terme\n";
            // An incomplete summary gives 1 although nothing was thrown, so a script can tell an
            // archive with months left out from a full one.
            return summary.Complete() ? kCliSuccess : kCliActionFailed;
        } catch (const TStationFileError& error) {
            // The error's own text is the whole message. Like the other handlers that do not
            // return, this one goes on to the flush and the status 2 at the end.
            err << prefix << error.what() << '\n';
        } catch (const std::bad_alloc&) {
            // Has to stand before the handler for std::exception, from which bad_alloc derives;
            // otherwise a lack of memory would be announced as an internal error.
            err << prefix << "mémoire insuffisante : rien n'a été écrit ni remplacé\n";
        } catch (const TImportError& error) {
            // Both conditions are needed: the message and the way of ending below rest on a real
            // signal number. A cancellation with no signal recorded is reported like any other
            // import error.
            if (error.Kind() == TImportError::TKind::Cancelled && interrupts.Signal() != 0) {
                err << prefix << "interrompue par " << interrupts.SignalName()
                    << " : aucun fichier de mois n'a été écrit ni remplacé, les fichiers en préparation sont "
                       "supprimés\n";
                // Both streams are flushed now because a process killed by a signal does not run
                // the usual clean-up at exit, and text still in a buffer would be lost.
                err.flush();
                context.Out.flush();
                // Its staging is removed: the program now dies by the signal,
                // so that a calling shell (a loop) stops as it would for any
                // command given Ctrl-C.
                interrupts.DieBySignal();
                // Reached only if the process outlives the call above. It gives the number a shell
                // shows for a command killed by that signal: 128 + 2 = 130 for SIGINT, 128 + 15 =
                // 143 for SIGTERM.
                return 128 + interrupts.Signal();
            }
            // The line is left open here so that a hint about --force can follow on it. An error
            // has one kind, so at most one of the three hints is added before the newline.
            err << prefix << error.what();
            if (error.Kind() == TImportError::TKind::Existing)
                err << " (--force pour les remplacer)";
            if (error.Kind() == TImportError::TKind::OtherStation)
                err << " (--force pour importer quand même)";
            // The hint says what --force does in this case, since here it rebuilds a file from the
            // station record instead of simply replacing one that differs.
            if (error.Kind() == TImportError::TKind::Damaged)
                err << " (--force le refait à partir du relevé)";
            err << '\n';
            // Files are put in place one after another, so a write failure can come when some are
            // already there. The extra lines tell the user which state the archive is in.
            if (error.Kind() == TImportError::TKind::Write) {
                if (error.InPlace().empty()) {
                    err << prefix << "aucun fichier de mois n'a été écrit ni remplacé\n";
                } else {
                    // The sentence is written out twice because the French noun and verb both
                    // change with the number: "1 fichier de mois était", "2 fichiers de mois
                    // étaient".
                    err << prefix << error.InPlace().size()
                        << (error.InPlace().size() == 1 ? " fichier de mois était déjà en place :\n"
                                                        : " fichiers de mois étaient déjà en place :\n");
                    // One path per line, indented and without the prefix, so that the list reads
                    // as part of the sentence before it.
                    for (const std::string& path : error.InPlace())
                        err << "  " << path << '\n';
                }
            }
        } catch (const TProgramError& error) {
            // Kept apart from the last handler so that a TProgramError is shown with its own text
            // and not under the words "erreur interne".
            err << prefix << error.what() << " : rien n'a été écrit ni remplacé\n";
        } catch (const std::exception& error) {
            // A fault of the program itself, not of the data: 2 as any other,
            // since 1 tells of months left out.
            err << prefix << "erreur interne : " << error.what() << " ; rien n'a été écrit ni remplacé\n";
        }
        // Shared by the handlers that did not return themselves, so a new one only has to write
        // its message to get the flush and the status.
        err.flush();
        // The same value as for a wrong command line: for this command, 2 covers every refusal or
        // failure that stopped the import, while 1 is kept for an import that ran to its end.
        return kCliUsageError;
    }

    // The third argument, the value's name, is what makes an option take a value. ParserFailure
    // relies on it too: with "--out" as the last argument it reports a missing value. The
    // descriptions are left empty because the help comes from kHelpText, not from Qt.
    const QCommandLineOption Out{"out", {}, "DOSSIER"};
    const QCommandLineOption Station{"station", {}, "N"};
    const QCommandLineOption Year{"year", {}, "AAAA"};
    const QCommandLineOption Years{"years", {}, "AAAA-AAAA"};
    // No value name, so this is a plain switch and the argument after it is read on its own, for
    // example as a path to import.
    const QCommandLineOption Force{"force"};
};

} // namespace

const TCliCommand& ImportCommand() {
    // Built at the first call and kept until the program ends, so the address that Commands()
    // stores in its table stays valid. It also keeps the Qt option objects from being built before
    // main starts.
    static const TImportCommand command;
    return command;
}
