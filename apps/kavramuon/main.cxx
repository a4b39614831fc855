// kavramuon: the muon propagator from the shell. Dispatches to a subcommand
// and turns every failure into one line on standard error and a non-zero
// exit status: 2 for a mistake in the arguments, 1 for anything else.
#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>

namespace {

const char *kUsage = "Usage: kavramuon COMMAND [options]\n\n"
                     "Propagates high-energy muons through a homogeneous medium and shows its physics.\n\n"
                     "Commands:\n"
                     "  propagate   propagate a beam of muons; final tracks and losses as CSV or JSON lines\n"
                     "  tables      the propagator's loss and free-path tables of a medium, as CSV\n"
                     "  xsec        evaluate one cross-section or energy-loss operation\n"
                     "  plot        PNG figures: energy loss, final-energy distribution, survival\n\n"
                     "Run 'kavramuon COMMAND --help' for the options of a command.\n"
                     "Energies are total energies in GeV, lengths in m, times in ns.\n\n"
                     "Example:\n"
                     "  kavramuon propagate --medium water --energy 1000 --distance 1000 -n 1000 --seed 7 \\\n"
                     "      --format csv --output tracks.csv\n";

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

} // namespace

int main(int argc, char **argv)
{
   kavracli::InstallCleanupHandlers();
   const std::string command = argc > 1 ? argv[1] : "";
   try {
      if (command == "--help" || command == "-h" || command == "help") {
         std::cout << kUsage;
         return 0;
      }
      if (command.empty()) return Fail(2, "no command given (try 'kavramuon --help')");
      if (command == "propagate") return kavracli::RunPropagate(argc, argv, 2);
      if (command == "tables") return kavracli::RunTables(argc, argv, 2);
      if (command == "xsec") return kavracli::RunXsec(argc, argv, 2);
      if (command == "plot") return kavracli::RunPlot(argc, argv, 2);
      return Fail(2, "unknown command '" + command + "' (choose one of propagate, tables, xsec, plot)");
   } catch (const kavracli::KavraUsageError &error) {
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
