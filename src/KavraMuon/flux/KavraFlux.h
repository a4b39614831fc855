// Muons underground: the sea-level flux (KavraSurfaceFlux) folded with the
// propagation through an overburden (KavraOverburden) at a list of depths.
// For every depth: the vertical intensity I(h) (cm^-2 s^-1 sr^-1), the flux
// through a sphere of unit cross-section Phi = integral of I dOmega and
// through a horizontal surface, integral of I cos(theta) dOmega
// (cm^-2 s^-1), both over zenith angles up to zenithMax, the mean energy at
// depth (GeV), the energy spectrum at depth and the zenith (and, for a
// mountain, azimuth) distribution, each with its statistical error.
//
// The method. I(theta, phi) = integral dE Phi_0(E, theta_s) P(E, path), with
// Phi_0 the surface flux at the angle theta_s where the path leaves the
// ground and P the probability that a muon of surface energy E crosses the
// path. Every estimate is a mean over muons actually propagated:
//  - the directions: the vertical is one cell; the zenith range is cut into
//    bins (strata) uniform in cos theta (times azimuth bins for a mountain),
//    each drawn uniformly in cos theta and azimuth, so that the sum of the
//    strata's means is the integral over the solid angle;
//  - the surface energies of a cell are drawn from a piecewise power law in
//    E (KavraEnergyProposal) above E_min, the energy whose continuous-only
//    range (KavraMuon::GetContinuousRange, losses below v_cut only) equals
//    the cell's shortest path: a muon below it cannot get through, since
//    stochastic losses only take energy away, so P = 0 there. Each muon
//    weighs Phi_0 / q (q its density), and contributes its weight where it
//    gets through. By the same bound a muon is dropped, along its path
//    (followed in pieces), once the rest of the path is beyond its
//    continuous-only range. The power law follows Phi_0 times the survival observed
//    so far in each energy interval (at least a small floor), so later
//    rounds put their muons where they count;
//  - adaptive rounds: each round draws new blocks of muons, with densities
//    and allocations fixed from the rounds before (the strata's share by
//    Neyman's rule), until the relative error of the vertical intensity and
//    of both fluxes is at most `precision`. A density chosen from earlier
//    rounds leaves every later muon's weighted contribution unbiased, so the
//    mean over all rounds is unbiased.
// The errors are the standard errors of the means (summed in quadrature over
// strata; for the mean energy, a ratio, by the delta method).
//
// Reproducibility. Block b of cell k of depth d draws from the production
// streams (KavraBlocks.h) of the seed KavraSurvivalRowSeed(seed, row) for the
// cell's row (d, k), the directions and energies from stream 0 and medium m's
// propagation from stream 1 followed by m; blocks are computed on any number
// of threads and added in block order, so the result is the same for any
// number of threads.
//
// Tables. The propagators' tables are built once per medium (by the caller,
// up to the highest surface energy) and copied, never rebuilt, for every
// thread; all depths and directions share them.
#ifndef KAVRAFLUX_H
#define KAVRAFLUX_H

#include "KavraLayers.h"
#include "KavraMuon.h"
#include "KavraOverburden.h"
#include "KavraProduction.h"
#include "KavraSurfaceFlux.h"
#include "KavraSurvival.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavramuon {

// GeV: the default highest surface energy folded in. Above it the flux
// beyond is below 1e-6 of the part that reaches 10 km.w.e.
constexpr double kFluxMaxEnergy = 1e7;

struct KavraFluxSettings {
   // Vertical depths of the detector below the ground, ascending: m.w.e.
   // (kMwe, 1 m.w.e. = 100 g/cm2) or metres of the overburden (kMetres).
   // For a mountain: one depth, which only names the row (the map gives the
   // paths); 0 takes the map's vertical value.
   std::vector<double> depths;
   KavraDepthScale scale = KavraDepthScale::kMwe;
   KavraOverburden overburden = KavraOverburden::Spherical();
   KavraSurfaceFlux surface = KavraSurfaceFlux::Guan();
   // Degrees: the zenith range [0, zenithMax], in (0, 90].
   double zenithMax = 90;
   // Target relative error of the vertical intensity and of both fluxes, in (0, 1).
   double precision = 0.01;
   std::uint64_t seed = 65539;
   // GeV: the highest surface energy (at most the tables' and the surface
   // table's highest).
   double maxEnergy = kFluxMaxEnergy;
   // false: only the vertical intensity (total and horizontal flux, mean
   // energy and distributions are left at 0).
   bool angular = true;
   // Strata in cos theta over the zenith range, and in azimuth (a mountain).
   std::size_t zenithBins = 20;
   std::size_t azimuthBins = 12;
   // Edges of the spectrum at depth (GeV, ascending); empty: 5 per decade
   // from 0.1 GeV to maxEnergy.
   std::vector<double> energyEdges;
   // Muons per block, and at most this many muons per depth: a depth that
   // has not reached the precision within it stops there (its last round cut
   // to what is left, shared over its cells as that round would have shared
   // it) and is reported unconverged. At least two muons per cell of a
   // depth (the vertical and every stratum), so that every estimate has an
   // error.
   std::size_t blockSize = 256;
   std::uint64_t maxMuons = 10000000;
};

