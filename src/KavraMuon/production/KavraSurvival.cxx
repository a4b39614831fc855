// Survival tables: grids, the checks, one pass per muon with checkpoints on
// the production's threads, and the statistics of each cell.
#include "KavraSurvival.h"

#include "KavraText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kavramuon {

namespace {

void CheckList(const std::vector<double> &values, const std::string &what)
{
   if (values.empty()) throw std::invalid_argument("survival table: no " + what + " given");
   for (std::size_t i = 0; i < values.size(); ++i) {
      if (!std::isfinite(values[i]) || !(values[i] > 0))
         throw std::invalid_argument("survival table: " + what + " " + KavraNumberText(values[i]) +
                                     " is not a finite positive number");
      if (i > 0 && !(values[i] > values[i - 1]))
         throw std::invalid_argument("survival table: the " + what + " must increase strictly (" +
                                     KavraNumberText(values[i]) + " follows " + KavraNumberText(values[i - 1]) + ")");
   }
}

// The checks of the grids and of the memory bound, before any work.
void CheckSettings(const KavraSurvivalSettings &settings, const KavraRunOptions &options)
{
   CheckList(settings.energies, "energies");
   CheckList(settings.thicknesses, settings.scale == KavraDepthScale::kMwe ? "depths" : "thicknesses");
   KavraCheckSurvivalSize(settings.energies.size(), settings.thicknesses.size(), settings.muons, settings.blockSize,
                          options.threads);
}

KavraSurvivalCell Cell(double energy, double distance, double depth, std::uint64_t muons,
                       std::vector<double> &survivors)
{
   KavraSurvivalCell cell;
   cell.energy = energy;
   cell.distance = distance;
   cell.depth = depth;
   cell.muons = muons;
   cell.survivors = survivors.size();
   const double p = static_cast<double>(cell.survivors) / static_cast<double>(muons);
   cell.survival = p;
   cell.survivalError = std::sqrt(p * (1 - p) / static_cast<double>(muons));
   if (survivors.empty()) return cell;
   double sum = 0;
   for (double e : survivors) sum += e; // in muon order: the same for any thread count
   cell.mean = sum / static_cast<double>(survivors.size());
   std::sort(survivors.begin(), survivors.end());
   cell.median = KavraQuantile(survivors, 0.5);
   cell.q16 = KavraQuantile(survivors, 0.16);
   cell.q84 = KavraQuantile(survivors, 0.84);
   return cell;
}

// The table through `stack`, cut at the distances (m).
KavraSurvivalTable Table(const KavraLayers &stack, const KavraSurvivalSettings &settings,
                         const KavraRunOptions &options, std::vector<double> distances)
{
   if (!options.shard.IsWhole()) throw std::invalid_argument("survival table: a table is not run in shards");
   if (settings.muons == 0) throw std::invalid_argument("survival table: the number of muons per energy is 0");
   if (settings.blockSize == 0) throw std::invalid_argument("survival table: the block size must be positive");
   if (settings.energies.back() > stack.MaxEnergy())
      throw std::invalid_argument("survival table: energy " + KavraNumberText(settings.energies.back()) +
                                  " GeV lies above the tables' maximum energy " + KavraNumberText(stack.MaxEnergy()) +
                                  " GeV");
   if (const char *problem = TrackGeometryProblem(settings.start))
      throw std::invalid_argument(std::string("survival table: the start track: ") + problem);
   const KavraLayers cut = stack.WithCheckpoints(distances);

   KavraSurvivalTable table;
   table.energies = settings.energies;
   table.distances = distances;
   for (std::size_t j = 0; j < distances.size(); ++j)
      table.depths.push_back(settings.scale == KavraDepthScale::kMwe ? settings.thicknesses[j]
                                                                     : cut.DepthAt(distances[j]));

   const std::size_t points = distances.size();
   const std::uint64_t blocks = KavraBlockCount(settings.muons, settings.blockSize);
   const std::uint64_t tasks = blocks * settings.energies.size();
   const unsigned threads = KavraThreadCount(options.threads, tasks);
   const std::size_t slots = KavraWindowSize(threads, options.window);
   std::vector<KavraLayers> replicas;
   for (unsigned t = 0; t < threads; ++t) replicas.push_back(cut.Replicate());
   // Per slot: the energy of each muon of the block at each distance, 0
   // where it no longer moves.
   std::vector<std::vector<double>> slotEnergies(slots);
   std::vector<std::vector<double>> survivors(points);

   KavraBeam beam;
   beam.count = settings.muons;
   beam.start = settings.start;
   KavraProgress progress;
   progress.blocksTotal = tasks;
   progress.muonsTotal = settings.muons * settings.energies.size();

   // Tasks run the highest energy (the costliest muons) first, so that the
   // cheap rows fill the threads at the end; each row's blocks in order.
   const std::size_t rows = settings.energies.size();
   auto rowOf = [&](std::uint64_t task) { return rows - 1 - static_cast<std::size_t>(task / blocks); };
   table.cells.resize(rows * points);
   auto compute = [&](unsigned thread, std::uint64_t task, std::size_t slot, const KavraStopFlag &stop) {
      const std::size_t row = rowOf(task);
      KavraBeam rowBeam = beam;
      rowBeam.spectrum = KavraSpectrum::Fixed(settings.energies[row]);
      KavraLayers &layers = replicas[thread];
      std::vector<double> &energies = slotEnergies[slot];
      energies.clear();
      KavraRunBlock(KavraTarget(layers), rowBeam, KavraSurvivalRowSeed(settings.seed, row), settings.blockSize,
                    task % blocks, [&](const KavraMuonOutcome &) {
                       if (stop.Requested()) throw KavraCancelled();
                       const std::vector<KavraTrack> &tracks = layers.GetCheckpointTracks();
                       for (std::size_t j = 0; j < points; ++j)
                          energies.push_back(j < tracks.size() ? tracks[j].energy : 0);
                    });
   };
   auto deliver = [&](std::uint64_t task, std::size_t slot) {
      const std::vector<double> &energies = slotEnergies[slot];
      for (std::size_t k = 0; k < energies.size(); ++k)
         if (energies[k] > 0) survivors[k % points].push_back(energies[k]);
      ++progress.blocksDone;
      progress.muonsDone += energies.size() / points;
      if (task % blocks == blocks - 1) {
         const std::size_t row = rowOf(task);
         for (std::size_t j = 0; j < points; ++j) {
            table.cells[row * points + j] =
               Cell(settings.energies[row], distances[j], table.depths[j], settings.muons, survivors[j]);
            survivors[j].clear();
         }
      }
      if (options.progress) options.progress(progress);
   };
   KavraRunInOrder(tasks, threads, slots, options.cancel, compute, deliver);
   return table;
}

} // namespace

