/*
 * Turns the argument vector of one subcommand into stored option texts and converts them on
 * request. Options have to be declared through Add before Parse runs; Parse then sorts the tokens
 * into fValues, keyed by long name, and fPositional. The const readers work on that stored text,
 * so a malformed number surfaces only when a reader asks for it. Mistakes in the command line
 * leave as KavraUsageError, and Help renders the same declarations that Parse matches against.
 */
#include "cli_args.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace kavracli {

// The output is assigned only on success, so the caller's variable keeps its old content when the
// text is refused.
bool ParseDouble(const std::string &text, double &value)
{
   // strtod skips leading white space by itself, so " 5" has to be refused here.
   if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
   // strtod signals a range error through errno but does not reset it on success; a stale ERANGE
   // would refuse a good number.
   errno = 0;
   char *end = nullptr;
   const double parsed = std::strtod(text.c_str(), &end);
   // The end test refuses trailing text: "12GeV" stops after two of its five characters. ERANGE
   // catches 1e999, and isfinite catches inf and nan, which strtod accepts as words.
   if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(parsed)) return false;
   value = parsed;
   return true;
}

KavraArgs::KavraArgs(std::string command, std::string usage, std::string summary)
   : fCommand(std::move(command)), fUsage(std::move(usage)), fSummary(std::move(summary))
{
   Add({"help", "h", "", "show this help and exit"});
}

void KavraArgs::Add(KavraOption option) { fOptions.push_back(std::move(option)); }

// The pointer leads into fOptions, so a later Add may leave it dangling; Parse adds no option
// while it holds one. With duplicate names the first declaration wins.
const KavraOption *KavraArgs::Find(const std::string &name) const
{
   for (const KavraOption &option : fOptions)
      if (option.name == name) return &option;
   return nullptr;
}

const KavraOption *KavraArgs::FindShort(const std::string &name) const
{
   for (const KavraOption &option : fOptions)
      if (!option.shortName.empty() && option.shortName == name) return &option;
   return nullptr;
}

std::string KavraArgs::Label(const std::string &name) const { return "--" + name; }

namespace {

// A token that stands for a value rather than an option: anything not
// starting with a dash, a lone dash (standard output), or a negative number.
bool LooksLikeValue(const std::string &token)
{
   if (token.empty() || token[0] != '-' || token == "-") return true;
   double ignored;
   // "-5" and "-1e3" are values, while "-n" and "-inf" are looked up as options because
   // ParseDouble refuses them.
   return ParseDouble(token, ignored);
}

} // namespace

void KavraArgs::Parse(int argc, char **argv, int first)
{
   const std::string hint = " (see 'kavramuon " + fCommand + " --help')";
   bool optionsEnded = false;
   for (int i = first; i < argc; ++i) {
      const std::string token = argv[i];
      if (optionsEnded || LooksLikeValue(token)) {
         fPositional.push_back(token);
         continue;
      }
      if (token == "--") {
         optionsEnded = true;
         continue;
      }

      const KavraOption *option = nullptr;
      std::string shown = token;
      std::string inlineValue;
      bool hasInlineValue = false;
      if (token.compare(0, 2, "--") == 0) {
         std::string name = token.substr(2);
         const auto equals = name.find('=');
         // The split is at the first equals sign, so "--energy=5=6" gives the name energy and the
         // value "5=6". Messages then show the option without its value.
         if (equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            hasInlineValue = true;
            name.resize(equals);
            shown = "--" + name;
         }
         option = Find(name);
      } else {
         // A short name is matched whole: "-n5" is looked up as "n5" and is not split into a name
         // and a value.
         option = FindShort(token.substr(1));
      }
      if (!option) throw KavraUsageError("unknown option " + shown + " for " + fCommand + hint);
      // Values are keyed by long name, so giving both -h and --help counts as a repetition too.
      if (fValues.count(option->name)) throw KavraUsageError("option " + shown + " given more than once");

      if (option->valueName.empty()) {
         if (hasInlineValue) throw KavraUsageError("option " + shown + " takes no value");
         // A flag is stored with empty text; its presence in the map is what Has tests.
         fValues[option->name] = "";
         continue;
      }
      if (hasInlineValue) {
         // The inline form is taken as it stands, so it can carry a value that starts with a dash,
         // as in --name=-x.
         fValues[option->name] = inlineValue;
      } else if (i + 1 < argc && LooksLikeValue(argv[i + 1])) {
         // Advancing i consumes the value; otherwise the loop would file it as positional as well.
         fValues[option->name] = argv[++i];
      } else {
         throw KavraUsageError("option " + shown + " needs a value (" + option->valueName + ")");
      }
   }
}

std::string KavraArgs::Help() const
{
   std::ostringstream out;
   out << "Usage: kavramuon " << fUsage << "\n\n" << fSummary << "\n\nOptions:\n";
   for (const KavraOption &option : fOptions) {
      std::string left = option.shortName.empty() ? "    " : "-" + option.shortName + ", ";
      left += "--" + option.name;
      if (!option.valueName.empty()) left += " " + option.valueName;
      out << "  " << left;
      const std::size_t column = 30;
      // "-h, --help" has 10 characters and gets 18 spaces, which puts the help text at column 30.
      // A left part of 28 characters or more pushes the text onto the next line.
      if (left.size() + 2 < column)
         out << std::string(column - 2 - left.size(), ' ');
      else
         out << "\n" << std::string(column, ' ');
      // Continuation lines of a help text are indented to the same column.
      std::string text = option.help;
      for (std::size_t pos = text.find('\n'); pos != std::string::npos; pos = text.find('\n', pos + 1))
         text.insert(pos + 1, std::string(column, ' '));
      out << text << "\n";
   }
   return out.str();
}

