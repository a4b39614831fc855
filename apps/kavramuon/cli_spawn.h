// Runs another program the way a shell would find it, but from an argument
// array (posix_spawn, never a shell, so no argument is ever interpreted),
// sharing the standard streams, and waits for it.
#ifndef KAVRAMUON_CLI_SPAWN_H
#define KAVRAMUON_CLI_SPAWN_H

#include <string>
#include <vector>

namespace kavracli {

// The program a name stands for: a name with a slash is a path, a bare name
// is looked up on PATH. Empty when there is no such executable file.
std::string FindProgram(const std::string &name);

// Runs argv (argv[0] a path) with this program's environment, in which
// `environment` ("NAME=value") replaces the variables of the same names.
// While it runs, SIGINT and SIGQUIT are left to it (a terminal sends them to
// both) and SIGTERM and SIGHUP are passed on to it. Returns its exit status;
// when a signal ended it, the same signal ends this program. Throws
// std::runtime_error when it cannot be started.
int RunProgram(const std::vector<std::string> &argv, const std::vector<std::string> &environment);

} // namespace kavracli

#endif
