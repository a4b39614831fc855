#include "cli_options.h"

#include "cli_rows.h"

#include "KavraText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace kavracli {

double KavraValue::Number() const
{
   double value = 0;
   if (!kavramuon::KavraParseNumber(fText, value)) throw std::logic_error(Name() + " was not checked as a number");
   return value;
}

CLI::Option *KavraValue::Add(CLI::App &command, const std::string &names, const std::string &valueName,
                             const std::string &help, const CLI::Validator &check)
{
   // Zero or one value: CLI11 then takes the next argument only when it is
   // not an option, so "--energy --distance 10" leaves --energy empty (and
   // its validator says so) instead of reading "--distance" as its value.
   // A repeat is counted and refused after parsing, with its own message.
   fOption = command.add_option(names, fText, help)
                ->expected(0, 1)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
                ->option_text(valueName)
                ->check(check);
   return fOption;
}

CLI::Option *KavraValues::Add(CLI::App &command, const std::string &names, const std::string &valueName,
                              const std::string &help, const CLI::Validator &check)
{
   // As KavraValue, one value or none per occurrence, but every occurrence
   // is kept.
   fOption = command.add_option(names, fTexts, help)
                ->expected(0, 1)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                ->option_text(valueName)
                ->check(check);
   return fOption;
}

namespace {

// A check of the text: empty when it passes, else what is wrong.
CLI::Validator MakeValidator(std::function<std::string(const std::string &)> check)
{
   return CLI::Validator([check](std::string &text) { return check(text); }, "");
}

std::string Quoted(const std::string &text) { return "'" + text + "'"; }

// Numbers: the text must read as a finite double for which `ok` holds.
CLI::Validator NumberValidator(std::function<bool(double)> ok, const std::string &problem)
{
   return MakeValidator([ok, problem](const std::string &text) {
      double value = 0;
      if (!kavramuon::KavraParseNumber(text, value)) return Quoted(text) + " is not a finite number";
      return ok(value) ? std::string() : problem + ", not " + text;
   });
}

} // namespace

CLI::Validator Text()
{
   return MakeValidator([](const std::string &) { return std::string(); });
}

CLI::Validator FiniteNumber()
{
   return NumberValidator([](double) { return true; }, "");
}

CLI::Validator PositiveNumber()
{
   return NumberValidator([](double value) { return value > 0; }, "must be positive");
}

CLI::Validator WholeCount()
{
   // Counts may be written as 1e4; they must still be whole, at least 1 and
   // exact as doubles.
   return NumberValidator([](double value) { return value >= 1 && value == std::floor(value) && value <= 0x1p53; },
                          "must be a whole number of at least 1");
}

CLI::Validator Between(double low, double high)
{
   return NumberValidator([low, high](double value) { return value >= low && value <= high; },
                          "must lie between " + FormatNumber(low) + " and " + FormatNumber(high));
}

CLI::Validator StrictlyBetween(double low, double high)
{
   return NumberValidator([low, high](double value) { return value > low && value < high; },
                          "must lie strictly between " + FormatNumber(low) + " and " + FormatNumber(high));
}

CLI::Validator Digits(std::uint64_t max)
{
   return MakeValidator([max](const std::string &text) {
      bool digits = text.size() <= 20;
      for (char c : text) digits = digits && c >= '0' && c <= '9';
      errno = 0;
      const unsigned long long value = digits ? std::strtoull(text.c_str(), nullptr, 10) : 0;
      if (digits && errno != ERANGE && value <= max) return std::string();
      return "must be a whole number from 0 to " + std::to_string(max) + ", not " + Quoted(text);
   });
}

CLI::Validator OneOf(const std::vector<std::string> &words)
{
   return MakeValidator([words](const std::string &text) {
      std::string known;
      for (const std::string &word : words) {
         if (word == text) return std::string();
         known += (known.empty() ? "" : ", ") + word;
      }
      return "unknown value " + Quoted(text) + " (choose one of " + known + ")";
   });
}

namespace {

// An argument that stands for an option: a dash and more, but not a
// negative number.
bool LooksLikeOption(const std::string &text)
{
   double ignored = 0;
   return text.size() > 1 && text[0] == '-' && !kavramuon::KavraParseNumber(text, ignored);
}

} // namespace

void CheckParsed(const CLI::App &command)
{
   const std::string name = command.get_name();
   for (const CLI::Option *option : command.get_options()) {
      const bool repeatable = option->get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
      if (option->count() > 1 && !repeatable)
         throw KavraUsageError("option " + option->get_name() + " given more than once");
      // An empty value is one left out (the option came last or before
      // another option) or written as ""; CLI11 does not validate it.
      const bool takesValue = option->get_type_size_max() > 0 && !option->get_positional();
      if (takesValue && option->count() > 0) {
         const std::vector<std::string> &values = option->results();
         // A repeated option left without its value has fewer results than
         // occurrences.
         if (values.size() < option->count() ||
             std::any_of(values.begin(), values.end(), [](const std::string &v) { return v.empty(); }))
            throw KavraUsageError(option->get_name() + ": needs a value");
      }
   }
   const std::vector<std::string> extras = command.remaining();
   for (const std::string &extra : extras)
      if (LooksLikeOption(extra))
         throw KavraUsageError("unknown option " + extra.substr(0, extra.find('=')) + " for " + name +
                               " (see 'kavramuon " + name + " --help')");
   if (!extras.empty()) throw KavraUsageError(name + ": unexpected argument " + Quoted(extras.front()));
}

void OnlyThese(const CLI::App &command, const std::vector<std::string> &allowed, const std::string &context)
{
   for (const CLI::Option *option : command.get_options()) {
      // --quiet belongs to every command, whatever it computes.
      if (option->count() == 0 || option->get_positional() || option->check_lname("quiet")) continue;
      bool ok = false;
      for (const std::string &name : allowed) ok = ok || option->check_lname(name);
      if (!ok) throw KavraUsageError("option " + option->get_name() + " does not apply to " + context);
   }
}

std::string KavraHelpFormatter::make_help(const CLI::App *app, std::string name, CLI::AppFormatMode mode) const
{
   if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
   std::string usage = "Usage: " + name;
   if (!app->get_subcommands({}).empty()) usage += " COMMAND";
   for (const CLI::Option *positional : app->get_options([](const CLI::Option *o) { return o->get_positional(); }))
      usage += " " + positional->get_option_text();
   std::string help = usage + " [options]\n\n" + app->get_description() + "\n";
   help += make_groups(app, mode);
   help += make_subcommands(app, mode);
   if (!app->get_footer().empty()) help += "\n" + app->get_footer() + "\n";
   return help;
}

std::string KavraHelpFormatter::make_option_name(const CLI::Option *option, bool positional) const
{
   if (positional) return option->get_option_text();
   std::string names;
   for (const std::string &name : option->get_snames()) names += (names.empty() ? "-" : ", -") + name;
   for (const std::string &name : option->get_lnames()) names += (names.empty() ? "--" : ", --") + name;
   return names;
}

} // namespace kavracli
