// kavramuon xsec: one calculator operation evaluated for given arguments, for
// quick checks from the shell. Prints the bare number.
#include "KavraBrem.h"
#include "KavraCompoundConstants.h"
#include "KavraIon.h"
#include "KavraKnockOn.h"
#include "KavraNucl.h"
#include "KavraPair.h"
#include "KavraUtils.h"
#include "cli_medium.h"
#include "cli_messages.h"
#include "cli_physics.h"
#include "cli_rows.h"
#include "commands.h"

#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace kavracli {

namespace {

const char *kDescription = "Evaluates one cross-section or energy-loss operation and prints the number.";

const char *kFooter = "Processes and operations:\n"
                      "  ion  acoeff|dedx                 ionization loss, GeV cm2/g (both the same)\n"
                      "  brem|pair|nucl  bcoeff           b(E) = (NA/A) int v dsigma/dv dv, cm2/g\n"
                      "                  dedx             E b(E), GeV cm2/g\n"
                      "                  sigmatot         int dsigma/dv dv, cm2 per atom (for a medium:\n"
                      "                                   the mass-fraction mean over its nuclides)\n"
                      "                  lambda           mean free path, g/cm2\n"
                      "  brem-diff   --z --a --v [--type|--model]  dsigma/dv, cm2 per atom\n"
                      "  pair-diff   --z --v --rho         d2sigma/(dv drho), cm2 per atom\n"
                      "  nucl-diff   --a --v               dsigma/dv, cm2 per atom\n\n"
                      "The target is a medium (--medium or --composition) or one element (--z, --a).\n"
                      "Without --vmin/--vmax the process's whole range of v is used; either one narrows it\n"
                      "(the other end then stays at the process's limit).\n"
                      "--model picks another cross section: for brem, kkp (Kelner-Kokoulin-Petrukhin with the\n"
                      "atomic electrons' own term, as in the PDG muon tables); default is the propagator's.\n"
                      "--physics SET evaluates ion and brem as the tables of that set take them: ion with the\n"
                      "radiative corrections and a compound's own constants (a preset's, where published) when the\n"
                      "set has them (the whole loss: the knock-on electrons above the cut included), brem with\n"
                      "the set's model (not with --model or --type); pair and nucl are the same in every set.\n\n"
                      "Examples:\n"
                      "  kavramuon xsec pair sigmatot --energy 1e3 --medium water --vmin 0.003 --vmax 1\n"
                      "  kavramuon xsec brem bcoeff --energy 1e4 --z 8 --a 16\n"
                      "  kavramuon xsec ion dedx --energy 10 --medium standard-rock";

struct Options {
   std::string process, operation;
   KavraValue energy;
   KavraMediumOptions medium;
   KavraValue z, a, vmin, vmax, type, model, v, rho, physics;
   CLI::App *command = nullptr;
};

struct Target {
   bool element = false;
   double z = 0;
   double a = 0;
   std::map<int, double> composition;
   double density = 0; // of a medium, when known
};

Target TargetFromOptions(const Options &o, bool needA)
{
   Target target;
   const bool hasElement = o.z.Given() || o.a.Given();
   if (hasElement && (o.medium.medium.Given() || o.medium.composition.Given()))
      throw KavraUsageError("give either a medium (--medium, --composition) or an element (--z, --a)");
   if (!hasElement) {
      const kavramuon::KavraMedium medium = o.medium.Read("xsec");
      target.composition = medium.composition;
      target.density = medium.density;
      return target;
   }
   target.element = true;
   if (!o.z.Given()) throw KavraUsageError("an element needs --z");
   target.z = o.z.Number();
   if (needA) {
      if (!o.a.Given()) throw KavraUsageError("an element needs --a");
      target.a = o.a.Number();
   } else if (o.a.Given()) {
      throw KavraUsageError("--a is not used here: this cross section depends on Z only");
   }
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

int BremType(const Options &o) { return o.type.Text("2") == "1" ? 1 : 2; }

// The bremsstrahlung calculator of --type, --model or --physics (one of them).
KavraBrem BremCalculator(const Options &o, const std::string &context)
{
   if (o.physics.Given()) {
      if (o.type.Given() || o.model.Given())
         throw KavraUsageError(context + ": give --physics or " + (o.type.Given() ? "--type" : "--model") +
                               ", not both");
      return KavraBrem(Physics(o.physics).brem);
   }
   if (!o.model.Given()) return KavraBrem(BremType(o));
   if (o.type.Given()) throw KavraUsageError(context + ": give --type or --model, not both");
   try {
      return KavraBrem(KavraBremModelFromName(o.model.Text()));
   } catch (const std::invalid_argument &) {
      throw KavraUsageError(context + ": --model for brem is default or kkp, not '" + o.model.Text() + "'");
   }
}

double Required(const KavraValue &value, const std::string &context)
{
   if (!value.Given()) throw KavraUsageError(context + " needs " + value.Name());
   return value.Number();
}

double Evaluate(const Options &o)
{
   const std::string &process = o.process;
   const std::string &op = o.operation;
   const std::string context = "xsec " + process + (op.empty() ? "" : " " + op);
   const double energy = Required(o.energy, context);
   if (!(energy > kavramuon::kMuonMass))
      throw KavraUsageError("--energy must be above the muon mass (" + FormatNumber(kavramuon::kMuonMass) +
                            " GeV), not " + o.energy.Text());
   const std::vector<std::string> target = {"energy", "medium", "composition", "z", "a"};
   auto allowed = [&](std::vector<std::string> extra) {
      extra.insert(extra.end(), target.begin(), target.end());
      return extra;
   };
   const CLI::App &command = *o.command;

   if (process == "brem-diff" || process == "pair-diff" || process == "nucl-diff") {
      if (!op.empty()) throw KavraUsageError(process + " takes no operation, got '" + op + "'");
      if (o.medium.medium.Given() || o.medium.composition.Given())
         throw KavraUsageError(process + " is per atom: give --z/--a, not a medium");
      if (process == "brem-diff") {
         OnlyThese(command, {"energy", "z", "a", "v", "type", "model"}, context);
         const double Z = Required(o.z, context), A = Required(o.a, context), v = Required(o.v, context);
         if (o.model.Given()) {
            BremCalculator(o, context); // checks the name and the pairing with --type
            return BremXSecDiff(energy, Z, A, v, KavraBremModelFromName(o.model.Text()));
         }
         return BremXSecDiff(energy, Z, A, v, BremType(o));
      }
      if (process == "pair-diff") {
         OnlyThese(command, {"energy", "z", "v", "rho"}, context);
         return PairXSecDiff(energy, Required(o.z, context), Required(o.v, context), Required(o.rho, context));
      }
      OnlyThese(command, {"energy", "a", "v"}, context);
      return NuclXSecDiff(energy, Required(o.a, context), Required(o.v, context));
   }

   if (process == "ion") {
      if (op != "acoeff" && op != "dedx")
         throw KavraUsageError("xsec ion: unknown operation '" + op + "' (choose acoeff or dedx)");
      OnlyThese(command, allowed({"physics"}), context);
      const Target t = TargetFromOptions(o, true);
      const kavramuon::KavraPhysics physics = Physics(o.physics);
      if (!physics.radiativeCorrections && !physics.compoundConstants) {
         KavraIon ion;
         return t.element ? ion.ACoeff(energy, t.z, t.a) : ion.ACoeff(energy, t.composition);
      }
      const KavraKnockOn ion(physics.radiativeCorrections);
      if (t.element) return ion.IonizationLoss(energy, t.z, t.a);
      const std::optional<kavramuon::KavraIonConstants> compound =
         physics.compoundConstants ? kavramuon::PublishedIonConstants(t.composition, t.density) : std::nullopt;
      return compound ? ion.IonizationLoss(energy, t.composition, *compound)
                      : ion.IonizationLoss(energy, t.composition);
   }

   if (process != "brem" && process != "pair" && process != "nucl")
      throw KavraUsageError("xsec: unknown process '" + process +
                            "' (choose one of ion, brem, pair, nucl, brem-diff, pair-diff, nucl-diff)");
   if (op != "bcoeff" && op != "dedx" && op != "sigmatot" && op != "lambda")
      throw KavraUsageError("xsec " + process + ": unknown operation '" + op +
                            "' (choose one of bcoeff, dedx, sigmatot, lambda)");
   OnlyThese(command,
             allowed(process == "brem" ? std::vector<std::string>{"vmin", "vmax", "type", "model", "physics"}
                                       : std::vector<std::string>{"vmin", "vmax", "physics"}),
             context);
   const bool limits = o.vmin.Given() || o.vmax.Given();
   const double vmin = o.vmin.Number(0);
   const double vmax = o.vmax.Number(1);
   // An empty or reversed range would come out as 0 or a clamped value.
   if (limits && !(vmin < vmax))
      throw KavraUsageError("--vmin must lie below --vmax, not " + FormatNumber(vmin) + " and " + FormatNumber(vmax) +
                            (o.vmin.Given() && o.vmax.Given() ? "" : " (the other end at its default)"));
   const Target t = TargetFromOptions(o, !(process == "pair" && op == "sigmatot"));
   if (process == "brem") {
      KavraBrem brem = BremCalculator(o, context);
      return Radiative(brem, op, energy, t, limits, vmin, vmax);
   }
   if (process == "pair") {
      KavraPair pair;
      return Radiative(pair, op, energy, t, limits, vmin, vmax);
   }
   KavraNucl nucl;
   return Radiative(nucl, op, energy, t, limits, vmin, vmax);
}

int Run(const Options &o)
{
   const std::string &process = o.process;
   if (process.empty())
      throw KavraUsageError("xsec needs a process: ion, brem, pair, nucl, brem-diff, pair-diff or nucl-diff");
   if (o.operation.empty() && (process == "ion" || process == "brem" || process == "pair" || process == "nucl"))
      throw KavraUsageError("xsec " + process + " needs an operation" +
                            (process == "ion" ? ": acoeff or dedx" : ": bcoeff, dedx, sigmatot or lambda"));

   const double value = Evaluate(o);
   if (std::isnan(value))
      throw std::runtime_error("xsec " + process + (o.operation.empty() ? "" : " " + o.operation) +
                               ": the result is not a number for these arguments");
   std::cout << FormatNumber(value) << '\n';
   return 0;
}

} // namespace

KavraCommand AddXsec(CLI::App &program)
{
   CLI::App *command = program.add_subcommand("xsec", kDescription);
   command->footer(kFooter);
   auto o = std::make_shared<Options>();
   o->command = command;
   command->add_option("process", o->process, "ion, brem, pair, nucl, brem-diff, pair-diff or nucl-diff")
      ->option_text("PROCESS");
   command->add_option("operation", o->operation, "acoeff, dedx (ion); bcoeff, dedx, sigmatot, lambda")
      ->option_text("[OPERATION]");
   o->energy.Add(*command, "--energy", "GEV", "total energy of the muon", PositiveNumber());
   o->medium.Add(*command, false);
   o->z.Add(*command, "--z", "Z", "atomic number of one element", WholeCount());
   o->a.Add(*command, "--a", "A", "mass number of that element", PositiveNumber());
   o->vmin.Add(*command, "--vmin", "V", "lower limit of v (default: the process's)", Between(0, 1));
   o->vmax.Add(*command, "--vmax", "V", "upper limit of v (default: the process's)", Between(0, 1));
   o->type.Add(*command, "--type", "1|2", "bremsstrahlung parameterisation (default 2, as in the tables)",
               OneOf({"1", "2"}));
   o->model.Add(*command, "--model", "NAME", "another cross section: kkp (brem); default: the propagator's",
                OneOf({"default", "kkp"}));
   o->v.Add(*command, "--v", "V", "fraction of the energy lost (the -diff functions)", StrictlyBetween(0, 1));
   o->rho.Add(*command, "--rho", "RHO", "asymmetry of the pair (pair-diff)", Between(-1, 1));
   AddQuiet(*command);
   AddPhysics(*command, o->physics);
   return {command, [o] { return Run(*o); }};
}

} // namespace kavracli
