#include "cli_beam.h"

#include "KavraUtils.h"
#include "cli_quiet.h"
#include "cli_rows.h"

#include <algorithm>
#include <cmath>

namespace kavracli {

void AddGeneratorOptions(KavraArgs &args)
{
   args.Add({"seed", "", "S",
             "seed of the generator (default: the library's, 65539);\n"
             "below 2^31 for the basic engine"});
   args.Add({"engine", "", "basic|mt64",
             "generator: basic (31-bit, period 2^31, the default) or\n"
             "mt64 (64-bit Mersenne Twister, for long productions)"});
}

KavraGenerator GeneratorFromArgs(const KavraArgs &args)
{
   KavraGenerator generator;
   const std::string engine = args.Choice("engine", {"basic", "mt64"}, "basic");
   generator.engine = engine == "mt64" ? KavraRandomEngine::kMersenne64 : KavraRandomEngine::kBasic;
   if (args.Has("seed")) {
      // The basic generator keeps 31 bits of state: seeds s and s + 2^31
      // would give the same sequence.
      const std::uint64_t max = generator.engine == KavraRandomEngine::kBasic ? 0x7fffffffu : 0xffffffffu;
      generator.seed = static_cast<unsigned int>(args.Unsigned("seed", max));
      generator.seeded = true;
   }
   return generator;
}

KavraSpectrum KavraSpectrum::Fixed(double energy)
{
   KavraSpectrum spectrum;
   spectrum.fEmin = spectrum.fEmax = energy;
   return spectrum;
}

KavraSpectrum KavraSpectrum::PowerLaw(double gamma, double emin, double emax, unsigned int seed)
{
   KavraSpectrum spectrum;
   spectrum.fPowerLaw = true;
   spectrum.fGamma = gamma;
   spectrum.fEmin = emin;
   spectrum.fEmax = emax;
   spectrum.fEngine.seed(seed);
   return spectrum;
}

double KavraSpectrum::Next()
{
   if (!fPowerLaw) return fEmin;
   // u in (0, 1) from 53 random bits; inverse of the cumulative distribution
   // of E^-gamma, written with expm1/log1p so that gamma near 1 stays exact.
   const double u = (static_cast<double>(fEngine() >> 11) + 0.5) * 0x1p-53;
   const double e1 = 1 - fGamma;
   const double logRatio = std::log(fEmax / fEmin);
   double energy;
   if (std::fabs(e1 * logRatio) < 1e-12)
      energy = fEmin * std::exp(u * logRatio);
   else
      energy = fEmin * std::exp(std::log1p(u * std::expm1(e1 * logRatio)) / e1);
   return std::min(fEmax, std::max(fEmin, energy));
}

std::string KavraSpectrum::Describe() const
{
   if (!fPowerLaw) return FormatNumber(fEmin) + " GeV";
   return "E^-" + FormatNumber(fGamma) + " from " + FormatNumber(fEmin) + " to " + FormatNumber(fEmax) + " GeV";
}

void AddSpectrumOptions(KavraArgs &args)
{
   args.Add({"energy", "", "GEV", "start energy of every muon (total energy, GeV)"});
   args.Add({"spectrum", "", "powerlaw", "draw start energies from dN/dE ~ E^-gamma instead"});
   args.Add({"gamma", "", "G", "spectral index of the power law"});
   args.Add({"emin", "", "GEV", "lowest energy of the power law"});
   args.Add({"emax", "", "GEV", "highest energy of the power law"});
}

KavraSpectrum SpectrumFromArgs(const KavraArgs &args, const KavraGenerator &generator)
{
   args.Exclusive({"energy", "spectrum"});
   if (!args.Has("spectrum")) {
      for (const char *name : {"gamma", "emin", "emax"})
         if (args.Has(name)) throw KavraUsageError(std::string("--") + name + " applies only with --spectrum powerlaw");
      return KavraSpectrum::Fixed(args.Positive("energy"));
   }
   args.Choice("spectrum", {"powerlaw"}, "powerlaw");
   const double gamma = args.Number("gamma");
   const double emin = args.Positive("emin");
   const double emax = args.Positive("emax");
   if (!(emin < emax)) throw KavraUsageError("--emin must be below --emax");
   return KavraSpectrum::PowerLaw(gamma, emin, emax, generator.seed);
}

void AddMaxEnergyOption(KavraArgs &args)
{
   args.Add({"max-energy", "", "GEV",
             "highest energy of the tables (default: the highest\n"
             "start energy, at least 10 GeV; lower is faster to build)"});
}

double MaxEnergyFromArgs(const KavraArgs &args, double highestStart)
{
   const double emax = args.Has("max-energy") ? args.Positive("max-energy") : std::max(10.0, highestStart);
   // The tables start at 1 GeV and the cross sections are not meant for
   // energies beyond 1e11 GeV.
   if (!(emax > 1) || emax > 1e11)
      throw KavraUsageError("--max-energy must lie above 1 GeV and at most 1e11 GeV, not " + FormatNumber(emax));
   return emax;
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

std::unique_ptr<KavraMuon> BuildPropagator(const kavramuon::KavraMedium &medium, double emax, const KavraGenerator &generator)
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

KavraTrack StartTrack(std::uint64_t index, double energy)
{
   KavraTrack track;
   track.label1 = static_cast<std::int32_t>(index & 0x7fffffff);
   track.energy = energy;
   track.ux = 0;
   track.uy = 0;
   track.uz = 1;
   return track;
}

} // namespace kavracli
