#include "app/Cli.h"
#include "data/Calendar.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <limits>
#include <ostream>
#include <span>
#include <variant>

#include <QStringList>

#include "app/Commands.h"
#include "app/SystemLocale.h"

#ifndef PREVISIONS_VERSION
#error "PREVISIONS_VERSION must be defined by the build"
#endif

namespace {

// Every command, the replay first: it is the one without a name.
std::span<const TCliCommand* const> Commands() {
    static const std::array<const TCliCommand*, 5> commands{
        &ReplayCommand(), &ImportCommand(), &UpdateCommand(), &PrevisionCommand(), &BilanCommand(),
    };
    return commands;
}

// An unmatched first word is not dropped: the replay receives it as its own first argument. The
// comparison is exact, case included.
const TCliCommand& CommandNamed(const std::vector<std::string>& arguments) {
    if (!arguments.empty())
        for (const TCliCommand* command : Commands())
            if (!command->Name().empty() && arguments.front() == command->Name())
                return *command;
    return ReplayCommand();
}

std::string CommandSpelling(const TCliCommand& command) {
    std::string spelling(kCliProgramName);
    if (!command.Name().empty())
        spelling += ' ' + std::string(command.Name());
    return spelling;
}

// The replay's help is the program's own; the commands follow it.
std::string GeneralHelp() {
    std::string help(ReplayCommand().Help());
    std::string list;
    for (const TCliCommand* command : Commands()) {
        if (command->Name().empty())
            continue;
        std::string name(command->Name());
        // Pads the name to 12 bytes so that the summaries line up, but keeps at least two spaces
        // after a longer one: 6 letters are padded to 12, 11 letters to 13.
        name.resize(std::max<std::size_t>(name.size() + 2, 12), ' ');
        list += "  " + name + std::string(command->Summary()) + '\n';
    }
    if (!list.empty())
        help +=
            "\nCommandes (le premier argument) :\n" + list + "L'aide d'une commande : previsions-cli COMMANDE --help\n";
    return help;
}

std::optional<std::uint64_t> ParseSeed(std::string_view text) {
    std::uint64_t seed = 0;
    if (!AllDigits(text))
        return std::nullopt;
    // Conversion must use the whole text and fit 64 bits: 18446744073709551615 is accepted, one
    // more is out of range and gives no seed.
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (status != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return seed;
}

std::string OptionSpelling(const QString& name) {
    return (name.size() == 1 ? "-" : "--") + ToUtf8(name);
}

// Why the parser refused the command line, in the program's words.
std::string ParserFailure(const QCommandLineParser& parser, const QStringList& arguments,
                          const QList<QCommandLineOption>& options) {
    // Called only after parse() has failed. The tests go from the most precise message to the
    // parser's own text, which is the last resort.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return "option inconnue " + Quoted(OptionSpelling(unknown.first()));
    // An option that takes a value takes the next argument, whatever it is;
    // so a value is missing only after the last argument.
    const QString last = arguments.last();
    // Options that take no value have an empty value name and are passed over. The list is the one
    // given to the parser, so a command's own options are covered too.
    for (const QCommandLineOption& option : options)
        if (!option.valueName().isEmpty())
            for (const QString& name : option.names())
                if (last == "--" + name)
                    return "valeur manquante après l'option " + Quoted(ToUtf8(last));
    // The first item is the command's spelling, not something the user typed as an option, hence
    // mid(1).
    for (const QString& argument : arguments.mid(1))
        if (argument.startsWith("--help=") || argument.startsWith("--version="))
            return "l'option " + Quoted(ToUtf8(argument.section('=', 0, 0))) + " ne prend pas de valeur";
    return "ligne de commande incorrecte : " + ToUtf8(parser.errorText());
}

// The shared options the command takes, checked; or what is wrong with them.
// Only the options the command takes are asked for: the parser warns on
// standard error about any option it was not given.
std::variant<TSharedOptions, std::string> ReadSharedOptions(const QCommandLineParser& parser, unsigned taken,
                                                            const QCommandLineOption& seed,
                                                            const QCommandLineOption& separator) {
    // Both fields are settled here: the seed stays empty when it was not given, while the
    // separator falls back to the system's.
    TSharedOptions shared;
    // A repeated option counts with its last value, as with most tools.
    if ((taken & TSharedOption::Seed) && parser.isSet(seed)) {
        const std::string text = ToUtf8(parser.value(seed));
        shared.Seed = ParseSeed(text);
        if (!shared.Seed)
            return "graine " + Quoted(text) + " incorrecte pour --seed : un entier de 0 à " +
                   std::to_string(std::numeric_limits<std::uint64_t>::max()) + " est attendu";
    }
    if ((taken & TSharedOption::DecimalSeparator) && parser.isSet(separator)) {
        const QString text = parser.value(separator);
        // Counts code points, not UTF-16 units, so a character stored as a surrogate pair still
        // counts as one. An empty text or ",," is refused.
        if (text.toUcs4().size() != 1)
            return "séparateur " + Quoted(ToUtf8(text)) +
                   " incorrect pour --decimal-separator : un seul caractère est attendu";
        shared.DecimalSeparator = ToUtf8(text);
    } else {
        shared.DecimalSeparator = SystemDecimalSeparator();
    }
    return shared;
}

int RunCommand(const TCliCommand& command, const std::vector<std::string>& arguments, std::ostream& out,
               std::ostream& err) {
    // The parser takes the first item for the program's name and does not parse it. A named
    // command is already spelled there, so its arguments start at index 1; the replay has no name
    // to skip and starts at 0.
    QStringList list{FromUtf8(CommandSpelling(command))};
    for (std::size_t i = command.Name().empty() ? 0 : 1; i < arguments.size(); ++i)
        list << FromUtf8(arguments[i]);

    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version("version");
    const QCommandLineOption seed("seed", {}, "N");
    const QCommandLineOption separator("decimal-separator", {}, "C");
    QList<QCommandLineOption> options{help, version};
    if (command.SharedOptions() & TSharedOption::Seed)
        options << seed;
    if (command.SharedOptions() & TSharedOption::DecimalSeparator)
        options << separator;
    options << command.Options();

    QCommandLineParser parser;
    parser.addOptions(options);
    // parse() only returns false, where process() would print its own message and end the program;
    // the text and the exit status stay under this function's control.
    if (!parser.parse(list))
        return UsageError(command, err, ParserFailure(parser, list, options));
    // Help is answered before the shared options are checked, so a bad seed beside --help does not
    // prevent it. It also wins over --version.
    if (parser.isSet(help)) {
        out << (command.Name().empty() ? GeneralHelp() : std::string(command.Help()));
        out.flush();
        return kCliSuccess;
    }
    if (parser.isSet(version)) {
        out << kCliProgramName << ' ' << PREVISIONS_VERSION << '\n';
        out.flush();
        return kCliSuccess;
    }
    const auto shared = ReadSharedOptions(parser, command.SharedOptions(), seed, separator);
    if (const auto* fault = std::get_if<std::string>(&shared))
        return UsageError(command, err, *fault);
    // The context holds references to locals of this function and is valid only until Run returns.
    return command.Run(TCliContext{command, parser, std::get<TSharedOptions>(shared), out, err});
}

} // namespace

// Returns the status as well as writing the line, so that a caller can report and leave in one
// statement. The command's spelling appears twice, to name the culprit and to point at its help.
int UsageError(const TCliCommand& command, std::ostream& err, std::string_view what) {
    const std::string spelling = CommandSpelling(command);
    err << spelling << " : " << what << " (voir " << spelling << " --help)\n";
    err.flush();
    return kCliUsageError;
}

int UsageError(const TCliContext& context, std::string_view what) {
    return UsageError(context.Command, context.Err, what);
}

std::string Quoted(std::string_view text) {
    return "« " + std::string(text) + " »";
}

int RunCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    try {
        return RunCommand(CommandNamed(arguments), arguments, out, err);
    } catch (const std::exception& fault) {
        // Not an error of the data but of the program itself: what it was
        // doing cannot be trusted to go on.
        out.flush();
        err << kCliProgramName << " : erreur interne : " << fault.what() << '\n';
        err.flush();
        return kCliUsageError; // 1 means some of the work was done, the rest failed
    }
}
