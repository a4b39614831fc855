#include "cli_beam.h"

#include "KavraUtils.h"
#include "cli_rows.h"

#include <fmt/core.h>

#include <algorithm>
#include <limits>

namespace kavracli {

namespace {

constexpr double kLowestDefaultMaxEnergy = 10; // GeV: short tables are quick to build anyway

void WarnFailedIntegrals(const KavraMuon &muon, const std::string &medium)
{
   const unsigned long long failed = muon.GetFailedIntegrals();
   if (failed == 0) return;
   fmt::print(stderr,
              "kavramuon: warning: {} table integral{} of {} did not converge to the relative tolerance 1e-4; "
              "its tables may be inaccurate\n",
              failed, failed == 1 ? "" : "s", medium);
}

} // namespace

void KavraGeneratorOptions::Add(CLI::App &command, bool withEngine)
{
   seed.Add(command, "--seed", "S",
            withEngine ? "seed of the production (default 65539), 0 to 2^64-1;\nbelow 2^31 with --engine basic"
                       : "seed of the production (default 65539), 0 to 2^64-1",
            Digits(std::numeric_limits<std::uint64_t>::max()));
   if (!withEngine) return;
   engine.Add(command, "--engine", "mt64|basic",
              "generator: mt64 (the default) runs the production: every\n"
              "block of 4096 muons draws its own 64-bit Mersenne Twister\n"
              "streams seeded from (seed, block), on any number of threads\n"
              "or shards; basic draws the one sequence of the 31-bit basic\n"
              "generator (period 2^31) through one propagator, on one\n"
              "thread, as kavramuon propagate did before productions and as\n"
              "the C++ single-propagator interface does (no --threads,\n"
              "--shard)",
              OneOf({"mt64", "basic"}));
}

KavraGenerator KavraGeneratorOptions::Read() const
{
   KavraGenerator generator;
   generator.production = !engine.Option() || engine.Text("mt64") == "mt64";
   if (seed.Given()) {
      const unsigned long long value = std::stoull(seed.Text());
      // Seeds s and s + 2^31 would give the basic generator the same sequence.
      if (!generator.production && !kavramuon::KavraSeedFits(value, KavraRandomEngine::kBasic))
         throw KavraUsageError("--seed: must be a whole number from 0 to " +
                               std::to_string(kavramuon::kBasicSeedLimit - 1) + " for the basic engine, not '" +
                               seed.Text() + "'");
      generator.seed = value;
   }
   return generator;
}

CLI::Option *AddContinuousModel(CLI::App &command, KavraValue &value)
{
   return value.Add(command, "--continuous", "frozen|integrated",
                    "continuous step: frozen (a, b and the scattering momentum\n"
                    "of the step's start, the default) or integrated (followed\n"
                    "along the step; the default of a --physics set with the\n"
                    "integrated step, as precise)",
                    OneOf({"frozen", "integrated"}));
}

KavraContinuousModel ContinuousModel(const KavraValue &value)
{
   return value.Text("frozen") == "integrated" ? KavraContinuousModel::kIntegrated : KavraContinuousModel::kFrozen;
}

double MaxEnergy(const KavraValue &maxEnergy, double highestStart, const std::string &startOption)
{
   using kavramuon::kTableEmax;
   using kavramuon::kTableEmin;
   if (maxEnergy.Given()) {
      const double emax = maxEnergy.Number();
      if (!(emax > kTableEmin) || emax > kTableEmax)
         throw KavraUsageError("--max-energy must lie above " + FormatNumber(kTableEmin) + " GeV and at most " +
                               FormatNumber(kTableEmax) + " GeV, not " + maxEnergy.Text());
      return emax;
   }
   if (highestStart > kTableEmax)
      throw KavraUsageError(startOption + " " + FormatNumber(highestStart) + " GeV lies above " +
                            FormatNumber(kTableEmax) + " GeV, the highest energy of the tables");
   return std::max(kLowestDefaultMaxEnergy, highestStart);
}

void CheckStartEnergy(const std::string &option, double energy, double emax)
{
   if (!(energy > kavramuon::kMuonMass))
      throw KavraUsageError(option + " must be above the muon mass (" + FormatNumber(kavramuon::kMuonMass) +
                            " GeV), not " + FormatNumber(energy));
   if (energy > emax)
      throw KavraUsageError(option + " " + FormatNumber(energy) + " GeV lies above --max-energy " + FormatNumber(emax) +
                            " GeV");
}

std::unique_ptr<KavraMuon> BuildPropagator(const kavramuon::KavraMedium &medium, double emax,
                                           const kavramuon::KavraPhysics &physics)
{
   auto muon = std::make_unique<KavraMuon>(medium.composition, medium.density, emax, physics);
   WarnFailedIntegrals(*muon, medium.name);
   return muon;
}

std::unique_ptr<kavramuon::KavraLayers> BuildLayers(const std::vector<kavramuon::KavraLayer> &layers,
                                                    KavraContinuousModel model, const kavramuon::KavraPhysics &physics)
{
   auto stack = std::make_unique<kavramuon::KavraLayers>(layers, physics);
   stack->SetContinuousModel(model);
   for (std::size_t m = 0; m < stack->MediumCount(); ++m) {
      // The first layer of each medium names it.
      std::size_t layer = 0;
      while (stack->MediumOf(layer) != m) ++layer;
      WarnFailedIntegrals(stack->Propagator(m), "medium " + std::to_string(m) + " (" + stack->Layer(layer).medium.name +
                                                   ", layer " + std::to_string(layer) + ")");
   }
   return stack;
}

kavramuon::KavraTarget BuildTarget(const std::optional<kavramuon::KavraMedium> &medium,
                                   const std::vector<kavramuon::KavraLayer> &layers, double emax,
                                   KavraContinuousModel model, const kavramuon::KavraPhysics &physics)
{
   if (!medium)
      return kavramuon::KavraTarget(std::shared_ptr<kavramuon::KavraLayers>(BuildLayers(layers, model, physics)));
   std::shared_ptr<KavraMuon> muon = BuildPropagator(*medium, emax, physics);
   muon->SetContinuousModel(model);
   return kavramuon::KavraTarget(std::move(muon));
}

} // namespace kavracli