// A histogram: edges (n + 1), values and their errors (n).
struct KavraFluxHistogram {
   std::vector<double> edges, value, error;
};

// Per depth, in order: columns (one entry per depth) and distributions.
struct KavraFluxTable {
   std::vector<double> depth;     // m.w.e.
   std::vector<double> thickness; // m of the vertical column above the detector (0 for a mountain)
   std::vector<double> verticalIntensity, verticalIntensityError;   // cm^-2 s^-1 sr^-1
   std::vector<double> totalFlux, totalFluxError;                   // cm^-2 s^-1, unit sphere
   std::vector<double> horizontalFlux, horizontalFluxError;         // cm^-2 s^-1, horizontal surface
   std::vector<double> meanEnergy, meanEnergyError;                 // GeV, muons through the unit sphere
   std::vector<double> verticalMeanEnergy, verticalMeanEnergyError; // GeV, vertical muons
   std::vector<std::uint64_t> muons;                                // propagated
   std::vector<std::uint8_t> converged;                             // the precision was reached
   // The precision reached: the largest relative error of the vertical
   // intensity and (unless only the vertical was asked for) both fluxes.
   std::vector<double> reached;
   // Spectra at depth against the energy there: dI/dE of the vertical
   // (cm^-2 s^-1 sr^-1 GeV^-1) and dPhi/dE through the unit sphere
   // (cm^-2 s^-1 GeV^-1).
   std::vector<KavraFluxHistogram> verticalSpectrum, spectrum;
   // Over the strata, edges in cos theta (ascending): the flux through the
   // unit sphere in each bin (cm^-2 s^-1) and the mean intensity there
   // (cm^-2 s^-1 sr^-1); over azimuth bins (edges in radians) the flux in
   // each (a mountain; one bin otherwise).
   std::vector<KavraFluxHistogram> zenithFlux, zenithIntensity, azimuthFlux;
   std::size_t Size() const { return depth.size(); }
};

// The table through one medium (the overburden all of it) or through layers
// (the top of the stack at the ground; a depth must lie within the stack).
// The propagators serve as the model: their tables are copied, never
// rebuilt, and the muons are propagated with their physics (the set their
// tables were built with, KavraPhysics) and continuous model. The media of
// the command line and of Python are built with KavraPhysics::Precise()
// unless told otherwise. Throws std::invalid_argument
// for settings out of range (named), a muon limit below two muons per cell,
// a depth beyond the layers, a mountain over layers (a mountain's map gives
// whole paths through one medium), a surface table that does not cover the
// zenith range or the energies that reach a depth; KavraCancelled when
// options.cancel is set. options.shard must be the whole; options.progress
// counts blocks done of those scheduled.
KavraFluxTable KavraFlux(const KavraMuon &medium, const KavraFluxSettings &settings,
                         const KavraRunOptions &options = {});
KavraFluxTable KavraFlux(const KavraLayers &layers, const KavraFluxSettings &settings,
                         const KavraRunOptions &options = {});

// The intensity (cm^-2 s^-1 sr^-1) and its error along one direction
// (cos theta at the detector, azimuth in radians) at settings.depths[0],
// to settings.precision.
struct KavraFluxValue {
   double value = 0, error = 0;
   std::uint64_t muons = 0;
   bool converged = false;
};
KavraFluxValue KavraIntensityAt(const KavraMuon &medium, const KavraFluxSettings &settings, double cosZenith,
                                double azimuth = 0, const KavraRunOptions &options = {});
KavraFluxValue KavraIntensityAt(const KavraLayers &layers, const KavraFluxSettings &settings, double cosZenith,
                                double azimuth = 0, const KavraRunOptions &options = {});

// The canonical description of the settings, "key value" lines (depths,
// overburden, surface, zenith range, precision, seed, physics (the tables'
// KavraPhysicsText) and continuous model, energies, bins, the media: one
// medium, thickness 0, is written "medium ...", layers "layer I ...
// thickness T ...").
std::string KavraFluxDescription(const KavraFluxSettings &settings, const std::vector<KavraLayer> &media,
                                 const KavraPhysics &physics, KavraContinuousModel continuousModel);

} // namespace kavramuon

#endif
