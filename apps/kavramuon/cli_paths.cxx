#include "cli_paths.h"

#include <limits.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KAVRAMUON_SHARE_FROM_BIN
#define KAVRAMUON_SHARE_FROM_BIN "../share/kavramuon"
#endif
#ifndef KAVRAMUON_SOURCE_SCRIPT_DIR
#define KAVRAMUON_SOURCE_SCRIPT_DIR ""
#endif
#ifndef KAVRAMUON_SOURCE_DATA_DIR
#define KAVRAMUON_SOURCE_DATA_DIR ""
#endif

namespace kavracli {

namespace {

std::string ProgramFolder()
{
   char buffer[PATH_MAX];
   const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
   if (n <= 0) return "";
   const std::string path(buffer, static_cast<std::size_t>(n));
   const std::size_t slash = path.rfind('/');
   return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The first readable one of the installed file and the source-tree file.
std::string Locate(const std::string &name, const std::string &sourceFolder)
{
   const std::string folder = ProgramFolder();
   if (!folder.empty()) {
      const std::string installed = folder + "/" + KAVRAMUON_SHARE_FROM_BIN + "/" + name;
      if (IsReadableFile(installed)) return installed;
   }
   if (!sourceFolder.empty() && IsReadableFile(sourceFolder + "/" + name)) return sourceFolder + "/" + name;
   return "";
}

} // namespace

bool IsReadableFile(const std::string &path)
{
   struct stat info;
   return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

std::string PlotScriptPath()
{
   const std::string path = Locate("kavramuon_plot.py", KAVRAMUON_SOURCE_SCRIPT_DIR);
   if (path.empty())
      throw std::runtime_error("the plotting script kavramuon_plot.py is not installed beside the program");
   return path;
}

std::string WaterLossTablePath() { return Locate("pdg_muon_loss_water.txt", KAVRAMUON_SOURCE_DATA_DIR); }

} // namespace kavracli
