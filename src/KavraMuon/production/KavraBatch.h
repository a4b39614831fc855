// Many muons in one call: the one loop "for each muon: draw its start
// energy, propagate, collect the result", for C++ users and for the
// library's own tools. A beam is a start-energy spectrum, a count, a
// distance and the start track every muon shares; results come as columns
// (one entry per muon, in muon order) or through a callback per muon. The
// loop moves muons through a target (KavraTarget.h): one medium over a
// distance or a stack of layers alike.
#ifndef KAVRABATCH_H
#define KAVRABATCH_H

#include "KavraLayers.h"
#include "KavraMuon.h"
#include "KavraTarget.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kavramuon {

// Start energies (total energy, GeV): one fixed energy, or a power law
// dN/dE ~ E^-gamma on [emin, emax]. The factories throw
// std::invalid_argument for an energy that is not a finite positive number,
// a non-finite gamma, or emin >= emax.
class KavraSpectrum {
public:
   static KavraSpectrum Fixed(double energy);
   static KavraSpectrum PowerLaw(double gamma, double emin, double emax);

   bool IsFixed() const { return !fPowerLaw; }
   double Gamma() const { return fGamma; }
   double Lowest() const { return fEmin; }
   double Highest() const { return fEmax; }
   // The energy at cumulative probability u in (0, 1): the inverse of the
   // spectrum's distribution function (the fixed energy for any u).
   double Sample(double u) const;
   // "1000 GeV" or "E^-2.7 from 10 to 1e+06 GeV".
   std::string Describe() const;

private:
   bool fPowerLaw = false;
   double fGamma = 0;
   double fEmin = 1000;
   double fEmax = 1000;
};

// Uniform numbers in (0, 1) for start energies, from their own 64-bit
// Mersenne Twister (UniformFromBits), so that the
// propagator's sequence is the same whatever the spectrum.
class KavraEnergySource {
public:
   KavraEnergySource(const KavraSpectrum &spectrum, std::uint64_t seed);
   KavraEnergySource(const KavraSpectrum &spectrum, std::seed_seq &seeds);
   double Next();

private:
   KavraSpectrum fSpectrum;
   std::mt19937_64 fEngine;
};

// What every muon of a beam shares.
struct KavraBeam {
   KavraSpectrum spectrum = KavraSpectrum::Fixed(1000);
   std::uint64_t count = 0;
   // m. Through layers: 0 (the whole stack) or the stack's total thickness.
   double distance = 0;
   // Seed of the start-energy generator (not of the propagator).
   std::uint64_t energySeed = 65539;
   // Position, direction and time of every start track; its energy is
   // replaced by the spectrum's draw and label1 by the muon's index
   // (modulo 2^31). Default: at the origin, moving along +z, at time 0.
   KavraTrack start;
   bool recordLosses = false;
};

// The start track of muon `index` of a beam whose muons share `start`:
// `start` with the energy `energy` and label1 the index modulo 2^31.
KavraTrack KavraStartTrack(const KavraTrack &start, std::uint64_t index, double energy);

// One propagated muon as a callback sees it. The references are valid only
// during the call.
struct KavraMuonOutcome {
   std::uint64_t index;
   const KavraTrack &start;
   const KavraTrack &end;
   double range;      // m, start to end
   double pathLength; // m
   bool survived;
   const std::vector<KavraStochasticLoss> &losses; // empty unless recorded
   // Through layers: the layer where the muon ended (where it stopped, or
   // the last layer if it came through); empty for one propagator.
   std::optional<std::uint32_t> layer = std::nullopt;
};
using KavraMuonCallback = std::function<void(const KavraMuonOutcome &)>;
// The start track of muon `index`.
using KavraStartSource = std::function<KavraTrack(std::uint64_t index)>;

// Columns of a batch, named as the command line's columns. Tracks: one
// entry per muon in muon order; losses: one entry per recorded interaction,
// in muon order, with the index of its muon. `layer` is filled only through
// layers (hasLayers), and is empty otherwise.
struct KavraBatchResult {
   std::vector<double> startEnergy, finalEnergy, x, y, z, ux, uy, uz, time, range, pathLength;
   std::vector<std::uint8_t> survived;
   std::vector<std::uint32_t> layer;
   bool hasLayers = false;
   struct Losses {
      std::vector<std::uint64_t> index;
      std::vector<KavraProcess> process;
      std::vector<double> x, y, z, time, energy, lost;
      std::vector<std::int32_t> pdg;
      std::vector<std::uint32_t> layer; // filled only through layers, as the muons' layer
      std::size_t Size() const { return index.size(); }
   } losses;

   std::size_t Size() const { return finalEnergy.size(); }
   void Reserve(std::size_t muons);
   // Appends one muon (its layer when it has one: then hasLayers is set).
   void Add(const KavraMuonOutcome &muon);
   // Appends all of `more` (the same kind of result: both with layers or
   // both without, else std::invalid_argument).
   void Append(const KavraBatchResult &more);
};

// The one beam loop: muons 0 .. count - 1 with the start tracks of
// `startOf`, each one Propagate call on the target, in order, so that the
// generators run on as for the same calls made one by one. The target's
// recording setting is set to `recordLosses` for the loop and restored
// afterwards (also when `each` throws, which ends the loop). Throws
// std::invalid_argument, before that muon is propagated, for a start track
// with a coordinate, direction cosine, time or energy that is not finite, a
// direction that is not a unit vector (TrackGeometryProblem) or an energy
// above the target's MaxEnergy (which the propagator would refuse).
void KavraPropagateEach(KavraTarget target, std::uint64_t count, const KavraStartSource &startOf, bool recordLosses,
                        const KavraMuonCallback &each);
// The same over `distance` on one propagator (KavraTarget(propagator,
// distance)).
void KavraPropagateEach(KavraMuon &propagator, std::uint64_t count, const KavraStartSource &startOf, double distance,
                        bool recordLosses, const KavraMuonCallback &each);

// A beam: start energies drawn in muon order from a KavraEnergySource
// seeded with beam.energySeed, through KavraBeamTarget(target, beam).
// Throws std::invalid_argument before any muon is propagated when the
// spectrum reaches above the target's MaxEnergy or the beam's distance does
// not fit the target (see KavraBeamTarget).
void KavraPropagateBeam(const KavraTarget &target, const KavraBeam &beam, const KavraMuonCallback &each);
KavraBatchResult KavraPropagateBeam(const KavraTarget &target, const KavraBeam &beam);
// The same through KavraTarget(propagator) over beam.distance, or
// KavraTarget(layers).
void KavraPropagateBeam(KavraMuon &propagator, const KavraBeam &beam, const KavraMuonCallback &each);
KavraBatchResult KavraPropagateBeam(KavraMuon &propagator, const KavraBeam &beam);
void KavraPropagateBeam(KavraLayers &layers, const KavraBeam &beam, const KavraMuonCallback &each);
KavraBatchResult KavraPropagateBeam(KavraLayers &layers, const KavraBeam &beam);
// What the beam's muons cross: one medium over beam.distance (or, for 0,
// over the target's own distance), or the layers (beam.distance 0, the
// whole stack, or the stack's total thickness). Throws
// std::invalid_argument for any other distance.
KavraTarget KavraBeamTarget(const KavraTarget &target, const KavraBeam &beam);
KavraTarget KavraBeamTarget(KavraMuon &propagator, const KavraBeam &beam);
KavraTarget KavraBeamTarget(KavraLayers &layers, const KavraBeam &beam);

} // namespace kavramuon

#endif
