// Many muons in one call: the one loop "for each muon: draw its start
// energy, propagate, collect the result", for C++ users and for the
// library's own tools. A beam is a start-energy spectrum, a count, a
// distance and the start track every muon shares; results come as columns
// (one entry per muon, in muon order) or through a callback per muon.
#ifndef KAVRABATCH_H
#define KAVRABATCH_H

#include "KavraMuon.h"

#include <cstdint>
#include <functional>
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
// Mersenne Twister (the top 53 bits, centred in their cell), so that the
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
   double distance = 0; // m
   // Seed of the start-energy generator (not of the propagator).
   std::uint64_t energySeed = 65539;
   // Position, direction and time of every start track; its energy is
   // replaced by the spectrum's draw and label1 by the muon's index
   // (modulo 2^31). Default: at the origin, moving along +z, at time 0.
   KavraTrack start;
   bool recordLosses = false;
};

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
};
using KavraMuonCallback = std::function<void(const KavraMuonOutcome &)>;
// The start track of muon `index`.
using KavraStartSource = std::function<KavraTrack(std::uint64_t index)>;

// Columns of a batch, named as the command line's columns. Tracks: one
// entry per muon in muon order; losses: one entry per recorded interaction,
// in muon order, with the index of its muon.
struct KavraBatchResult {
   std::vector<double> startEnergy, finalEnergy, x, y, z, ux, uy, uz, time, range, pathLength;
   std::vector<std::uint8_t> survived;
   struct Losses {
      std::vector<std::uint64_t> index;
      std::vector<KavraProcess> process;
      std::vector<double> x, y, z, time, energy, lost;
      std::vector<std::int32_t> pdg;
      std::size_t Size() const { return index.size(); }
   } losses;

   std::size_t Size() const { return finalEnergy.size(); }
   void Reserve(std::size_t muons);
   void Add(const KavraMuonOutcome &muon);
};

// The one beam loop: muons 0 .. count - 1 with the start tracks of
// `startOf`, each one Propagate call over `distance` on `propagator`, in
// order, so that the propagator's generator runs on as for the same calls
// made one by one. The propagator's recording setting is set to
// `recordLosses` for the loop and restored afterwards (also when `each`
// throws, which ends the loop). Throws std::invalid_argument for a distance
// that is not a finite positive number.
void KavraPropagateEach(KavraMuon &propagator, std::uint64_t count, const KavraStartSource &startOf, double distance,
                        bool recordLosses, const KavraMuonCallback &each);

// A beam: start energies drawn in muon order from a KavraEnergySource
// seeded with beam.energySeed.
void KavraPropagateBeam(KavraMuon &propagator, const KavraBeam &beam, const KavraMuonCallback &each);
KavraBatchResult KavraPropagateBeam(KavraMuon &propagator, const KavraBeam &beam);

} // namespace kavramuon

#endif
