// Where the program's shared files are: share/kavramuon beside the installed
// program, else the source tree it was built from.
#ifndef KAVRAMUON_CLI_PATHS_H
#define KAVRAMUON_CLI_PATHS_H

#include <string>

namespace kavracli {

// The plotting script; throws std::runtime_error when it is nowhere.
std::string PlotScriptPath();
// The published muon energy-loss table of liquid water; empty when absent.
std::string WaterLossTablePath();

bool IsReadableFile(const std::string &path);

} // namespace kavracli

#endif
