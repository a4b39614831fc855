// Command-line options of one subcommand: declared with their help text,
// parsed strictly (every value checked, nothing guessed), and read back with
// the number conversions the subcommands need.
#ifndef KAVRAMUON_CLI_ARGS_H
#define KAVRAMUON_CLI_ARGS_H

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavracli {

// A mistake in the command line: reported as one line, exit status 2.
class KavraUsageError : public std::runtime_error {
public:
   using std::runtime_error::runtime_error;
};

struct KavraOption {
   std::string name;      // long name without dashes, e.g. "energy"
   std::string shortName; // one letter or empty, e.g. "n"
   std::string valueName; // shown in help, e.g. "GEV"; empty for a flag
   std::string help;
};

class KavraArgs {
public:
   // usage: the "Usage:" line's arguments, e.g. "propagate [options]";
   // summary: a few lines printed under it by --help.
   KavraArgs(std::string command, std::string usage, std::string summary);

   void Add(KavraOption option);
   // Parses argv[first..argc); positional arguments are kept in order.
   // "--" ends the options. Throws KavraUsageError.
   void Parse(int argc, char **argv, int first);

   bool HelpRequested() const { return Has("help"); }
   std::string Help() const;

   bool Has(const std::string &name) const;
   std::string Text(const std::string &name) const; // throws if absent
   std::string Text(const std::string &name, const std::string &fallback) const;
   const std::vector<std::string> &Positional() const { return fPositional; }

   // Number conversions; a value that does not parse entirely, or lies
   // outside the stated range, is a usage error naming the option.
   double Number(const std::string &name) const;
   double Number(const std::string &name, double fallback) const;
   double Positive(const std::string &name) const;
   double Positive(const std::string &name, double fallback) const;
   std::uint64_t Count(const std::string &name, std::uint64_t fallback) const; // >= 1
   std::uint64_t Unsigned(const std::string &name, std::uint64_t max) const;
   std::vector<double> PositiveList(const std::string &name) const; // "1e2,1e3"

   // One of the listed words, else a usage error listing them.
   std::string Choice(const std::string &name, const std::vector<std::string> &choices,
                      const std::string &fallback) const;
   // Fails unless exactly zero or one of the options is given.
   void Exclusive(const std::vector<std::string> &names) const;
   // Fails if any given option is not in the allowed list (for options
   // that only some variants of a subcommand read).
   void OnlyThese(const std::vector<std::string> &allowed, const std::string &context) const;

   const std::string &Command() const { return fCommand; }

private:
   const KavraOption *Find(const std::string &name) const;
   const KavraOption *FindShort(const std::string &name) const;
   std::string Label(const std::string &name) const;

   std::string fCommand;
   std::string fUsage;
   std::string fSummary;
   std::vector<KavraOption> fOptions;
   std::map<std::string, std::string> fValues;
   std::vector<std::string> fPositional;
};

// Strict conversion of a whole string to a finite double; false otherwise.
bool ParseDouble(const std::string &text, double &value);

} // namespace kavracli

#endif
