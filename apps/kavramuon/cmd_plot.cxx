// kavramuon plot: a thin launcher of the Python module's figures,
// python3 -m kavramuon.plot FIGURE [options]. Its arguments pass through
// untouched, but for --python, which chooses the interpreter; the package
// that belongs to this program is put first on PYTHONPATH.
#include "cli_options.h"
#include "cli_paths.h"
#include "cli_spawn.h"
#include "commands.h"

#include <cstdlib>
#include <stdexcept>

namespace kavracli {

namespace {

const char *kDefaultPython = "/usr/bin/python3"; // Debian's, which sees numpy and matplotlib
const char *kEntryPoint = "kavramuon.plot";

const char *kDescription = "PNG figures: energy loss, final-energy distribution, survival, survival map,\n"
                           "depth-intensity curve, spectrum and zenith distribution at depth, mountain map\n"
                           "(drawn by python3 -m kavramuon.plot; 'kavramuon plot --help' lists them;\n"
                           "--python PATH chooses the interpreter, default /usr/bin/python3)";

std::string Interpreter(const std::string &name)
{
   const std::string path = FindProgram(name);
   if (!path.empty()) return path;
   const std::string where = name.find('/') == std::string::npos ? " is not on PATH" : " is not there";
   throw std::runtime_error(name + where + "; plots need Python 3 with matplotlib (Debian: python3-matplotlib)");
}

int Run(const std::vector<std::string> &args)
{
   std::string python = kDefaultPython;
   std::vector<std::string> argv = {"", "-m", kEntryPoint};
   for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string &arg = args[i];
      if (arg == "--") { // the rest is the figure's, whatever it looks like
         argv.insert(argv.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
         break;
      }
      if (arg == "--python" || arg.rfind("--python=", 0) == 0) {
         const bool inlineValue = arg.size() > 8;
         python = inlineValue ? arg.substr(9) : i + 1 < args.size() ? args[++i] : "";
         if (python.empty() || (!inlineValue && python[0] == '-')) throw KavraUsageError("--python: needs a value");
         continue;
      }
      argv.push_back(arg);
   }
   argv[0] = Interpreter(python);

   // The figures' help and messages name the program as the user typed it.
   std::vector<std::string> environment = {"KAVRAMUON_PLOT_PROG=kavramuon plot"};
   const std::string folder = PythonPackageFolder();
   if (!folder.empty()) {
      const char *path = std::getenv("PYTHONPATH");
      environment.push_back("PYTHONPATH=" + folder + (path && *path ? ":" + std::string(path) : ""));
   }
   return RunProgram(argv, environment);
}

} // namespace

KavraCommand AddPlot(CLI::App &program)
{
   CLI::App *command = program.add_subcommand("plot", kDescription);
   // Everything after "plot" is the figure's, including --help.
   command->prefix_command();
   command->set_help_flag();
   return {command, [command] { return Run(command->remaining()); }, true};
}

} // namespace kavracli
