#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

#include "qt/QtText.h"

// Exit statuses of previsions-cli.
inline constexpr int kCliSuccess = 0;      // everything asked for was done
inline constexpr int kCliActionFailed = 1; // something failed; the rest was still done
inline constexpr int kCliUsageError = 2;   // the command line is wrong, or a command could not start

inline constexpr std::string_view kCliProgramName = "previsions-cli";

// The options that several commands take, checked once for all of them.
struct TSharedOption {
    static constexpr unsigned Seed = 1u << 0;             // --seed N
    static constexpr unsigned DecimalSeparator = 1u << 1; // --decimal-separator C
};

struct TSharedOptions {
    std::optional<std::uint64_t> Seed;
    std::string DecimalSeparator; // UTF-8: the one given, else the user's
};

class TCliCommand;

// What a command runs with: its command line, parsed, without the command's
// name; the shared options; the two streams.
struct TCliContext {
    const TCliCommand& Command;
    const QCommandLineParser& Parser;
    const TSharedOptions& Shared;
    std::ostream& Out;
    std::ostream& Err;
};

// One command of previsions-cli, named by the first argument. The replay of
// the window's actions has no name: it is what runs when the first argument
// names no command.
class TCliCommand {
public:
    virtual ~TCliCommand() = default;

    virtual std::string_view Name() const = 0;
    // One line for the list of commands in the general help.
    virtual std::string_view Summary() const = 0;
    // The whole text of `previsions-cli NAME --help`, French, UTF-8.
    virtual std::string_view Help() const = 0;
    // Which of TSharedOption the command takes.
    virtual unsigned SharedOptions() const = 0;
    // The command's own options; -h/--help and --version are everyone's.
    virtual QList<QCommandLineOption> Options() const = 0;
    // Returns the exit status. Errors of the data are the command's to
    // report; any other exception is reported as an internal error.
    virtual int Run(const TCliContext& context) const = 0;
};

// "previsions-cli NAME : what (voir previsions-cli NAME --help)", one line on
// the error stream; returns kCliUsageError.
int UsageError(const TCliContext& context, std::string_view what);
int UsageError(const TCliCommand& command, std::ostream& err, std::string_view what);

// « text »
std::string Quoted(std::string_view text);
