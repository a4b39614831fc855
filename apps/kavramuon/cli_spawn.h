// Runs a helper program from an argument array (posix_spawn, no shell, so
// no argument is ever interpreted), waiting for it to finish.
#ifndef KAVRAMUON_CLI_SPAWN_H
#define KAVRAMUON_CLI_SPAWN_H

#include <string>
#include <vector>

namespace kavracli {

struct KavraSpawnResult {
   int status = -1;       // exit status, or -1 if it died of a signal
   std::string lastError; // the last non-empty line it wrote to standard error
};

// argv[0] is the program's path; its standard error is captured in
// errorFile (it is read back for lastError); standard output is discarded.
// Throws std::runtime_error when the program cannot be started.
KavraSpawnResult RunProgram(const std::vector<std::string> &argv, const std::string &errorFile);

} // namespace kavracli

#endif
