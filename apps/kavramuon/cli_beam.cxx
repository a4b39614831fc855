#include "cli_beam.h"

#include "KavraUtils.h"
#include "cli_quiet.h"
#include "cli_rows.h"

#include <algorithm>

namespace kavracli {

namespace {

constexpr unsigned int kBasicSeedMax = 0x7fffffffu; // the basic generator keeps 31 bits of state
constexpr unsigned int kSeedMax = 0xffffffffu;
constexpr double kLowestDefaultMaxEnergy = 10; // GeV: short tables are quick to build anyway

} // namespace

void KavraGeneratorOptions::Add(CLI::App &command)
{
   seed.Add(command, "--seed", "S",
            "seed of the generator (default: the library's, 65539);\nbelow 2^31 for the basic engine",
            Digits(kSeedMax));
   engine.Add(
      command, "--engine", "basic|mt64",
      "generator: basic (31-bit, period 2^31, the default) or\nmt64 (64-bit Mersenne Twister, for long productions)",
      OneOf({"basic", "mt64"}));
}

KavraGenerator KavraGeneratorOptions::Read() const
{
   KavraGenerator generator;
   generator.engine = engine.Text("basic") == "mt64" ? KavraRandomEngine::kMersenne64 : KavraRandomEngine::kBasic;
   if (seed.Given()) {
      const unsigned long long value = std::stoull(seed.Text());
      // Seeds s and s + 2^31 would give the basic generator the same sequence.
      if (generator.engine == KavraRandomEngine::kBasic && value > kBasicSeedMax)
         throw KavraUsageError("--seed: must be a whole number from 0 to " + std::to_string(kBasicSeedMax) +
                               " for the basic engine, not '" + seed.Text() + "'");
      generator.seed = static_cast<unsigned int>(value);
      generator.seeded = true;
   }
   return generator;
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
                                           const KavraGenerator &generator)
{
   std::unique_ptr<KavraMuon> muon;
   {
      KavraQuietCout quiet;
      muon = std::make_unique<KavraMuon>(medium.composition, medium.density, emax);
   }
   if (generator.engine != KavraRandomEngine::kBasic) muon->SetRandomEngine(generator.engine);
   if (generator.seeded) muon->SetSeed(generator.seed);
   return muon;
}

} // namespace kavracli