bool KavraArgs::Has(const std::string &name) const { return fValues.count(name) != 0; }

std::string KavraArgs::Text(const std::string &name) const
{
   const auto it = fValues.find(name);
   if (it == fValues.end()) throw KavraUsageError(fCommand + " needs " + Label(name));
   return it->second;
}

std::string KavraArgs::Text(const std::string &name, const std::string &fallback) const
{
   const auto it = fValues.find(name);
   return it == fValues.end() ? fallback : it->second;
}

double KavraArgs::Number(const std::string &name) const
{
   const std::string text = Text(name);
   double value = 0;
   if (!ParseDouble(text, value)) throw KavraUsageError(Label(name) + ": '" + text + "' is not a finite number");
   return value;
}

double KavraArgs::Number(const std::string &name, double fallback) const { return Has(name) ? Number(name) : fallback; }

double KavraArgs::Positive(const std::string &name) const
{
   const double value = Number(name);
   if (!(value > 0)) throw KavraUsageError(Label(name) + " must be positive, not " + Text(name));
   return value;
}

double KavraArgs::Positive(const std::string &name, double fallback) const
{
   return Has(name) ? Positive(name) : fallback;
}

std::uint64_t KavraArgs::Count(const std::string &name, std::uint64_t fallback) const
{
   if (!Has(name)) return fallback;
   // "1e4" gives 10000, while "1.5" differs from its floor and is refused. The upper limit is
   // 2^53, so the cast to 64 bits cannot overflow. The fallback above is returned unchecked.
   const double value = Number(name);
   // Counts may be written as 1e4; they must still be whole and at least 1.
   if (!(value >= 1) || value != std::floor(value) || value > 9007199254740992.0)
      throw KavraUsageError(Label(name) + " must be a whole number of at least 1, not " + Text(name));
   return static_cast<std::uint64_t>(value);
}

// Reads digits directly instead of going through Number, because a double cannot represent each
// 64-bit integer exactly.
std::uint64_t KavraArgs::Unsigned(const std::string &name, std::uint64_t max) const
{
   const std::string text = Text(name);
   bool digits = !text.empty() && text.size() <= 20;
   // strtoull would accept "-1" and wrap it to 2^64-1, so signs and spaces must be ruled out
   // first.
   for (char c : text) digits = digits && c >= '0' && c <= '9';
   errno = 0;
   const unsigned long long value = digits ? std::strtoull(text.c_str(), nullptr, 10) : 0;
   // 2^64-1 has 20 digits, so a larger 20-digit number passes the digit test and is caught by
   // ERANGE.
   if (!digits || errno == ERANGE || value > max)
      throw KavraUsageError(Label(name) + " must be a whole number from 0 to " + std::to_string(max) + ", not '" +
                            text + "'");
   return value;
}

std::vector<double> KavraArgs::PositiveList(const std::string &name) const
{
   const std::string text = Text(name);
   std::vector<double> values;
   std::size_t start = 0;
   while (true) {
      const std::size_t comma = text.find(',', start);
      // For "1e2,1e3" the first comma is at 3, giving "1e2" and a new start of 4; the second
      // search finds none, so "1e3" is the last item. A trailing comma leaves an empty item, which
      // is refused.
      const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      double value = 0;
      if (!ParseDouble(item, value) || !(value > 0))
         throw KavraUsageError(Label(name) + ": '" + item + "' is not a positive number");
      values.push_back(value);
      if (comma == std::string::npos) break;
      start = comma + 1;
   }
   return values;
}

std::string KavraArgs::Choice(const std::string &name, const std::vector<std::string> &choices,
                              const std::string &fallback) const
{
   // The fallback goes through the same comparison, so it must itself be one of the choices.
   const std::string value = Text(name, fallback);
   std::string known;
   for (const std::string &choice : choices) {
      if (choice == value) return value;
      known += (known.empty() ? "" : ", ") + choice;
   }
   throw KavraUsageError(Label(name) + ": unknown value '" + value + "' (choose one of " + known + ")");
}

void KavraArgs::Exclusive(const std::vector<std::string> &names) const
{
   std::string given;
   for (const std::string &name : names) {
      if (!Has(name)) continue;
      if (!given.empty()) throw KavraUsageError("options " + given + " and " + Label(name) + " exclude each other");
      given = Label(name);
   }
}

void KavraArgs::OnlyThese(const std::vector<std::string> &allowed, const std::string &context) const
{
   for (const auto &entry : fValues) {
      // Help stays allowed in each context, so callers need not list it.
      bool ok = entry.first == "help";
      for (const std::string &name : allowed) ok = ok || name == entry.first;
      if (!ok) throw KavraUsageError("option " + Label(entry.first) + " does not apply to " + context);
   }
}

} // namespace kavracli
