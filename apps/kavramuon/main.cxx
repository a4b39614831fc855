// kavramuon: the muon propagator from the shell. Parses the command line
// (CLI11), runs the chosen subcommand and turns every failure into one line
// on standard error and a non-zero exit status: 2 for a mistake in the
// arguments, 1 for anything else.
#include "KavraVersion.h"
#include "cli_messages.h"
#include "cli_options.h"
#include "cli_output.h"
#include "commands.h"

#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace {

const char *kDescription = "Propagates high-energy muons through a medium or layers of media, on all cores or in\n"
                           "shards over many machines, and shows its physics.";

const char *kFooter = "Run 'kavramuon COMMAND --help' for the options of a command.\n"
                      "Energies are total energies in GeV, lengths in m, times in ns.\n\n"
                      "Example:\n"
                      "  kavramuon propagate --medium water --energy 1000 --distance 1000 -n 1000 --seed 7 \\\n"
                      "      --format csv --output tracks.csv";

// Exception texts become one line whatever they hold.
std::string OneLine(std::string text)
{
   for (char &c : text)
      if (c == '\n' || c == '\r') c = ' ';
   return text;
}

int Fail(int status, const std::string &message)
{
   std::cerr << "kavramuon: " << OneLine(message) << std::endl;
   return status;
}

using kavracli::KavraUsageError;

// What is left over at the top: a command CLI11 does not know, or an option
// before any command.
void CheckTopLevel(const CLI::App &program, const std::vector<kavracli::KavraCommand> &commands)
{
   const std::vector<std::string> extras = program.remaining();
   if (extras.empty()) return;
   const std::string &first = extras.front();
   if (first.size() > 1 && first[0] == '-')
      throw KavraUsageError("unknown option " + first.substr(0, first.find('=')) + " (try 'kavramuon --help')");
   std::string names;
   for (const kavracli::KavraCommand &c : commands) names += (names.empty() ? "" : ", ") + c.command->get_name();
   throw KavraUsageError("unknown command '" + first + "' (choose one of " + names + ")");
}

int Run(int argc, char **argv)
{
   CLI::App program(kDescription, "kavramuon");
   program.formatter(std::make_shared<kavracli::KavraHelpFormatter>());
   program.footer(kFooter);
   program.allow_extras();
   // One command per call: "kavramuon plot survival" is the plot's figure,
   // not the survival command.
   program.require_subcommand(0, 1);
   program.set_version_flag("--version", std::string("kavramuon ") + KAVRAMUON_VERSION);
   const std::vector<kavracli::KavraCommand> commands = {kavracli::AddPropagate(program), kavracli::AddMerge(program),
                                                         kavracli::AddSurvival(program),  kavracli::AddFlux(program),
                                                         kavracli::AddTables(program),    kavracli::AddXsec(program),
                                                         kavracli::AddMedia(program),     kavracli::AddPlot(program)};
   for (const kavracli::KavraCommand &c : commands) {
      c.command->group("Commands");
      if (!c.passThrough) c.command->allow_extras();
   }

   try {
      // "kavramuon help" is the top-level help too.
      if (argc > 1 && std::string(argv[1]) == "help") throw CLI::CallForHelp();
      program.parse(argc, argv);
   } catch (const CLI::CallForHelp &) {
      std::cout << program.help();
      return 0;
   } catch (const CLI::CallForVersion &version) {
      std::cout << version.what() << '\n';
      return 0;
   } catch (const CLI::ParseError &error) {
      throw KavraUsageError(error.what());
   }
   CheckTopLevel(program, commands);
   for (const kavracli::KavraCommand &c : commands) {
      if (!c.command->parsed()) continue;
      if (!c.passThrough) kavracli::CheckParsed(*c.command);
      kavracli::RouteLibraryMessages(*c.command);
      return c.run();
   }
   throw KavraUsageError("no command given (try 'kavramuon --help')");
}

} // namespace

int main(int argc, char **argv)
{
   kavracli::InstallCleanupHandlers();
   try {
      return Run(argc, argv);
   } catch (const KavraUsageError &error) {
      return Fail(2, error.what());
   } catch (const std::invalid_argument &error) {
      // The library's word on a medium or an argument it cannot take.
      return Fail(2, error.what());
   } catch (const std::bad_alloc &) {
      return Fail(1, "out of memory");
   } catch (const std::exception &error) {
      return Fail(1, error.what());
   }
}
