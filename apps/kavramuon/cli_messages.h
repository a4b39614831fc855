// Where the library's messages go from the command line: warnings and
// errors to standard error, so that they never mix with the data on
// standard output; the build's start-up line and other information are not
// shown; --quiet, which every command takes, drops everything.
#ifndef KAVRAMUON_CLI_MESSAGES_H
#define KAVRAMUON_CLI_MESSAGES_H

#include <CLI/CLI.hpp>

namespace kavracli {

// The command's -q/--quiet flag; `more` says what else it silences.
CLI::Option *AddQuiet(CLI::App &command, const char *more = nullptr);

// Installs the command line's sink for the library's messages, or, when
// the command parsed was given --quiet, one that drops them.
void RouteLibraryMessages(const CLI::App &command);

} // namespace kavracli

#endif
