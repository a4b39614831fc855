#include "cli_paths.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

// Set by the build: the program's build folder and the module folder of the
// build tree; the installed package's folder, relative to the installed
// program or absolute (empty when no Python module is built).
#ifndef KAVRAMUON_BUILD_PROGRAM_DIR
#define KAVRAMUON_BUILD_PROGRAM_DIR ""
#endif
#ifndef KAVRAMUON_PYTHON_BUILD_DIR
#define KAVRAMUON_PYTHON_BUILD_DIR ""
#endif
#ifndef KAVRAMUON_PYTHON_FROM_BIN
#define KAVRAMUON_PYTHON_FROM_BIN ""
#endif

namespace kavracli {

namespace {

std::string Resolved(const std::string &path)
{
   char buffer[PATH_MAX];
   return !path.empty() && realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string ProgramFolder()
{
   const std::string program = Resolved("/proc/self/exe");
   const std::size_t slash = program.rfind('/');
   return slash == std::string::npos ? "" : program.substr(0, slash);
}

bool IsFolder(const std::string &path)
{
   struct stat info;
   return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string PythonPackageFolder()
{
   const std::string program = ProgramFolder();
   if (program.empty()) return "";
   // Run from the build tree: the package built beside it, even before it is
   // complete, never an installed one of another version.
   const std::string build = Resolved(KAVRAMUON_BUILD_PROGRAM_DIR);
   if (!build.empty() && build == program) return KAVRAMUON_PYTHON_BUILD_DIR;
   const std::string installed = KAVRAMUON_PYTHON_FROM_BIN;
   if (installed.empty()) return "";
   const std::string folder = installed[0] == '/' ? installed : program + "/" + installed;
   return IsFolder(folder + "/kavramuon") ? folder : "";
}

} // namespace kavracli