double KavraSurvivalMemory(std::size_t energies, std::size_t thicknesses, std::uint64_t muons, std::size_t blockSize,
                           unsigned threads)
{
   // Tables of one thread's propagators: about 1.1 MB per medium.
   constexpr double kTablesPerThread = 1.2e6;
   const std::uint64_t blocks = blockSize ? KavraBlockCount(muons, blockSize) : 0;
   const std::uint64_t tasks = energies && blocks > UINT64_MAX / energies ? UINT64_MAX : blocks * energies;
   const unsigned workers = KavraThreadCount(threads, tasks);
   // A slot holds one block at a time: no more are filled than there are blocks.
   const double slots = static_cast<double>(std::min<std::uint64_t>(KavraWindowSize(workers, 0), tasks));
   const double perBlock = static_cast<double>(std::min<std::uint64_t>(muons, blockSize));
   // Per thickness: the slots' energies, a row's survivors, the cells, and
   // per thread (and the stack they are copied from) its checkpoint, piece
   // and track; then a few lists of the thicknesses themselves.
   const double perThickness = 8 * slots * perBlock + 8 * static_cast<double>(muons) +
                               sizeof(KavraSurvivalCell) * static_cast<double>(energies) +
                               (workers + 1.0) * (8 + 32 + sizeof(KavraTrack)) + 6 * 8;
   return perThickness * static_cast<double>(thicknesses) + kTablesPerThread * workers;
}

void KavraCheckSurvivalSize(std::size_t energies, std::size_t thicknesses, std::uint64_t muons, std::size_t blockSize,
                            unsigned threads)
{
   const double bytes = KavraSurvivalMemory(energies, thicknesses, muons, blockSize, threads);
   if (bytes > kSurvivalMemoryLimit) {
      std::ostringstream text;
      text.precision(3);
      text << "survival table: " << energies << " energies x " << thicknesses << " thicknesses with " << muons
           << " muons per energy would need about " << bytes / 1e9 << " GB, more than the "
           << kSurvivalMemoryLimit / 1e9 << " GB a table may use: fewer thicknesses, energies, muons or threads";
      throw std::invalid_argument(text.str());
   }
}

