// What the propagating subcommand needs besides its beam: the generator
// options, the tables' highest energy, and a propagator built with the
// library's start-up line kept off standard output.
#ifndef KAVRAMUON_CLI_BEAM_H
#define KAVRAMUON_CLI_BEAM_H

#include "KavraMedia.h"
#include "KavraMuon.h"
#include "cli_options.h"

#include <memory>
#include <string>

namespace kavracli {

struct KavraGenerator {
   KavraRandomEngine engine = KavraRandomEngine::kBasic;
   bool seeded = false; // --seed given; else the library's default seed
   unsigned int seed = 65539;
};

struct KavraGeneratorOptions {
   KavraValue seed;
   KavraValue engine;

   void Add(CLI::App &command);
   KavraGenerator Read() const;
};

// The tables' highest energy: --max-energy, or by default the highest start
// energy (at least 10 GeV), since tables need to reach no higher than the
// muons start. startOption names the option that gave that start energy.
// Fails when a start energy lies above it.
double MaxEnergy(const KavraValue &maxEnergy, double highestStart, const std::string &startOption);

// Checks a start energy: above the muon mass and at most the maximum.
void CheckStartEnergy(const std::string &option, double energy, double emax);

// Builds the propagator; the library's start-up line is dropped.
std::unique_ptr<KavraMuon> BuildPropagator(const kavramuon::KavraMedium &medium, double emax,
                                           const KavraGenerator &generator);

} // namespace kavracli

#endif
