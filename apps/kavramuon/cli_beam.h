// What the propagating subcommands share: the generator options, the
// start-energy spectrum, and building a propagator with the library's
// messages kept off standard output.
#ifndef KAVRAMUON_CLI_BEAM_H
#define KAVRAMUON_CLI_BEAM_H

#include "KavraMedia.h"
#include "KavraMuon.h"
#include "cli_args.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace kavracli {

struct KavraGenerator {
   KavraRandomEngine engine = KavraRandomEngine::kBasic;
   bool seeded = false; // --seed given; else the library's default seed
   unsigned int seed = 65539;
};

void AddGeneratorOptions(KavraArgs &args);
KavraGenerator GeneratorFromArgs(const KavraArgs &args);

// Start energies: one energy, or a power law dN/dE ~ E^-gamma on [emin, emax]
// drawn from its own generator (seeded like the propagator), so that the
// propagator's sequence is the same whatever the spectrum.
class KavraSpectrum {
public:
   static KavraSpectrum Fixed(double energy);
   static KavraSpectrum PowerLaw(double gamma, double emin, double emax, unsigned int seed);

   double Next();
   double Highest() const { return fEmax; }
   std::string Describe() const;

private:
   bool fPowerLaw = false;
   double fGamma = 0;
   double fEmin = 0;
   double fEmax = 0;
   std::mt19937_64 fEngine;
};

void AddSpectrumOptions(KavraArgs &args);
KavraSpectrum SpectrumFromArgs(const KavraArgs &args, const KavraGenerator &generator);

void AddMaxEnergyOption(KavraArgs &args);
// --max-energy, or by default the highest start energy (at least 10 GeV):
// tables need to reach no higher than the muons start. Fails when a start
// energy lies above it.
double MaxEnergyFromArgs(const KavraArgs &args, double highestStart);

// Checks a start energy: above the muon mass and at most the maximum.
void CheckStartEnergy(const std::string &option, double energy, double emax);

// Builds the propagator; the library's start-up line is dropped.
std::unique_ptr<KavraMuon> BuildPropagator(const kavramuon::KavraMedium &medium, double emax, const KavraGenerator &generator);

// The track every beam muon starts with: at the origin, moving along +z.
KavraTrack StartTrack(std::uint64_t index, double energy);

} // namespace kavracli

#endif
