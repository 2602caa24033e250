/*
 * Replays a list of window actions given as arguments, in two separate phases. ParseCommandLine
 * turns the arguments into a variant: a request for information, complete settings, or a usage
 * error; RunCli acts on whichever it holds. Replay then runs the actions in order through one
 * TReplay, whose program state and random source carry over from action to action. A TProgramError
 * fails only its own action and is reported on the error stream, while any other standard
 * exception ends the replay in RunCli.
 */
#include "app/CliReplay.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <variant>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include "data/CodeTables.h"
#include "data/Errors.h"
#include "data/MonthFileLoader.h"
#include "forecast/RandomSource.h"
#include "forecast/RunForecast.h"
#include "ui/RecordViewer.h"
#include "ui/SystemLocale.h"
#include "ui/TemperatureChart.h"

#ifndef PREVISIONS_VERSION
#error "PREVISIONS_VERSION must be defined by the build"
#endif

namespace {

// Serves as prefix of the messages, in the version line, and as the first item the option parser
// expects.
constexpr std::string_view kProgramName = "previsions-cli";

// Written out as it stands, without formatting. The largest seed is typed by hand here, whereas
// the error message computes it from the 64-bit type; the two must agree.
constexpr std::string_view kHelpText =
    "Usage : previsions-cli [--dir DOSSIER] [--seed N] [--decimal-separator C] ACTION...\n"
    "\n"
    "Rejoue dans l'ordre les actions faites dans la fenêtre « Prévisions météorologiques\n"
    "automatiques », sur un état qui part de zéro comme au lancement de la fenêtre, et\n"
    "écrit sur la sortie standard les lignes que la fenêtre afficherait.\n"
    "\n"
    "Actions :\n"
    "  month=M       Mois actuel : 1 à 12, le nom du mois ou du fichier\n"
    "                (mars, février, fevrier, AOUT, aout.dbf)\n"
    "  direction=D   Direction du vent hier : 1 à 8, le nom (nord, sud-ouest)\n"
    "                ou le code du fichier (nn, so)\n"
    "  sky=S         Etat du ciel hier : 1 à 4 ou le code du fichier (so, pn, co, tc)\n"
    "  speed=V       Vitesse du vent hier : 1 à 4 ou le code du fichier (fa, mo, af, tf)\n"
    "  load          « contact base de donnée » : lit le fichier du mois dans DOSSIER\n"
    "  next          « visualisation données pour la prévision » : les lignes de\n"
    "                l'enregistrement suivant et des choix d'hier\n"
    "  forecast      « Prévision du jour » : les six lignes de la prévision\n"
    "Les noms et les codes s'écrivent avec ou sans accents, en majuscules ou en\n"
    "minuscules ; les libellés des menus de la fenêtre sont aussi acceptés.\n"
    "\n"
    "Options :\n"
    "  --dir DOSSIER            Dossier des fichiers du mois (par défaut : le dossier courant)\n"
    "  --seed N                 Tirage reproductible de la vitesse du vent, N de 0 à\n"
    "                           18446744073709551615 (par défaut : tiré de l'horloge)\n"
    "  --decimal-separator C    Séparateur décimal (par défaut : celui des réglages régionaux)\n"
    "  -h, --help               Affiche cette aide\n"
    "  --version                Affiche la version\n"
    "\n"
    "Une action qui échoue écrit le message de la fenêtre sur la sortie d'erreur, et les\n"
    "actions suivantes sont jouées. Etat de sortie : 0 si toutes les actions réussissent,\n"
    "1 si l'une d'elles échoue, 2 si la ligne de commande est incorrecte (aucune action\n"
    "n'est alors jouée).\n"
    "\n"
    "Exemple :\n"
    "  previsions-cli --dir samples month=mars direction=nord load next forecast\n";

// ---- Command line ----

enum class TActionKind { SetMonth, SetDirection, SetSky, SetSpeed, Load, Next, Forecast };

// For a menu choice the value has already been checked against 1..Count when the action is built,
// so the replay stores it without another test. The other kinds leave it at 0.
struct TAction {
    TActionKind Kind;
    std::int32_t Value = 0; // the number chosen, for the four menu choices
};

// An absent seed or separator stays empty here and gets its default in TReplay. Settings returned
// by ParseCommandLine hold at least one action.
struct TReplaySettings {
    std::string Directory; // empty: the working directory
    std::optional<std::uint64_t> Seed;
    std::optional<std::string> DecimalSeparator;
    std::vector<TAction> Actions;
};

// Requests that are answered with a text; no action is run for them.
enum class TInformation { Help, Version };

// What the command line asks for: information, a replay, or nothing at all
// because it is wrong (then the text is the one-line message naming the fault).
struct TUsageError {
    std::string Message;
};
using TCommand = std::variant<TInformation, TReplaySettings, TUsageError>;

// Adds the program's name and the pointer to the help around the fault. There is no line end:
// RunCli writes it.
TUsageError Usage(std::string_view what) {
    return TUsageError{std::string(kProgramName) + " : " + std::string(what) + " (voir previsions-cli --help)"};
}

std::string Quoted(std::string_view text) {
    return "« " + std::string(text) + " »";
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// Names and codes are compared with accents removed and case folded, so that
// "FÉVRIER", "fevrier" and "février" all name February: users type them with
// whatever their keyboard makes easy.
QString Folded(const QString& text) {
    // Form D splits an accented letter into the bare letter and a combining mark: "É" becomes "E"
    // plus an acute accent. Without this step there would be no separate mark for the loop to
    // drop.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            bare += c;
    // Folding case comes last, so "AOÛT" has become "AOUT" by then and leaves as "aout".
    return bare.toCaseFolded();
}

QString FoldedUtf8(std::string_view text) {
    // The length is passed explicitly because a string_view need not end with a null character.
    return Folded(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// One menu of the window: the numbers 1..Count, and the words that name them.
struct TChoiceMenu {
    // The words are folded once, when the menu is built, so a lookup has to fold only what the
    // user typed.
    std::string_view ActionName;
    TActionKind Kind;
    std::int32_t Count;
    std::vector<std::pair<QString, std::int32_t>> Words; // folded
};

// Works for a table whose rows have a file code and a menu caption. The number is the row's
// position plus one, so the order of the rows decides what each number means.
template <class Table> TChoiceMenu CodeMenu(std::string_view actionName, TActionKind kind) {
    TChoiceMenu menu{actionName, kind, static_cast<std::int32_t>(Table::Rows.size()), {}};
    for (std::int32_t number = 1; number <= menu.Count; ++number) {
        const auto& row = Table::Rows[static_cast<std::size_t>(number - 1)];
        // Both spellings lead to the same number, so it does no harm if they fold to the same
        // word.
        menu.Words.emplace_back(FoldedUtf8(row.FileCode), number);
        menu.Words.emplace_back(FoldedUtf8(row.MenuCaption), number);
    }
    return menu;
}

// Separate from CodeMenu because a month's row has a file name in place of a file code.
TChoiceMenu MonthMenu() {
    TChoiceMenu menu{"month", TActionKind::SetMonth, static_cast<std::int32_t>(TMonthNames::Rows.size()), {}};
    for (std::int32_t number = 1; number <= menu.Count; ++number) {
        const auto& row = TMonthNames::Rows[static_cast<std::size_t>(number - 1)];
        menu.Words.emplace_back(FoldedUtf8(row.MenuCaption), number);
        menu.Words.emplace_back(FoldedUtf8(row.FileName), number);
    }
    return menu;
}

// Built on first use and then shared. The reference stays valid, so callers can keep pointing into
// the menus while they parse.
const std::vector<TChoiceMenu>& ChoiceMenus() {
    static const std::vector<TChoiceMenu> menus{
        MonthMenu(),
        CodeMenu<TWindDirection>("direction", TActionKind::SetDirection),
        CodeMenu<TSkyState>("sky", TActionKind::SetSky),
        CodeMenu<TWindSpeed>("speed", TActionKind::SetSpeed),
    };
    return menus;
}

// Stricter than a number parser: an empty text, "+3" and " 3" are all refused.
bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A value made of digits is treated as a number and nothing else, so a bad one is reported as out
// of range, not as an unknown word. With 12 rows, "month=03" gives 3 and "month=13" is refused.
std::variant<TAction, TUsageError> ParseChoice(const TChoiceMenu& menu, std::string_view argument,
                                               std::string_view value) {
    if (AllDigits(value)) {
        std::int32_t number = 0;
        const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), number);
        // A number too large for 32 bits fails with a range error, and 0 fails the lower bound;
        // both get the same message as any other value outside the menu.
        if (status == std::errc{} && end == value.data() + value.size() && number >= 1 && number <= menu.Count)
            return TAction{menu.Kind, number};
        return Usage("valeur hors de 1.." + std::to_string(menu.Count) + " dans " + Quoted(argument));
    }
    // The search stays within one menu because words repeat between them: "so" is a code for the
    // direction and for the sky.
    const QString folded = FoldedUtf8(value);
    for (const auto& [word, number] : menu.Words)
        if (word == folded)
            return TAction{menu.Kind, number};
    return Usage("valeur inconnue dans " + Quoted(argument));
}

// Action names are compared exactly, so "Load" is unknown, unlike the values after the equals
// sign, which are folded.
std::variant<TAction, TUsageError> ParseAction(std::string_view argument) {
    if (argument == "load")
        return TAction{TActionKind::Load};
    if (argument == "next")
        return TAction{TActionKind::Next};
    if (argument == "forecast")
        return TAction{TActionKind::Forecast};
    // Only the first equals sign separates; any later one belongs to the value. An argument
    // without one can no longer be a known action and falls through to the error.
    const auto equals = argument.find('=');
    if (equals != std::string_view::npos)
        for (const auto& menu : ChoiceMenus())
            if (argument.substr(0, equals) == menu.ActionName)
                return ParseChoice(menu, argument, argument.substr(equals + 1));
    return Usage("action inconnue " + Quoted(argument));
}

// Leading zeros are accepted, so "007" is seed 7. A sign, a space, a decimal point or a number
// beyond 64 bits gives no seed, which the caller reports.
std::optional<std::uint64_t> ParseSeed(std::string_view text) {
    std::uint64_t seed = 0;
    if (!AllDigits(text))
        return std::nullopt;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (status != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return seed;
}

// Rebuilds what the user typed from the bare name the parser reports: "x" becomes "-x" and "foo"
// becomes "--foo".
std::string OptionSpelling(const QString& name) {
    return (name.size() == 1 ? "-" : "--") + Utf8(name);
}

TUsageError ParserFailure(const QCommandLineParser& parser, const QStringList& arguments,
                          const QStringList& valueOptions) {
    // The parser gives only a failure, so the cause is searched for here, an unknown option before
    // the rest.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return Usage("option inconnue " + Quoted(OptionSpelling(unknown.first())));
    // An option that takes a value takes the next argument, whatever it is;
    // so a value is missing only after the last argument.
    const QString last = arguments.last();
    // The names come from ParseCommandLine, which must list there each option it declares with a
    // value; one left out would get the general message at the end.
    for (const QString& name : valueOptions)
        if (last == "--" + name)
            return Usage("valeur manquante après l'option " + Quoted(Utf8(last)));
    for (const QString& argument : arguments.mid(1))
        if (argument.startsWith("--help=") || argument.startsWith("--version="))
            return Usage("l'option " + Quoted(Utf8(argument.section('=', 0, 0))) + " ne prend pas de valeur");
    return Usage("ligne de commande incorrecte : " + Utf8(parser.errorText()));
}

// Touches neither the program state nor the streams. The order matters: syntax first, then help
// and version, then option values, then actions, and the first fault found is the one returned.
TCommand ParseCommandLine(const std::vector<std::string>& arguments) {
    // The parser skips its first item as the program's name, so without this the first real
    // argument would be lost.
    QStringList list{QString::fromUtf8(kProgramName.data(), static_cast<qsizetype>(kProgramName.size()))};
    for (const auto& argument : arguments)
        list << QString::fromStdString(argument);

    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version("version");
    const QCommandLineOption dir("dir", {}, "DOSSIER");
    const QCommandLineOption seed("seed", {}, "N");
    const QCommandLineOption separator("decimal-separator", {}, "C");
    QCommandLineParser parser;
    parser.addOptions({help, version, dir, seed, separator});
    if (!parser.parse(list))
        return ParserFailure(parser, list, {"dir", "seed", "decimal-separator"});

    // Asked before the actions are looked at, otherwise "--help" on its own would be refused for
    // having no action.
    if (parser.isSet(help))
        return TInformation::Help;
    if (parser.isSet(version))
        return TInformation::Version;

    TReplaySettings settings;
    // A repeated option counts with its last value, as with most tools.
    if (parser.isSet(dir))
        settings.Directory = Utf8(parser.value(dir));
    if (parser.isSet(seed)) {
        const std::string text = Utf8(parser.value(seed));
        settings.Seed = ParseSeed(text);
        // Text was given but is no valid seed, so this is an error; falling back to the clock
        // would make the replay unreproducible without a word.
        if (!settings.Seed)
            return Usage("graine " + Quoted(text) + " incorrecte pour --seed : un entier de 0 à " +
                         std::to_string(std::numeric_limits<std::uint64_t>::max()) + " est attendu");
    }
    if (parser.isSet(separator)) {
        const QString text = parser.value(separator);
        // The length is taken in code points, so one character outside the basic plane is accepted
        // although QString stores it in two units.
        if (text.toUcs4().size() != 1)
            return Usage("séparateur " + Quoted(Utf8(text)) +
                         " incorrect pour --decimal-separator : un seul caractère est attendu");
        settings.DecimalSeparator = Utf8(text);
    }

    // Every action is checked before the first one runs: a typing slip at
    // the end of a long replay must not leave half of it done.
    for (const QString& argument : parser.positionalArguments()) {
        auto action = ParseAction(Utf8(argument));
        // The first bad action discards the whole command line, including the good actions already
        // collected.
        if (auto* error = std::get_if<TUsageError>(&action))
            return *error;
        settings.Actions.push_back(std::get<TAction>(action));
    }
    if (settings.Actions.empty())
        return Usage("aucune action à jouer");
    return settings;
}

// ---- Replay ----

// The forecast button draws the chart before it writes the report, and the
// chart is where a minimum temperature beyond the 64-bit range fails. The
// replay draws it on this canvas, which keeps nothing, so that such a forecast
// fails here with the window's message and writes no report line.
class TDiscardingCanvas final : public TCanvas {
public:
    void SetPenColour(TRgb) override {}
    void SetBrushColour(TRgb) override {}
    void Rectangle(int, int, int, int) override {}
    void TextOut(int, int, std::string_view) override {}
};

// Holds what lasts across the actions. A choice only changes the state; loading, record lines and
// forecasts then work on that same state, so the order of the actions matters.
class TReplay {
public:
    TReplay(const TReplaySettings& settings, std::ostream& out)
        : Settings(settings), Out(out),
          DecimalSeparator(settings.DecimalSeparator ? *settings.DecimalSeparator : SystemDecimalSeparator()) {
        // The source is made once for the whole replay. Making a new one for each forecast would
        // restart the seeded sequence, and repeated forecasts would draw the same values.
        if (settings.Seed)
            Random = std::make_unique<TSeededRandomSource>(*settings.Seed);
        else
            Random = std::make_unique<TClockRandomSource>();
    }

    // Lets errors out to the caller, which decides whether to go on. Lines are written only after
    // the call that produces them has returned, so a failing call writes none.
    void Run(const TAction& action) {
        switch (action.Kind) {
        case TActionKind::SetMonth:
            State.CurrentMonth = action.Value;
            break;
        case TActionKind::SetDirection:
            State.YesterdayDirection = action.Value;
            break;
        case TActionKind::SetSky:
            State.YesterdaySky = action.Value;
            break;
        case TActionKind::SetSpeed:
            State.YesterdaySpeed = action.Value;
            break;
        case TActionKind::Load:
            // Receives the state in which an earlier month action left its number, so that action
            // has to come first to have an effect on the load.
            LoadMonthFile(State, Settings.Directory);
            break;
        case TActionKind::Next: {
            const TRecordLines lines = FormatNextRecord(State, DecimalSeparator);
            // The record line may be absent; the line of yesterday's choices is written in either
            // case.
            if (lines.Record)
                Out << *lines.Record << '\n';
            Out << lines.Choices << '\n';
            break;
        }
        case TActionKind::Forecast: {
            TDiscardingCanvas canvas;
            // Must stay before RunForecast: if the chart throws, no report has been started and
            // nothing has been drawn from the random source.
            DrawTemperatureChart(State, canvas);
            const TForecastReport report = RunForecast(State, *Random, DecimalSeparator);
            for (const auto& line : report.Lines)
                Out << line << '\n';
            break;
        }
        }
    }

private:
    // The settings and the stream are borrowed and must outlive this object; Replay's parameters
    // do.
    const TReplaySettings& Settings;
    std::ostream& Out;
    std::string DecimalSeparator;
    // Held through the base class because the kind of source is known only when the settings are
    // read.
    std::unique_ptr<TRandomSource> Random;
    TProgramState State;
};

// The status can only go from success to failure: one failed action makes the whole replay return
// 1 even if the later ones succeed.
int Replay(const TReplaySettings& settings, std::ostream& out, std::ostream& err) {
    TReplay replay(settings, out);
    int status = kCliSuccess;
    for (const auto& action : settings.Actions) {
        // The try is inside the loop so that a data error costs one action. Only TProgramError is
        // caught; other exceptions leave the loop and the replay.
        try {
            replay.Run(action);
        } catch (const TProgramError& error) {
            // What the window's error box says; the window's event loop goes
            // on after the box, and so does the replay.
            out.flush();
            err << ErrorBoxText(error.what()) << '\n';
            err.flush();
            status = kCliActionFailed;
        }
        // Flushed at every action, so that a script reading both streams sees
        // the lines and the errors in the order of the actions.
        out.flush();
    }
    // A script must not take a full disk or a closed pipe for a replay that
    // wrote everything.
    if (!out) {
        err << kProgramName << " : erreur d'écriture sur la sortie standard\n";
        err.flush();
        status = kCliActionFailed;
    }
    return status;
}

} // namespace

int RunCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const TCommand command = ParseCommandLine(arguments);
    // A usage error is written before any TReplay exists, so status 2 means that no action was
    // run.
    if (const auto* usage = std::get_if<TUsageError>(&command)) {
        err << usage->Message << '\n';
        err.flush();
        return kCliUsageError;
    }
    if (const auto* information = std::get_if<TInformation>(&command)) {
        if (*information == TInformation::Help)
            out << kHelpText;
        else
            out << kProgramName << ' ' << PREVISIONS_VERSION << '\n';
        // Both texts share this flush, and neither needs the replay's settings.
        out.flush();
        return kCliSuccess;
    }
    try {
        // The remaining case of the variant, as the two tests above have returned for the others.
        // Data errors have been turned into a status inside Replay, so what arrives in the handler
        // is of another kind.
        return Replay(std::get<TReplaySettings>(command), out, err);
    } catch (const std::exception& fault) {
        // Not an error of the data but of the program itself: the replay
        // cannot be trusted to go on.
        out.flush();
        err << kProgramName << " : erreur interne : " << fault.what() << '\n';
        err.flush();
        return kCliActionFailed;
    }
}
