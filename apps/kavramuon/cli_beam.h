// What the propagating subcommands need besides their beam: the generator
// options, the continuous model, the tables' highest energy, and
// propagators and layer stacks built with the library's start-up line kept
// off standard output (and a warning when a table integral failed).
#ifndef KAVRAMUON_CLI_BEAM_H
#define KAVRAMUON_CLI_BEAM_H

#include "KavraBlocks.h"
#include "KavraLayers.h"
#include "KavraMedia.h"
#include "KavraMuon.h"
#include "KavraTarget.h"
#include "cli_options.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavracli {

// The library's default seed, also the productions' default.
using kavramuon::kDefaultSeed;

struct KavraGenerator {
   // The production's block streams of the 64-bit Mersenne Twister (the
   // default, --engine mt64), or the one sequence of the basic generator
   // through one propagator (--engine basic).
   bool production = true;
   std::uint64_t seed = kDefaultSeed;
};

struct KavraGeneratorOptions {
   KavraValue seed;
   KavraValue engine;

   // withEngine: the command offers --engine (propagate); otherwise it always
   // runs a production (survival).
   void Add(CLI::App &command, bool withEngine);
   KavraGenerator Read() const;
};

// --continuous frozen|integrated.
CLI::Option *AddContinuousModel(CLI::App &command, KavraValue &value);
KavraContinuousModel ContinuousModel(const KavraValue &value);

// The tables' highest energy: --max-energy, or by default the highest start
// energy (at least 10 GeV), since tables need to reach no higher than the
// muons start. startOption names the option that gave that start energy.
// Fails when a start energy lies above it.
double MaxEnergy(const KavraValue &maxEnergy, double highestStart, const std::string &startOption);

// Checks a start energy: above the muon mass and at most the maximum.
void CheckStartEnergy(const std::string &option, double energy, double emax);

// Builds the propagator with the physics set (its generator the library's
// default); the library's start-up line is dropped, and table integrals that
// did not converge give one warning line on standard error.
std::unique_ptr<KavraMuon> BuildPropagator(const kavramuon::KavraMedium &medium, double emax,
                                           const kavramuon::KavraPhysics &physics = {});
// The same for a stack of layers, with the continuous model set on every
// medium.
std::unique_ptr<kavramuon::KavraLayers> BuildLayers(const std::vector<kavramuon::KavraLayer> &layers,
                                                    KavraContinuousModel model,
                                                    const kavramuon::KavraPhysics &physics = {});

// What a command's muons cross, with the continuous model set: the
// propagator of `medium` when there is one (the run gives its distance),
// else the stack of `layers`, with the physics set.
kavramuon::KavraTarget BuildTarget(const std::optional<kavramuon::KavraMedium> &medium,
                                   const std::vector<kavramuon::KavraLayer> &layers, double emax,
                                   KavraContinuousModel model, const kavramuon::KavraPhysics &physics = {});

} // namespace kavracli

#endif