namespace {

std::string RangeText(double min, double max, std::size_t count)
{
   return KavraNumberText(min) + ":" + KavraNumberText(max) + ":" + std::to_string(count);
}

// What every grid asks of its bounds and count; `range` as the user wrote it
// (with "lin:" for a linear one).
void CheckRange(double min, double max, std::size_t count, const std::string &range)
{
   if (count == 0) throw std::invalid_argument("grid " + range + ": the count must be at least 1");
   if (count == 1 && min != max) throw std::invalid_argument("grid " + range + ": one value needs equal bounds");
   if (count > 1 && !(min < max))
      throw std::invalid_argument("grid " + range + ": the lower bound must lie below the upper one");
}

// Reads "MIN:MAX:COUNT" (the bounds finite numbers, the count in digits) and
// builds the grid from them; `text` is quoted whole in messages, `form`
// names the expected form.
template <class Grid>
Grid ParseRange(const std::string &text, const std::string &range, const std::string &what, const std::string &form)
{
   const std::size_t first = range.find(':');
   const std::size_t second = first == std::string::npos ? first : range.find(':', first + 1);
   const std::string prefix = what.empty() ? "" : what + ": ";
   auto bad = [&](const std::string &why) { return std::invalid_argument(prefix + "'" + text + "'" + why); };
   if (second == std::string::npos || range.find(':', second + 1) != std::string::npos) throw bad(" is not " + form);
   auto number = [&](const std::string &field) {
      double value = 0;
      if (!KavraParseNumber(field, value)) throw bad(": '" + field + "' is not a finite number");
      return value;
   };
   const double min = number(range.substr(0, first));
   const double max = number(range.substr(first + 1, second - first - 1));
   const std::string countText = range.substr(second + 1);
   if (countText.empty() || countText.size() > 9 || countText.find_first_not_of("0123456789") != std::string::npos)
      throw bad(": the count '" + countText + "' must be a whole number of at least 1");
   try {
      return Grid(min, max, static_cast<std::size_t>(std::stoul(countText)));
   } catch (const std::invalid_argument &e) {
      throw std::invalid_argument(prefix + e.what());
   }
}

// count values from `first` to `last`, the others at(span * i / (count -
// 1)): whole steps of the span come out as typed (lin:0:1:11 gives 0.3, not
// 0.30000000000000004; 10:1000:3 gives 100).
template <class At>
std::vector<double> SpacedValues(double first, double last, std::size_t count, double span, At at)
{
   std::vector<double> values(count);
   const double intervals = static_cast<double>(count > 1 ? count - 1 : 1);
   for (std::size_t i = 0; i < count; ++i) values[i] = at(span * static_cast<double>(i) / intervals);
   values.front() = first;
   values.back() = last;
   return values;
}

constexpr const char *kLinearPrefix = "lin:";

} // namespace

KavraLogGrid::KavraLogGrid(double min, double max, std::size_t count) : KavraSpacedGrid(min, max, count)
{
   const std::string range = RangeText(min, max, count);
   if (!std::isfinite(min) || !std::isfinite(max) || !(min > 0) || !(max > 0))
      throw std::invalid_argument("grid " + range + ": the bounds must be finite positive numbers");
   CheckRange(min, max, count, range);
}

KavraLogGrid KavraLogGrid::Parse(const std::string &text, const std::string &what)
{
   return ParseRange<KavraLogGrid>(text, text, what, "MIN:MAX:COUNT (e.g. 1e2:1e6:21)");
}

std::vector<double> KavraLogGrid::Values() const
{
   // Evenly spaced in log10.
   const double lo = std::log10(fMin), span = std::log10(fMax) - lo;
   return SpacedValues(fMin, fMax, fCount, span, [lo](double t) { return std::pow(10., lo + t); });
}

KavraLinGrid::KavraLinGrid(double min, double max, std::size_t count) : KavraSpacedGrid(min, max, count)
{
   const std::string range = kLinearPrefix + RangeText(min, max, count);
   if (!std::isfinite(min) || !std::isfinite(max))
      throw std::invalid_argument("grid " + range + ": the bounds must be finite numbers");
   // The step must be a finite number too (not -1e308 to 1e308).
   if (!std::isfinite(max - min)) throw std::invalid_argument("grid " + range + ": the span is beyond doubles");
   CheckRange(min, max, count, range);
}

