// The subcommands of kavramuon. Each declares itself on the program's CLI11
// application and returns what runs it once the command line is parsed; the
// run returns the exit status. Mistakes in the arguments are thrown as
// KavraUsageError, other failures as exceptions derived from std::exception.
#ifndef KAVRAMUON_COMMANDS_H
#define KAVRAMUON_COMMANDS_H

#include <CLI/CLI.hpp>

#include <functional>

namespace kavracli {

struct KavraCommand {
   CLI::App *command = nullptr;
   std::function<int()> run;
   bool passThrough = false; // takes its arguments untouched (CheckParsed is not for it)
};

KavraCommand AddPropagate(CLI::App &program);
KavraCommand AddMerge(CLI::App &program);
KavraCommand AddMedia(CLI::App &program);
KavraCommand AddSurvival(CLI::App &program);
KavraCommand AddFlux(CLI::App &program);
KavraCommand AddTables(CLI::App &program);
KavraCommand AddXsec(CLI::App &program);
KavraCommand AddPlot(CLI::App &program);

} // namespace kavracli

#endif
