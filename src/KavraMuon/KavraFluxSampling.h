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

struct KavraFluxSample {
   std::vector<KavraSampledMuon> muons;    // empty when delivered through a callback
   double area = 0;                        // cm2: pi R^2
   double rate = 0, rateError = 0;         // 1/s through the surface
   double exposure = 0, exposureError = 0; // s, of the N muons
   std::uint64_t proposed = 0, propagated = 0, overweight = 0;
   KavraFluxTable flux; // the flux at the depth
};

// The sample at settings.depths (one depth; settings.angular must be true).
// Throws std::invalid_argument for more than one depth, a radius that is not
// finite positive, 0 muons, a block size of 0, and whatever KavraFlux throws;
// KavraCancelled when cancelled. `each`, when given, receives the muons in
// order on the calling thread (and the result's list stays empty).
KavraFluxSample KavraSampleFlux(const KavraMuon &medium, const KavraFluxSettings &settings,
                                const KavraSampleSettings &sample, const KavraRunOptions &options = {},
                                const std::function<void(const KavraSampledMuon &)> &each = nullptr);
KavraFluxSample KavraSampleFlux(const KavraLayers &layers, const KavraFluxSettings &settings,
                                const KavraSampleSettings &sample, const KavraRunOptions &options = {},
                                const std::function<void(const KavraSampledMuon &)> &each = nullptr);

} // namespace kavramuon

#endif
