// Survival tables: for a grid of start energies and of thicknesses (or
// depths), the probability that a muon gets through and the energy it keeps.
// Each muon is propagated once, through the largest thickness, with the
// propagation cut at every requested thickness (KavraLayers::WithCheckpoints)
// and its energy read there.
//
// The checkpoint rule. Row i (start energy E_i) is the production
// (KavraProduction) of n muons of energy E_i through the medium or layers
// cut at the requested thicknesses d_1 < ... < d_m (so ending at d_m), with
// seed KavraSurvivalRowSeed(seed, i) and the table's block size; the energy
// at d_j is the energy with which that production's muon crosses d_j. For
// one medium the cut stack is the layers d_1, d_2 - d_1, ..., d_m - d_(m-1)
// of that medium, so row i's energies at d_m are exactly the final energies
// of that production.
//
// Against separate runs to each d_j alone (which draw other numbers, so the
// comparison is in distribution): the distance to the next stochastic
// interaction is exponential, so a step cut at a checkpoint and drawn afresh
// from there follows the same law as one drawn across it. The continuous
// step of the frozen model (the default) holds a(E) and b(E) at their values
// at the start of the step, though, and a cut starts a new step, which
// brings a cut run nearer the exact solution of dE/dx. This shows only where
// survivors end long continuous steps near the end of their range: 300 GeV
// through 1 km of water gives the survival 0.352 +- 0.0015 cut at 400 m
// against 0.345 +- 0.0015 in one layer (10^5 muons each), the survivors'
// mean energy 3.98 against 3.87 GeV; at 400 GeV (survivors' mean 69 GeV) and
// above, cut and uncut runs agree within their errors. The integrated model
// (KavraContinuousModel::kIntegrated, which follows the energy along the
// step) is meant to make the cut immaterial there too.
//
// Rows and blocks are shared out over threads as in a production, so the
// table is the same for any number of threads.
#ifndef KAVRASURVIVAL_H
#define KAVRASURVIVAL_H

#include "KavraLayers.h"
#include "KavraMuon.h"
#include "KavraProduction.h"
#include "KavraTarget.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kavramuon {

// The bounds and the number of values of an evenly spaced grid, in log10
// (KavraLogGrid) or linearly (KavraLinGrid).
class KavraSpacedGrid {
public:
   double Min() const { return fMin; }
   double Max() const { return fMax; }
   std::size_t Count() const { return fCount; }

protected:
   KavraSpacedGrid(double min, double max, std::size_t count) : fMin(min), fMax(max), fCount(count) {}
   double fMin, fMax;
   std::size_t fCount;
};

// Logarithmically spaced values MIN:MAX:COUNT: min (max/min)^(i/(count-1)),
// i = 0 .. count - 1, the first exactly min and the last exactly max.
// Throws std::invalid_argument unless 0 < min, both finite, count >= 1,
// min < max for count >= 2 and min == max for count 1.
class KavraLogGrid : public KavraSpacedGrid {
public:
   KavraLogGrid(double min, double max, std::size_t count);
   // "MIN:MAX:COUNT", e.g. "1e2:1e6:21" (the bounds finite numbers, the
   // count in digits); `what` names the grid in messages (empty: nothing).
   static KavraLogGrid Parse(const std::string &text, const std::string &what = "grid");
   std::vector<double> Values() const;
};

// Evenly spaced values lin:MIN:MAX:COUNT: min + (max - min) i / (count - 1),
// i = 0 .. count - 1, the first exactly min and the last exactly max.
// Throws std::invalid_argument unless both bounds are finite, count >= 1,
// min < max for count >= 2 and min == max for count 1.
class KavraLinGrid : public KavraSpacedGrid {
public:
   KavraLinGrid(double min, double max, std::size_t count);
   // "lin:MIN:MAX:COUNT", e.g. "lin:0:3000:7"; `what` as for KavraLogGrid.
   static KavraLinGrid Parse(const std::string &text, const std::string &what = "grid");
   std::vector<double> Values() const;
};

// A grid as users write it: "lin:MIN:MAX:COUNT" (KavraLinGrid),
// "MIN:MAX:COUNT" (logarithmic, KavraLogGrid) or one finite number ("2100",
// a grid of that one value). Its count is known before its values are made.
class KavraGrid {
public:
   // Throws std::invalid_argument, starting with `what` and ": " (nothing
   // when it is empty) and quoting the text, for anything else or bounds the
   // grid refuses.
   static KavraGrid Parse(const std::string &text, const std::string &what = "grid");
   std::size_t Count() const;
   std::vector<double> Values() const;

private:
   explicit KavraGrid(std::variant<KavraLogGrid, KavraLinGrid> grid) : fGrid(grid) {}
   std::variant<KavraLogGrid, KavraLinGrid> fGrid;
};