KavraLinGrid KavraLinGrid::Parse(const std::string &text, const std::string &what)
{
   if (text.rfind(kLinearPrefix, 0) != 0)
      throw std::invalid_argument((what.empty() ? "" : what + ": ") + "'" + text +
                                  "' is not lin:MIN:MAX:COUNT (e.g. lin:0:3000:7)");
   return ParseRange<KavraLinGrid>(text, text.substr(std::string(kLinearPrefix).size()), what,
                                   "lin:MIN:MAX:COUNT (e.g. lin:0:3000:7)");
}

std::vector<double> KavraLinGrid::Values() const
{
   const double min = fMin;
   return SpacedValues(fMin, fMax, fCount, fMax - fMin, [min](double t) { return min + t; });
}

KavraGrid KavraGrid::Parse(const std::string &text, const std::string &what)
{
   if (text.rfind(kLinearPrefix, 0) == 0) return KavraGrid(KavraLinGrid::Parse(text, what));
   if (text.find(':') != std::string::npos) return KavraGrid(KavraLogGrid::Parse(text, what));
   double value = 0;
   if (!KavraParseNumber(text, value))
      throw std::invalid_argument((what.empty() ? "" : what + ": ") + "'" + text +
                                  "' is neither a finite number, MIN:MAX:COUNT (logarithmic, e.g. 1e2:1e6:21) nor "
                                  "lin:MIN:MAX:COUNT (linear, e.g. lin:0:3000:7)");
   return KavraGrid(KavraLinGrid(value, value, 1));
}

std::size_t KavraGrid::Count() const
{
   return std::visit([](const auto &grid) { return grid.Count(); }, fGrid);
}

std::vector<double> KavraGrid::Values() const
{
   return std::visit([](const auto &grid) { return grid.Values(); }, fGrid);
}

const KavraSurvivalCell &KavraSurvivalTable::At(std::size_t energy, std::size_t distance) const
{
   if (energy >= energies.size() || distance >= distances.size())
      throw std::out_of_range("KavraSurvivalTable::At: no such cell");
   return cells[energy * distances.size() + distance];
}

std::uint64_t KavraSurvivalRowSeed(std::uint64_t seed, std::uint64_t row)
{
   std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                          static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(row >> 32), 2u};
   std::uint32_t words[2];
   sequence.generate(words, words + 2);
   return words[0] | static_cast<std::uint64_t>(words[1]) << 32;
}

double KavraQuantile(const std::vector<double> &sorted, double p)
{
   if (sorted.empty() || !(p >= 0 && p <= 1))
      throw std::invalid_argument("KavraQuantile: empty sample or p outside [0, 1]");
   const double h = p * static_cast<double>(sorted.size() - 1);
   const std::size_t low = static_cast<std::size_t>(std::floor(h));
   if (low + 1 >= sorted.size()) return sorted.back();
   return sorted[low] + (h - static_cast<double>(low)) * (sorted[low + 1] - sorted[low]);
}

KavraSurvivalTable KavraSurvival(const KavraTarget &target, const KavraSurvivalSettings &settings,
                                 const KavraRunOptions &options)
{
   return target.IsLayered() ? KavraSurvival(target.Stack(), settings, options)
                             : KavraSurvival(target.Medium(), settings, options);
}

KavraSurvivalTable KavraSurvival(const KavraMuon &medium, const KavraSurvivalSettings &settings,
                                 const KavraRunOptions &options)
{
   CheckSettings(settings, options);
   // The slab ends at the largest thickness.
   const double deepest = settings.scale == KavraDepthScale::kMwe
                             ? Metres(settings.thicknesses.back() * kMweColumn, medium.GetDensity())
                             : settings.thicknesses.back();
   const KavraLayers slab(medium, deepest);
   std::vector<double> distances = settings.thicknesses;
   if (settings.scale == KavraDepthScale::kMwe) {
      for (double &d : distances) d = slab.ThicknessAt(d);
      distances.back() = deepest;
   }
   return Table(slab, settings, options, distances);
}

KavraSurvivalTable KavraSurvival(const KavraLayers &layers, const KavraSurvivalSettings &settings,
                                 const KavraRunOptions &options)
{
   CheckSettings(settings, options);
   std::vector<double> distances = settings.thicknesses;
   if (settings.scale == KavraDepthScale::kMwe)
      for (double &d : distances) d = layers.ThicknessAt(d);
   return Table(layers, settings, options, distances);
}

} // namespace kavramuon
