// Muons sampled from the underground flux, for detector simulations: N
// muons at one depth, each an actually propagated surface muon (so that
// energy and direction at the detector stay correlated with each other and
// with the surface), with a position on a sampling surface and the exposure
// time that N muons represent.
//
// Method: the flux is first computed at the depth (KavraFlux, to
// settings.precision), which fixes every stratum's energy density q_k. Then
// muons are proposed from the mixture of the strata, stratum k with
// probability B_k / sum B, where B_k bounds the stratum's weight
// w = solid angle x Phi_0 / q_k (times cos theta for a disc); a proposal is
// accepted with probability w / B_k, propagated, and kept if it gets through.
// The kept muons are then distributed as the underground flux itself, I dOmega
// through a sphere, I cos(theta) dOmega through a horizontal disc. (A weight
// above its bound would bias the draw: such proposals are counted in
// `overweight`, 0 for a sound bound.)
//
// Surfaces (the detector's frame, z up, the origin at the detector):
//  - disc:R: the horizontal disc of radius R (m) at z = 0, crossed at a
//    point uniform over it; rate pi R^2 x the horizontal flux;
//  - sphere:R: the sphere of radius R about the origin, entered at the point
//    where the muon's line, uniform over the disc of radius R across its
//    direction, meets it; rate pi R^2 x the total flux (unit sphere).
// The exposure time of N muons is N / rate, with the flux's relative error.
//
// Streams: proposal block b draws from the production streams of the seed
// KavraSurvivalRowSeed(seed, kSampleRow) (KavraBlocks.h), as the flux's
// cells do; the first N kept muons in block order are the sample, the same
// on any number of threads.
#ifndef KAVRAFLUXSAMPLING_H
#define KAVRAFLUXSAMPLING_H

#include "KavraFlux.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kavramuon {

struct KavraSampleSettings {
   enum class Surface { kDisc, kSphere };
   Surface surface = Surface::kDisc;
   double radius = 1; // m
   std::uint64_t muons = 1000;
   std::size_t blockSize = 4096; // proposals per block
};

// One sampled muon at the detector.
struct KavraSampledMuon {
   std::uint64_t index = 0;
   double energy = 0;              // GeV, at the detector
   double x = 0, y = 0, z = 0;     // m, on the sampling surface
   double ux = 0, uy = 0, uz = -1; // direction of motion (after the deflections on the way)
   double zenith = 0, azimuth = 0; // radians: where it came from at the detector, as drawn
   double surfaceEnergy = 0;       // GeV
   double surfaceZenith = 0;       // radians, where its path left the ground
};

// The sampler of one depth (settings.depths holds one; settings.angular
// must be true). Construction computes the flux there (to
// settings.precision), so the rate and the exposure time are known before
// any muon is drawn. Throws std::invalid_argument for more than one depth, a
// radius that is not finite positive, 0 muons, a block size of 0, a depth no
// muon reaches, and whatever KavraFlux throws; KavraCancelled when cancelled.
class KavraFluxSampler {
public:
   KavraFluxSampler(const KavraMuon &medium, const KavraFluxSettings &settings, const KavraSampleSettings &sample,
                    const KavraRunOptions &options = {});
   KavraFluxSampler(const KavraLayers &layers, const KavraFluxSettings &settings, const KavraSampleSettings &sample,
                    const KavraRunOptions &options = {});
   ~KavraFluxSampler();

   const KavraFluxTable &Flux() const { return fFlux; }
   double Area() const { return fArea; } // cm2: pi R^2
   double Rate() const { return fRate; } // 1/s through the surface
   double RateError() const { return fRateError; }
   double Exposure() const { return fExposure; } // s, of the sample's N muons
   double ExposureError() const { return fExposureError; }

   // Draws the sample; `each` receives the muons in order on the calling
   // thread. Run again, it gives the same muons.
   void Run(const std::function<void(const KavraSampledMuon &)> &each);
   std::vector<KavraSampledMuon> Run();
   // Of the last run: proposals drawn, proposals propagated, and proposals
   // whose weight was above its stratum's bound (0 for a sound bound).
   std::uint64_t Proposed() const { return fProposed; }
   std::uint64_t Propagated() const { return fPropagated; }
   std::uint64_t Overweight() const { return fOverweight; }

private:
   struct Engine;
   void Prepare();

   std::unique_ptr<Engine> fEngine;
   KavraSampleSettings fSample;
   KavraFluxTable fFlux;
   double fArea = 0, fRate = 0, fRateError = 0, fExposure = 0, fExposureError = 0;
   std::uint64_t fProposed = 0, fPropagated = 0, fOverweight = 0;
};

} // namespace kavramuon

#endif
