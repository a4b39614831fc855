// Where the Python package kavramuon that belongs to this program lives.
#ifndef KAVRAMUON_CLI_PATHS_H
#define KAVRAMUON_CLI_PATHS_H

#include <string>

namespace kavracli {

// The folder to put first on PYTHONPATH: the build tree's module folder for
// a program run from its build folder; else the installed package's folder,
// found relative to the program, when the package is there; else empty (the
// interpreter must then find the package on its own).
std::string PythonPackageFolder();

} // namespace kavracli

#endif
