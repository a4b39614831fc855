// kavramuon xsec: one calculator operation evaluated for given arguments, for
// quick checks from the shell. Prints the bare number.
#include "KavraBrem.h"
#include "KavraIon.h"
#include "KavraNucl.h"
#include "KavraPair.h"
#include "KavraUtils.h"
#include "cli_args.h"
#include "cli_medium.h"
#include "cli_rows.h"
#include "commands.h"

#include <cmath>
#include <iostream>
#include <map>
#include <stdexcept>
#include <type_traits>

namespace kavracli {

namespace {

const char *kSummary = "Evaluates one calculator operation and prints the number.\n\n"
                       "  ion  acoeff|dedx                 ionization loss, GeV cm2/g (both the same)\n"
                       "  brem|pair|nucl  bcoeff           b(E) = (NA/A) int v dsigma/dv dv, cm2/g\n"
                       "                  dedx             E b(E), GeV cm2/g\n"
                       "                  sigmatot         int dsigma/dv dv, cm2 per atom (for a medium:\n"
                       "                                   the mass-fraction mean over its nuclides)\n"
                       "                  lambda           mean free path, g/cm2\n"
                       "  brem-diff   --z --a --v [--type]  dsigma/dv, cm2 per atom\n"
                       "  pair-diff   --z --v --rho         d2sigma/(dv drho), cm2 per atom\n"
                       "  nucl-diff   --a --v               dsigma/dv, cm2 per atom\n\n"
                       "The target is a medium (--medium or --composition) or one element (--z, --a).\n"
                       "Without --vmin/--vmax the process's whole range of v is used; either one narrows it\n"
                       "(the other end then stays at the process's limit).\n\n"
                       "Examples:\n"
                       "  kavramuon xsec pair sigmatot --energy 1e3 --medium water --vmin 0.003 --vmax 1\n"
                       "  kavramuon xsec brem bcoeff --energy 1e4 --z 8 --a 16\n"
                       "  kavramuon xsec ion dedx --energy 10 --medium standard-rock";

struct Target {
   bool element = false;
   double z = 0;
   double a = 0;
   std::map<int, double> composition;
};

Target TargetFromArgs(const KavraArgs &args, bool needA)
{
   Target target;
   const bool hasElement = args.Has("z") || args.Has("a");
   if (hasElement && (args.Has("medium") || args.Has("composition")))
      throw KavraUsageError("give either a medium (--medium, --composition) or an element (--z, --a)");
   if (!hasElement) {
      target.composition = MediumFromArgs(args, false).composition;
      return target;
   }
   target.element = true;
   target.z = args.Positive("z");
   if (needA)
      target.a = args.Positive("a");
   else if (args.Has("a"))
      throw KavraUsageError("--a is not used here: this cross section depends on Z only");
   return target;
}

// The radiative calculators share one family of operations; this runs the
// chosen one on any of them.
template <class Calculator>
double Radiative(Calculator &calc, const std::string &op, double e, const Target &t, bool limits, double vmin,
                 double vmax)
{
   if (t.element) {
      if (op == "bcoeff") return limits ? calc.BCoeff(e, t.z, t.a, vmin, vmax) : calc.BCoeff(e, t.z, t.a);
      if (op == "dedx") return limits ? calc.dE_dx(e, t.z, t.a, vmin, vmax) : calc.dE_dx(e, t.z, t.a);
      if (op == "lambda") return limits ? calc.Lambda(e, t.z, t.a, vmin, vmax) : calc.Lambda(e, t.z, t.a);
      // Pair production's cross section per atom takes no A.
      if constexpr (std::is_same_v<Calculator, KavraPair>)
         return limits ? calc.SigmaTot(e, t.z, vmin, vmax) : calc.SigmaTot(e, t.z);
      else
         return limits ? calc.SigmaTot(e, t.z, t.a, vmin, vmax) : calc.SigmaTot(e, t.z, t.a);
   }
   if (op == "bcoeff") return limits ? calc.BCoeff(e, t.composition, vmin, vmax) : calc.BCoeff(e, t.composition);
   if (op == "dedx") return limits ? calc.dE_dx(e, t.composition, vmin, vmax) : calc.dE_dx(e, t.composition);
   if (op == "lambda") return limits ? calc.Lambda(e, t.composition, vmin, vmax) : calc.Lambda(e, t.composition);
   return limits ? calc.SigmaTot(e, t.composition, vmin, vmax) : calc.SigmaTot(e, t.composition);
}

double Fraction(const KavraArgs &args, const std::string &name)
{
   const double v = args.Number(name);
   if (!(v > 0 && v < 1))
      throw KavraUsageError("--" + name + " must lie strictly between 0 and 1, not " + args.Text(name));
   return v;
}

int BremType(const KavraArgs &args) { return args.Choice("type", {"1", "2"}, "2") == "1" ? 1 : 2; }

double Evaluate(const KavraArgs &args, const std::string &process, const std::string &op)
{
   const double energy = args.Positive("energy");
   if (!(energy > kavramuon::kMuonMass))
      throw KavraUsageError("--energy must be above the muon mass (" + FormatNumber(kavramuon::kMuonMass) +
                            " GeV), not " + args.Text("energy"));
   const std::vector<std::string> target = {"energy", "medium", "composition", "z", "a"};
   auto allowed = [&](std::vector<std::string> extra) {
      extra.insert(extra.end(), target.begin(), target.end());
      return extra;
   };
   const std::string context = "xsec " + process + (op.empty() ? "" : " " + op);

   if (process == "brem-diff" || process == "pair-diff" || process == "nucl-diff") {
      if (!op.empty()) throw KavraUsageError(process + " takes no operation, got '" + op + "'");
      if (args.Has("medium") || args.Has("composition"))
         throw KavraUsageError(process + " is per atom: give --z/--a, not a medium");
      if (process == "brem-diff") {
         args.OnlyThese({"energy", "z", "a", "v", "type"}, context);
         return BremXSecDiff(energy, args.Positive("z"), args.Positive("a"), Fraction(args, "v"), BremType(args));
      }
      if (process == "pair-diff") {
         args.OnlyThese({"energy", "z", "v", "rho"}, context);
         return PairXSecDiff(energy, args.Positive("z"), Fraction(args, "v"), args.Number("rho"));
      }
      args.OnlyThese({"energy", "a", "v"}, context);
      return NuclXSecDiff(energy, args.Positive("a"), Fraction(args, "v"));
   }

   if (process == "ion") {
      if (op != "acoeff" && op != "dedx")
         throw KavraUsageError("xsec ion: unknown operation '" + op + "' (choose acoeff or dedx)");
      args.OnlyThese(target, context);
      KavraIon ion;
      const Target t = TargetFromArgs(args, true);
      return t.element ? ion.ACoeff(energy, t.z, t.a) : ion.ACoeff(energy, t.composition);
   }

   if (process != "brem" && process != "pair" && process != "nucl")
      throw KavraUsageError("xsec: unknown process '" + process +
                            "' (choose one of ion, brem, pair, nucl, brem-diff, pair-diff, nucl-diff)");
   if (op != "bcoeff" && op != "dedx" && op != "sigmatot" && op != "lambda")
      throw KavraUsageError("xsec " + process + ": unknown operation '" + op +
                            "' (choose one of bcoeff, dedx, sigmatot, lambda)");
   args.OnlyThese(allowed(process == "brem" ? std::vector<std::string>{"vmin", "vmax", "type"}
                                            : std::vector<std::string>{"vmin", "vmax"}),
                  context);
   const bool limits = args.Has("vmin") || args.Has("vmax");
   const double vmin = args.Number("vmin", 0);
   const double vmax = args.Number("vmax", 1);
   const Target t = TargetFromArgs(args, !(process == "pair" && op == "sigmatot"));
   if (process == "brem") {
      KavraBrem brem(BremType(args));
      return Radiative(brem, op, energy, t, limits, vmin, vmax);
   }
   if (process == "pair") {
      KavraPair pair;
      return Radiative(pair, op, energy, t, limits, vmin, vmax);
   }
   KavraNucl nucl;
   return Radiative(nucl, op, energy, t, limits, vmin, vmax);
}

} // namespace

int RunXsec(int argc, char **argv, int first)
{
   KavraArgs args("xsec", "xsec PROCESS [OPERATION] [options]", kSummary);
   args.Add({"energy", "", "GEV", "total energy of the muon"});
   AddMediumOptions(args, false);
   args.Add({"z", "", "Z", "atomic number of one element"});
   args.Add({"a", "", "A", "mass number of that element"});
   args.Add({"vmin", "", "V", "lower limit of v (default: the process's)"});
   args.Add({"vmax", "", "V", "upper limit of v (default: the process's)"});
   args.Add({"type", "", "1|2", "bremsstrahlung parameterisation (default 2, as in the tables)"});
   args.Add({"v", "", "V", "fraction of the energy lost (the -diff functions)"});
   args.Add({"rho", "", "RHO", "asymmetry of the pair (pair-diff)"});
   args.Parse(argc, argv, first);
   if (args.HelpRequested()) {
      std::cout << args.Help();
      return 0;
   }
   const auto &words = args.Positional();
   if (words.empty())
      throw KavraUsageError("xsec needs a process: ion, brem, pair, nucl, brem-diff, pair-diff or nucl-diff");
   if (words.size() > 2) throw KavraUsageError("xsec: unexpected argument '" + words[2] + "'");
   const std::string process = words[0];
   const std::string op = words.size() > 1 ? words[1] : "";
   if (op.empty() && (process == "ion" || process == "brem" || process == "pair" || process == "nucl"))
      throw KavraUsageError("xsec " + process + " needs an operation" +
                            (process == "ion" ? ": acoeff or dedx" : ": bcoeff, dedx, sigmatot or lambda"));

   const double value = Evaluate(args, process, op);
   if (std::isnan(value))
      throw std::runtime_error("xsec " + process + (op.empty() ? "" : " " + op) +
                               ": the result is not a number for these arguments");
   std::cout << FormatNumber(value) << '\n';
   return 0;
}

} // namespace kavracli
