// The subcommands of kavramuon. Each takes the whole argv and the index of
// its first own argument, and returns the exit status; mistakes in the
// arguments are thrown as KavraUsageError, other failures as exceptions
// derived from std::exception.
#ifndef KAVRAMUON_COMMANDS_H
#define KAVRAMUON_COMMANDS_H

namespace kavracli {

int RunPropagate(int argc, char **argv, int first);
int RunTables(int argc, char **argv, int first);
int RunXsec(int argc, char **argv, int first);
int RunPlot(int argc, char **argv, int first);

} // namespace kavracli

#endif
