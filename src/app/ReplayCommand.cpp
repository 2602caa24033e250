#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/Commands.h"
#include "data/Calendar.h"
#include "data/Errors.h"
#include "forecast/RandomSource.h"
#include "view/FormActions.h"

namespace {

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
    "actions suivantes sont jouées. État de sortie : 0 si toutes les actions réussissent,\n"
    "1 si l'une d'elles échoue, 2 si la ligne de commande est incorrecte (aucune action\n"
    "n'est alors jouée).\n"
    "\n"
    "Exemple :\n"
    "  previsions-cli --dir samples month=mars direction=nord load next forecast\n";

enum class TActionKind { Choose, Load, Next, Forecast };

struct TAction {
    TActionKind Kind;
    const TMenuChoice* Choice = nullptr; // the menu, for a choice
    std::int32_t Value = 0;              // the number chosen in it
};

// Names and codes are compared with accents removed and case folded, so that
// "FÉVRIER", "fevrier" and "février" all name February: users type them with
// whatever their keyboard makes easy.
QString Folded(std::string_view text) {
    const QString decomposed = FromUtf8(text).normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            bare += c;
    return bare.toCaseFolded();
}

// A menu's choice, by its number or by a word that names it: the item's
// caption, or its code in the month files, or the month's file name.
std::variant<TAction, std::string> ParseChoice(const TMenuChoice& choice, std::string_view argument,
                                               std::string_view value) {
    if (AllDigits(value)) {
        std::int32_t number = 0;
        const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (status == std::errc{} && end == value.data() + value.size() && number >= 1 && number <= choice.Count)
            return TAction{TActionKind::Choose, &choice, number};
        return "valeur hors de 1.." + std::to_string(choice.Count) + " dans " + Quoted(argument);
    }
    const QString folded = Folded(value);
    for (std::int32_t number = 1; number <= choice.Count; ++number)
        if (folded == Folded(choice.Caption(number)) || folded == Folded(choice.FileName(number)))
            return TAction{TActionKind::Choose, &choice, number};
    return "valeur inconnue dans " + Quoted(argument);
}

std::variant<TAction, std::string> ParseAction(std::string_view argument) {
    if (argument == "load")
        return TAction{TActionKind::Load};
    if (argument == "next")
        return TAction{TActionKind::Next};
    if (argument == "forecast")
        return TAction{TActionKind::Forecast};
    const auto equals = argument.find('=');
    if (equals != std::string_view::npos)
        for (const TMenuChoice& choice : MenuChoices())
            if (argument.substr(0, equals) == choice.ActionName)
                return ParseChoice(choice, argument, argument.substr(equals + 1));
    return "action inconnue " + Quoted(argument);
}

// The text boxes of the window, as lines on a stream: nothing is ever
// cleared from a stream.
class TStreamLines final : public TTextLines {
public:
    explicit TStreamLines(std::ostream& out) : Out(out) {}
    void Add(std::string_view line) override { Out << line << '\n'; }
    void Clear() override {}

private:
    std::ostream& Out;
};

class TReplay {
public:
    TReplay(std::string directory, const TSharedOptions& shared, std::ostream& out)
        : Directory(std::move(directory)), DecimalSeparator(shared.DecimalSeparator), Lines(out) {
        if (shared.Seed)
            Random = std::make_unique<TSeededRandomSource>(*shared.Seed);
        else
            Random = std::make_unique<TClockRandomSource>();
    }

    void Run(const TAction& action) {
        switch (action.Kind) {
        case TActionKind::Choose:
            ChooseMenuItem(State, *action.Choice, action.Value);
            break;
        case TActionKind::Load:
            PressLoad(State, Directory);
            break;
        case TActionKind::Next:
            PressNext(State, DecimalSeparator, Lines);
            break;
        case TActionKind::Forecast: {
            // The chart is drawn on a canvas that keeps nothing, so that a
            // forecast whose chart fails fails here too, writing no line.
            TNullCanvas canvas;
            PressForecast(State, canvas, *Random, DecimalSeparator, Lines);
            break;
        }
        }
    }

private:
    std::string Directory; // empty: the working directory
    std::string DecimalSeparator;
    TStreamLines Lines;
    std::unique_ptr<TRandomSource> Random;
    TProgramState State;
};

class TReplayCommand final : public TCliCommand {
public:
    std::string_view Name() const override { return {}; }
    std::string_view Summary() const override { return "rejoue les actions de la fenêtre"; }
    std::string_view Help() const override { return kHelpText; }
    unsigned SharedOptions() const override { return TSharedOption::Seed | TSharedOption::DecimalSeparator; }
    QList<QCommandLineOption> Options() const override { return {Dir}; }

    int Run(const TCliContext& context) const override {
        // Every action is checked before the first one runs: a typing slip at
        // the end of a long replay must not leave half of it done.
        std::vector<TAction> actions;
        for (const QString& argument : context.Parser.positionalArguments()) {
            auto action = ParseAction(ToUtf8(argument));
            if (const auto* fault = std::get_if<std::string>(&action))
                return UsageError(context, *fault);
            actions.push_back(std::get<TAction>(action));
        }
        if (actions.empty())
            return UsageError(context, "aucune action à jouer");
        // A repeated option counts with its last value, as with most tools.
        return Replay(actions, context.Parser.isSet(Dir) ? ToUtf8(context.Parser.value(Dir)) : std::string(), context);
    }

private:
    static int Replay(const std::vector<TAction>& actions, std::string directory, const TCliContext& context) {
        std::ostream& out = context.Out;
        std::ostream& err = context.Err;
        TReplay replay(std::move(directory), context.Shared, out);
        int status = kCliSuccess;
        for (const TAction& action : actions) {
            try {
                replay.Run(action);
            } catch (const TProgramError& error) {
                // What the window's error box says; the window's event loop
                // goes on after the box, and so does the replay.
                out.flush();
                err << ErrorBoxText(error.what()) << '\n';
                err.flush();
                status = kCliActionFailed;
            }
            // Flushed at every action, so that a script reading both streams
            // sees the lines and the errors in the order of the actions.
            out.flush();
        }
        // A script must not take a full disk or a closed pipe for a replay
        // that wrote everything.
        if (!out) {
            err << kCliProgramName << " : erreur d'écriture sur la sortie standard\n";
            err.flush();
            status = kCliActionFailed;
        }
        return status;
    }

    const QCommandLineOption Dir{"dir", {}, "DOSSIER"};
};

} // namespace

const TCliCommand& ReplayCommand() {
    static const TReplayCommand command;
    return command;
}
