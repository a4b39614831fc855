// Options of the subcommands, on CLI11. Every value is kept as the user wrote
// it and checked while the command line is parsed by one of the validators
// here, so that each mistake reads "--option: what is wrong"; numbers are then
// read back with the same strict conversion.
#ifndef KAVRAMUON_CLI_OPTIONS_H
#define KAVRAMUON_CLI_OPTIONS_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavracli {

// A mistake in the command line: reported as one line, exit status 2.
class KavraUsageError : public std::runtime_error {
public:
   using std::runtime_error::runtime_error;
};

// One option taking one value. It stays where it was made: CLI11 writes the
// text into it.
class KavraValue {
public:
   KavraValue() = default;
   KavraValue(const KavraValue &) = delete;
   KavraValue &operator=(const KavraValue &) = delete;

   bool Given() const { return fOption && fOption->count() > 0; }
   const std::string &Text() const { return fText; }
   std::string Text(const std::string &fallback) const { return Given() ? fText : fallback; }
   std::string Name() const { return fOption->get_name(); } // "--energy"
   CLI::Option *Option() const { return fOption; }          // null until added
   // The number of an option checked by one of the numeric validators.
   double Number() const;
   double Number(double fallback) const { return Given() ? Number() : fallback; }

   // Adds the option to a subcommand: names as "-n,--muons", the value's
   // name shown in the help ("N"), the help text, and the check of the text.
   CLI::Option *Add(CLI::App &command, const std::string &names, const std::string &valueName, const std::string &help,
                    const CLI::Validator &check);

private:
   std::string fText;
   CLI::Option *fOption = nullptr;
};

// An option that may be repeated, each time with one value, kept in order
// ("--layer water:200 --layer standard-rock:1000").
class KavraValues {
public:
   KavraValues() = default;
   KavraValues(const KavraValues &) = delete;
   KavraValues &operator=(const KavraValues &) = delete;

   bool Given() const { return fOption && fOption->count() > 0; }
   const std::vector<std::string> &Texts() const { return fTexts; }
   std::string Name() const { return fOption->get_name(); }
   CLI::Option *Option() const { return fOption; }

   CLI::Option *Add(CLI::App &command, const std::string &names, const std::string &valueName, const std::string &help,
                    const CLI::Validator &check);

private:
   std::vector<std::string> fTexts;
   CLI::Option *fOption = nullptr;
};

// Validators of a value's text (an empty value is refused by CheckParsed).
CLI::Validator Text();                                   // any text
CLI::Validator FiniteNumber();                           // a whole string that reads as a finite double
CLI::Validator PositiveNumber();                         // finite and above 0
CLI::Validator WholeCount();                             // a whole number of at least 1, also as 1e4
CLI::Validator Between(double low, double high);         // finite, in [low, high]
CLI::Validator StrictlyBetween(double low, double high); // finite, in (low, high)
CLI::Validator Digits(std::uint64_t max);                // decimal digits only, at most max
CLI::Validator OneOf(const std::vector<std::string> &words);

// After parsing: refuses an option given twice (unless it is a KavraValues)
// or without its value, an
// option the command does not know and arguments it does not take (CLI11
// leaves them as extras).
void CheckParsed(const CLI::App &command);
// Refuses any given option not in the list (for options that only some
// variants of a subcommand read); context names the variant.
void OnlyThese(const CLI::App &command, const std::vector<std::string> &allowed, const std::string &context);

// The help layout of every command: the usage line, the summary, then the
// options, each with its value's name.
class KavraHelpFormatter : public CLI::Formatter {
public:
   std::string make_help(const CLI::App *app, std::string name, CLI::AppFormatMode mode) const override;
   std::string make_option_name(const CLI::Option *option, bool positional) const override;
};

} // namespace kavracli

#endif