// How the thicknesses of a table are given: metres along the line of flight,
// or depths in m.w.e. (see KavraLayers.h: 1 m.w.e. = 100 g/cm2).
enum class KavraDepthScale { kMetres, kMwe };

struct KavraSurvivalSettings {
   // Start energies, GeV, and thicknesses (m or m.w.e. by `scale`): finite,
   // positive and strictly increasing (for example KavraGrid::Parse("1e2:1e6:21").Values()).
   std::vector<double> energies;
   std::vector<double> thicknesses;
   KavraDepthScale scale = KavraDepthScale::kMetres;
   // Muons per energy (>= 1), the table's seed and block size.
   std::uint64_t muons = 10000;
   std::uint64_t seed = 1;
   std::size_t blockSize = kBlockSize;
   // Position, direction and time every muon starts with.
   KavraTrack start;
};

struct KavraSurvivalCell {
   double energy = 0;   // start energy, GeV
   double distance = 0; // thickness along the line of flight, m
   double depth = 0;    // the same in m.w.e.
   std::uint64_t muons = 0;
   std::uint64_t survivors = 0;
   double survival = 0;      // survivors / muons
   double survivalError = 0; // binomial: sqrt(p (1 - p) / muons), 0 at p = 0 or 1
   // Of the survivors' energies (GeV), absent when no muon survived. The
   // quantiles follow KavraQuantile.
   std::optional<double> mean, median, q16, q84;
};

struct KavraSurvivalTable {
   std::vector<double> energies;  // GeV
   std::vector<double> distances; // m
   std::vector<double> depths;    // m.w.e.
   // Energy-major: the cell of energy i and thickness j is cells[i * distances.size() + j].
   std::vector<KavraSurvivalCell> cells;
   const KavraSurvivalCell &At(std::size_t energy, std::size_t distance) const;
};

// The seed of the production that is row `row` of a table with `seed`:
// the first two words w0, w1 of std::seed_seq{s_lo, s_hi, row_lo, row_hi, 2},
// as w0 + 2^32 w1.
std::uint64_t KavraSurvivalRowSeed(std::uint64_t seed, std::uint64_t row);

// The p-quantile (0 <= p <= 1) of a sorted, non-empty sample: linear
// interpolation between the order statistics around position p (n - 1),
// counted from 0 (numpy's default rule).
double KavraQuantile(const std::vector<double> &sorted, double p);

// The working memory of a table has a bound: kSurvivalMemoryLimit bytes
// (4 GB) by the estimate of KavraSurvivalMemory, which counts for every
// thickness 8 bytes per muon of a block in each slot of the run (two per
// thread), 8 per muon of a row (its survivors), a cell per energy and a
// checkpoint per thread; and the tables of each thread's propagators.
constexpr double kSurvivalMemoryLimit = 4e9;
// Bytes, for `threads` as asked (0: the default count).
double KavraSurvivalMemory(std::size_t energies, std::size_t thicknesses, std::uint64_t muons, std::size_t blockSize,
                           unsigned threads);
// Throws std::invalid_argument, with the estimate, for a table beyond the
// bound; cheap, so that a caller can ask before it makes the grids.
void KavraCheckSurvivalSize(std::size_t energies, std::size_t thicknesses, std::uint64_t muons, std::size_t blockSize,
                            unsigned threads);

// A table through one medium (the slab as thick as the largest thickness,
// whatever distance the target has; the propagator's tables are shared, its
// continuous model copied) or through layers (every thickness within the
// stack). Options: threads, window, progress (over rows times blocks) and
// cancel as for a production; the shard must be the whole. Throws
// std::invalid_argument for an empty, non-positive, non-finite or unsorted
// energy or thickness list, 0 muons, block size 0, an energy above the
// tables' maximum, a thickness beyond the layers, a start track the geometry
// cannot follow (TrackGeometryProblem), a shard or a table beyond the memory
// bound (before any work); KavraCancelled when cancelled.
KavraSurvivalTable KavraSurvival(const KavraTarget &target, const KavraSurvivalSettings &settings,
                                 const KavraRunOptions &options = {});
// The same through one medium or layers.
KavraSurvivalTable KavraSurvival(const KavraMuon &medium, const KavraSurvivalSettings &settings,
                                 const KavraRunOptions &options = {});
KavraSurvivalTable KavraSurvival(const KavraLayers &layers, const KavraSurvivalSettings &settings,
                                 const KavraRunOptions &options = {});

} // namespace kavramuon

#endif
