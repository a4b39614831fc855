// Muons underground: cells of directions per depth, blocks of propagated
// muons with importance-sampled surface energies, adaptive rounds to the
// precision, and the table with its errors (the method in KavraFlux.h).
#include "KavraFlux.h"

#include "KavraBlocks.h"
#include "KavraFluxEngine.h"
#include "KavraParallel.h"
#include "KavraText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace kavramuon {

namespace {

// Nodes of a cell's energy density per decade of surface energy.
constexpr double kNodesPerDecade = 6;
// The survival a cell's density assumes at least, anywhere (so that no
// energy is starved by an unlucky early round), and the margin below the
// continuous-only bound.
constexpr double kSurvivalFloor = 1e-3;
constexpr double kBoundMargin = 0.98;
// A muon is followed through each layer of its path in this many pieces,
// and dropped at the end of one as soon as even its continuous-only range
// (with the margin above) falls short of the rest of the layer: it cannot
// get through, and most of the muons drawn near E_min would otherwise be
// followed to the end of their range. (A piece's end is a step boundary,
// as a layer's is.)
constexpr int kPieces = 16;
// A round asks at most this many times the muons a cell has, and aims this
// far below the target error.
constexpr double kGrowth = 4;
constexpr double kAim = 1.1;
// Seed rows of the cells: depth d, cell k -> d * kRowsPerDepth + k.
constexpr std::uint64_t kRowsPerDepth = 1u << 20;
// Default spectrum at depth: bins per decade from kSpectrumLow GeV.
constexpr double kSpectrumPerDecade = 5;
constexpr double kSpectrumLow = 0.1;

double MeanOf(double sum, std::uint64_t n) { return n ? sum / static_cast<double>(n) : 0; }
// The variance of the mean of n samples from their sum and sum of squares.
double VarianceOfMean(double sum, double sum2, std::uint64_t n)
{
   if (n < 2) return 0;
   const double dn = static_cast<double>(n), mean = sum / dn;
   return std::max(0.0, (sum2 / dn - mean * mean) / (dn - 1));
}
double CovarianceOfMeans(double a, double b, double ab, std::uint64_t n)
{
   if (n < 2) return 0;
   const double dn = static_cast<double>(n);
   return (ab / dn - (a / dn) * (b / dn)) / (dn - 1);
}

// The energy whose continuous-only range in `muon` is `path` (m) beyond
// the range of `after` (the energy it must keep): the lowest that crosses.
// +inf when even the top of the tables falls short.
double EnergyToCross(const KavraMuon &muon, double path, double after, double top)
{
   const double target = path + muon.GetContinuousRange(after);
   if (muon.GetContinuousRange(top) < target) return std::numeric_limits<double>::infinity();
   double lo = std::log(std::max(after, kMuonMass)), hi = std::log(top);
   for (int i = 0; i < 60; ++i) {
      const double mid = 0.5 * (lo + hi);
      (muon.GetContinuousRange(std::exp(mid)) < target ? lo : hi) = mid;
   }
   return std::exp(lo);
}

void CheckSettings(const KavraFluxSettings &s)
{
   if (s.depths.empty()) throw std::invalid_argument("flux: no depth given");
   const bool mountain = s.overburden.GetShape() == KavraOverburden::Shape::kMountain;
   for (std::size_t i = 0; i < s.depths.size(); ++i) {
      const double d = s.depths[i];
      if (!std::isfinite(d) || !(mountain ? d >= 0 : d > 0))
         throw std::invalid_argument("flux: depth " + KavraNumberText(d) + " is not a finite positive number");
      if (i > 0 && !(d > s.depths[i - 1]))
         throw std::invalid_argument("flux: the depths must increase strictly (" + KavraNumberText(d) + " follows " +
                                     KavraNumberText(s.depths[i - 1]) + ")");
   }
   if (mountain && s.depths.size() != 1) throw std::invalid_argument("flux: a mountain has one detector depth");
   if (!(s.zenithMax > 0 && s.zenithMax <= 90))
      throw std::invalid_argument("flux: the largest zenith angle " + KavraNumberText(s.zenithMax) +
                                  " degrees lies outside (0, 90]");
   if (!(s.precision > 0 && s.precision < 1))
      throw std::invalid_argument("flux: the precision " + KavraNumberText(s.precision) + " lies outside (0, 1)");
   if (!std::isfinite(s.maxEnergy) || !(s.maxEnergy > 1))
      throw std::invalid_argument("flux: the highest surface energy " + KavraNumberText(s.maxEnergy) +
                                  " GeV is not a finite number above 1 GeV");
   if (s.zenithBins == 0 || s.azimuthBins == 0)
      throw std::invalid_argument("flux: the number of bins must be positive");
   if (s.blockSize == 0) throw std::invalid_argument("flux: the block size must be positive");
   const std::size_t cells = 1 + (s.angular ? s.zenithBins * (mountain ? s.azimuthBins : 1) : 0);
   if (s.maxMuons < 2 * cells)
      throw std::invalid_argument("flux: the muon limit " + std::to_string(s.maxMuons) +
                                  " is below two muons for each of a depth's " + std::to_string(cells) +
                                  " cells (the vertical and the strata)");
   for (std::size_t i = 0; i < s.energyEdges.size(); ++i)
      if (!std::isfinite(s.energyEdges[i]) || !(s.energyEdges[i] > 0) ||
          (i > 0 && !(s.energyEdges[i] > s.energyEdges[i - 1])))
         throw std::invalid_argument("flux: the spectrum's edges must be finite, positive and ascending");
   if (!s.energyEdges.empty() && s.energyEdges.size() < 2)
      throw std::invalid_argument("flux: the spectrum needs two edges or more");
   if (mountain && s.zenithMax > s.overburden.GetMountain().MaxZenith())
      throw std::invalid_argument("flux: the zenith range up to " + KavraNumberText(s.zenithMax) +
                                  " degrees goes beyond the mountain map's " +
                                  KavraNumberText(s.overburden.GetMountain().MaxZenith()));
   const KavraSurfaceFlux &surface = s.surface;
   const double cosMin = std::cos(s.zenithMax * kFluxDegree);
   if (surface.MaxCos() < 1 || (s.angular && surface.MinCos() > std::max(0.0, cosMin) + 1e-6))
      throw std::invalid_argument("flux: the surface table " + surface.Name() + " covers cos(zenith) [" +
                                  KavraNumberText(surface.MinCos()) + ", " + KavraNumberText(surface.MaxCos()) +
                                  "], short of the zenith range's [" + KavraNumberText(s.angular ? cosMin : 1.) +
                                  ", 1]");
}

} // namespace

namespace flux {

void Sums::Resize(std::size_t energyBins, std::size_t segments)
{
   spectrum.assign(energyBins, 0);
   spectrum2.assign(energyBins, 0);
   tries.assign(segments, 0);
   survivors.assign(segments, 0);
}

void Sums::Clear()
{
   const std::size_t bins = spectrum.size(), segments = tries.size();
   *this = Sums();
   Resize(bins, segments);
}

void Sums::Add(const Sums &o)
{
   n += o.n;
   w += o.w;
   f += o.f;
   f2 += o.f2;
   fc += o.fc;
   fc2 += o.fc2;
   fe += o.fe;
   fe2 += o.fe2;
   ffe += o.ffe;
   for (std::size_t b = 0; b < spectrum.size(); ++b) {
      spectrum[b] += o.spectrum[b];
      spectrum2[b] += o.spectrum2[b];
   }
   for (std::size_t j = 0; j < tries.size(); ++j) {
      tries[j] += o.tries[j];
      survivors[j] += o.survivors[j];
   }
}

Engine::Engine(std::vector<const KavraMuon *> media, std::vector<KavraLayer> stack, std::vector<std::size_t> mediumOf,
               bool oneMedium, const KavraFluxSettings &settings, const KavraRunOptions &options)
   : fModels(std::move(media)), fStack(std::move(stack)), fMediumOf(std::move(mediumOf)), fOneMedium(oneMedium),
     fSettings(settings), fOptions(options)
{
   CheckSettings(fSettings);
   if (!fOptions.shard.IsWhole()) throw std::invalid_argument("flux: a flux is not run in shards");
   if (fSettings.overburden.GetShape() == KavraOverburden::Shape::kMountain && !fOneMedium)
      throw std::invalid_argument("flux: a mountain is made of one medium, not of layers");
   fEmax = std::min(fSettings.maxEnergy, fSettings.surface.MaxEnergy());
   for (const KavraMuon *m : fModels) fEmax = std::min(fEmax, m->GetEmax());
   fCosMin = std::max(0.0, std::cos(fSettings.zenithMax * kFluxDegree));
   if (fSettings.zenithMax >= 90) fCosMin = 0;
   fEdges = fSettings.energyEdges;
   if (fEdges.empty()) {
      const int count = static_cast<int>(std::ceil(kSpectrumPerDecade * std::log10(fEmax / kSpectrumLow) - 1e-9));
      for (int i = 0; i <= count; ++i)
         fEdges.push_back(i == count ? fEmax : kSpectrumLow * std::pow(10., i / kSpectrumPerDecade));
   }
   fThreads = KavraThreadCount(fOptions.threads, std::numeric_limits<std::uint32_t>::max());
   for (unsigned t = 0; t < fThreads; ++t) {
      std::vector<std::unique_ptr<KavraMuon>> copies;
      for (const KavraMuon *m : fModels) copies.push_back(m->Replicate());
      fWorkers.push_back(std::move(copies));
   }
   Columns();
}

Engine::~Engine() = default;

void Engine::Columns()
{
   const bool mountain = fSettings.overburden.GetShape() == KavraOverburden::Shape::kMountain;
   for (double depth : fSettings.depths) {
      std::vector<KavraLayer> column;
      std::vector<std::size_t> media;
      double mwe = 0, thickness = 0;
      if (mountain) {
         column.push_back(fStack.front());
         media.push_back(0);
         const KavraMountain &map = fSettings.overburden.GetMountain();
         const double vertical = map.ValueAt(0, 0);
         const double density = fStack.front().medium.density;
         mwe = depth > 0 ? depth
                         : (map.GetQuantity() == KavraMountain::Quantity::kSlantDepth ? vertical : vertical * density);
      } else if (fOneMedium) {
         const double density = fStack.front().medium.density;
         thickness = fSettings.scale == KavraDepthScale::kMwe ? Metres(depth * kMweColumn, density) : depth;
         mwe = fSettings.scale == KavraDepthScale::kMwe ? depth : thickness * density;
         KavraLayer layer = fStack.front();
         layer.thickness = thickness;
         column.push_back(layer);
         media.push_back(0);
      } else {
         // Down the stack to the depth.
         double left = depth, total = 0;
         for (std::size_t i = 0; i < fStack.size() && left > 0; ++i) {
            const double density = fStack[i].medium.density;
            const double full = fSettings.scale == KavraDepthScale::kMwe
                                   ? fStack[i].thickness * density
                                   : fStack[i].thickness; // in the depth's own unit
            KavraLayer layer = fStack[i];
            const double part = std::min(left, full);
            layer.thickness = fSettings.scale == KavraDepthScale::kMwe ? part / density : part;
            left -= part;
            if (left < 1e-9 * depth) left = 0;
            column.push_back(layer);
            media.push_back(fMediumOf[i]);
            thickness += layer.thickness;
            total += layer.thickness * density;
         }
         if (left > 0)
            throw std::invalid_argument("flux: depth " + KavraNumberText(depth) +
                                        (fSettings.scale == KavraDepthScale::kMwe ? " m.w.e." : " m") +
                                        " lies beyond the layers");
         mwe = fSettings.scale == KavraDepthScale::kMwe ? depth : total;
      }
      fColumns.push_back(column);
      fColumnMedia.push_back(media);
      fDepthMwe.push_back(mwe);
      fThickness.push_back(thickness);
   }
   fGaveUp.assign(fColumns.size(), 0);
}

KavraOverburden::Path Engine::PathOf(const Cell &cell, double cosZenith, double azimuth) const
{
   return fSettings.overburden.At(fColumns[cell.depth], cosZenith, azimuth);
}

double Engine::Flux(const Cell &cell, double energy, double surfaceCos) const
{
   return cell.solidAngle * fSettings.surface.Intensity(energy, std::max(surfaceCos, fSettings.surface.MinCos()));
}

std::size_t Engine::EnergyBin(double energy) const
{
   if (energy < fEdges.front() || energy > fEdges.back()) return fEdges.size();
   const std::size_t b =
      static_cast<std::size_t>(std::upper_bound(fEdges.begin(), fEdges.end(), energy) - fEdges.begin());
   return std::min(b, fEdges.size() - 1) - 1;
}

void Engine::Open(Cell &cell)
{
   const KavraOverburden::Path shortest =
      cell.point ? PathOf(cell, cell.cosHi, cell.phiLo)
                 : fSettings.overburden.Shortest(fColumns[cell.depth], cell.cosLo, cell.cosHi, cell.phiLo, cell.phiHi);
   // Backwards from the detector: the energy each layer must be entered with.
   const std::vector<std::size_t> &media = fColumnMedia[cell.depth];
   double need = kMuonMass;
   for (std::size_t i = shortest.lengths.size(); i-- > 0 && std::isfinite(need);)
      need = EnergyToCross(*fModels[media[i]], shortest.lengths[i], need, fEmax);
   cell.open = std::isfinite(need) && need < fEmax;
   if (!cell.open) return;
   const double bound = need;
   if (bound < fSettings.surface.MinEnergy())
      throw std::invalid_argument("flux: muons from " + KavraNumberText(bound) +
                                  " GeV at the surface can reach depth " + KavraNumberText(fDepthMwe[cell.depth]) +
                                  " m.w.e., below the surface table's lowest energy " +
                                  KavraNumberText(fSettings.surface.MinEnergy()) + " GeV");
   cell.emin = std::max({bound * kBoundMargin, fSettings.surface.MinEnergy(), kMuonMass * (1 + 1e-6)});
   cell.emax = fEmax;
   const double mid = cell.point ? cell.cosHi : 0.5 * (cell.cosLo + cell.cosHi);
   cell.referenceCos = PathOf(cell, mid, 0.5 * (cell.phiLo + cell.phiHi)).surfaceCos;
   const std::size_t segments =
      static_cast<std::size_t>(std::max(1.0, std::ceil(kNodesPerDecade * std::log10(cell.emax / cell.emin))));
   std::vector<double> nodes(segments + 1);
   for (std::size_t j = 0; j <= segments; ++j)
      nodes[j] = cell.emin * std::pow(cell.emax / cell.emin, static_cast<double>(j) / static_cast<double>(segments));
   nodes.back() = cell.emax;
   cell.proposal = KavraEnergyProposal(nodes, std::vector<double>(nodes.size(), 1.0));
   cell.sums.Resize(fEdges.size() - 1, segments);
   Adapt(cell);
}

void Engine::Adapt(Cell &cell)
{
   // The survival in each interval (Jeffreys' estimate, 1/2 with no muons),
   // never falling with energy and never below the floor, times the flux.
   const std::vector<double> &nodes = cell.proposal.Nodes();
   const std::size_t segments = nodes.size() - 1;
   std::vector<double> values(nodes.size());
   double survival = 0, top = 0;
   for (std::size_t j = 0; j <= segments; ++j) {
      const std::size_t s = std::min(j, segments - 1);
      const double p =
         (static_cast<double>(cell.sums.survivors[s]) + 0.5) / (static_cast<double>(cell.sums.tries[s]) + 1);
      survival = std::max({survival, p, kSurvivalFloor});
      values[j] = fSettings.surface.Intensity(nodes[j], std::max(cell.referenceCos, fSettings.surface.MinCos())) *
                  std::min(1.0, survival);
      top = std::max(top, values[j]);
   }
   for (double &v : values) v = std::max(v, top * 1e-30);
   if (!(top > 0)) std::fill(values.begin(), values.end(), 1.0);
   cell.proposal = KavraEnergyProposal(nodes, values);
}

double Engine::CosEdge(std::size_t i) const
{
   const double n = static_cast<double>(fSettings.zenithBins), k = static_cast<double>(i);
   return (fCosMin * (n - k) + k) / n;
}

void Engine::MakeCells()
{
   const bool mountain = fSettings.overburden.GetShape() == KavraOverburden::Shape::kMountain;
   const std::size_t zBins = fSettings.zenithBins, aBins = mountain ? fSettings.azimuthBins : 1;
   for (std::size_t d = 0; d < fColumns.size(); ++d) {
      Cell vertical;
      vertical.depth = d;
      vertical.point = true;
      vertical.row = d * kRowsPerDepth;
      fCells.push_back(vertical);
      if (!fSettings.angular) continue;
      for (std::size_t z = 0; z < zBins; ++z)
         for (std::size_t a = 0; a < aBins; ++a) {
            Cell c;
            c.depth = d;
            c.zenithBin = z;
            c.azimuthBin = a;
            // Bin 0 touches the vertical.
            c.cosHi = CosEdge(zBins - z);
            c.cosLo = CosEdge(zBins - z - 1);
            c.phiLo = kFluxTwoPi * static_cast<double>(a) / static_cast<double>(aBins);
            c.phiHi = kFluxTwoPi * static_cast<double>(a + 1) / static_cast<double>(aBins);
            if (fSettings.overburden.GetShape() == KavraOverburden::Shape::kFlat) c.cosLo = std::max(c.cosLo, 1e-9);
            c.solidAngle = (c.cosHi - c.cosLo) * (c.phiHi - c.phiLo);
            c.row = d * kRowsPerDepth + 1 + z * aBins + a;
            fCells.push_back(c);
         }
   }
   for (Cell &c : fCells) Open(c);
}

void Engine::MakeDirection(double cosZenith, double azimuth)
{
   if (!(cosZenith >= 0 && cosZenith <= 1) || !std::isfinite(azimuth))
      throw std::invalid_argument("flux: the direction's cos(zenith) " + KavraNumberText(cosZenith) +
                                  " lies outside [0, 1] or its azimuth is not finite");
   Cell c;
   c.point = true;
   c.cosHi = c.cosLo = cosZenith;
   c.phiLo = c.phiHi = azimuth;
   c.row = kRowsPerDepth - 1;
   fCells.push_back(c);
   Open(fCells.back());
}

void Engine::Accumulate(const Draw &draw, const Cell &cell, Sums &s) const
{
   ++s.n;
   s.w += draw.weight;
   const std::size_t segment = cell.proposal.SegmentOf(draw.energy);
   ++s.tries[segment];
   if (!draw.survived) return;
   ++s.survivors[segment];
   const double f = draw.weight, fc = f * draw.cosZenith, fe = f * draw.end.energy;
   s.f += f;
   s.f2 += f * f;
   s.fc += fc;
   s.fc2 += fc * fc;
   s.fe += fe;
   s.fe2 += fe * fe;
   s.ffe += f * fe;
   const std::size_t bin = EnergyBin(draw.end.energy);
   if (bin < s.spectrum.size()) {
      s.spectrum[bin] += f;
      s.spectrum2[bin] += f * f;
   }
}

void Engine::DrawBlock(unsigned thread, std::uint64_t row, std::uint64_t block, std::size_t count,
                       const std::function<const Cell &(double)> &pick, const Keep &keep, const Done &done,
                       const KavraStopFlag &stop)
{
   const std::uint64_t seed = KavraSurvivalRowSeed(fSettings.seed, row);
   const auto drawWords = KavraStreamWords(seed, block, KavraStream::kStartEnergies);
   std::seed_seq drawSeeds(drawWords.begin(), drawWords.end());
   std::mt19937_64 engine(drawSeeds);
   std::vector<std::unique_ptr<KavraMuon>> &media = fWorkers[thread];
   const auto words = KavraStreamWords(seed, block, KavraStream::kPropagation);
   for (std::size_t m = 0; m < media.size(); ++m) {
      std::vector<std::uint32_t> own(words.begin(), words.end());
      if (m > 0) own.push_back(static_cast<std::uint32_t>(m));
      std::seed_seq seeds(own.begin(), own.end());
      media[m]->SetSeedSequence(seeds);
   }
   auto uniform = [&] { return UniformFromBits(engine()); };
   for (std::size_t i = 0; i < count; ++i) {
      if (stop.Requested()) throw KavraCancelled();
      // Six numbers per muon whatever it needs, so that muon i always starts
      // at the same place of the stream.
      const double uc = uniform(), ua = uniform(), ue = uniform(), up = uniform();
      Draw draw;
      draw.accept = uniform();
      draw.u1 = uniform();
      draw.u2 = uniform();
      const Cell &cell = pick(up);
      draw.cosZenith = cell.point ? cell.cosHi : cell.cosLo + uc * (cell.cosHi - cell.cosLo);
      draw.azimuth = cell.point ? cell.phiLo : cell.phiLo + ua * (cell.phiHi - cell.phiLo);
      draw.energy = cell.proposal.Sample(ue);
      const KavraOverburden::Path path = PathOf(cell, draw.cosZenith, draw.azimuth);
      draw.surfaceCos = path.surfaceCos;
      draw.weight = Flux(cell, draw.energy, path.surfaceCos) / cell.proposal.Density(draw.energy);
      if (!keep(draw)) continue;
      KavraTrack track;
      track.energy = draw.energy;
      bool alive = true;
      const std::vector<std::size_t> &columnMedia = fColumnMedia[cell.depth];
      for (std::size_t l = 0; l < path.lengths.size() && alive; ++l) {
         if (!(path.lengths[l] > 0)) continue;
         KavraMuon &muon = *media[columnMedia[l]];
         const double piece = path.lengths[l] / kPieces;
         for (int p = 1; p <= kPieces && alive; ++p) {
            alive = muon.Propagate(track, p == kPieces ? path.lengths[l] - piece * (kPieces - 1) : piece);
            track = muon.GetKavraTrack();
            const double left = path.lengths[l] - piece * p;
            if (alive && p < kPieces && muon.GetContinuousRange(track.energy / kBoundMargin) < left) alive = false;
         }
      }
      draw.survived = alive;
      draw.end = track;
      done(draw);
   }
}

bool Engine::Schedule(std::vector<Task> &tasks)
{
   const double B = static_cast<double>(fSettings.blockSize);
   const double prec = fSettings.precision;
   auto blocksFor = [&](double muons) { return static_cast<std::uint64_t>(std::ceil(std::max(0.0, muons) / B)); };
   std::vector<std::uint64_t> add(fCells.size(), 0), muonsAdd(fCells.size(), 0);
   for (std::size_t d = 0; d < fColumns.size(); ++d) {
      std::vector<std::size_t> strata;
      std::uint64_t muons = 0;
      for (std::size_t k = 0; k < fCells.size(); ++k) {
         const Cell &c = fCells[k];
         if (c.depth != d || !c.open) continue;
         muons += c.sums.n;
         if (c.point) {
            const double n = static_cast<double>(c.sums.n);
            if (c.blocks == 0) {
               add[k] = 1;
            } else if (c.sums.f == 0) {
               add[k] = c.blocks;
            } else {
               const double rel = std::sqrt(VarianceOfMean(c.sums.f, c.sums.f2, c.sums.n)) / MeanOf(c.sums.f, c.sums.n);
               if (rel > prec) add[k] = blocksFor(std::min(n * (rel * rel / (prec * prec) * kAim - 1), kGrowth * n));
            }
         } else {
            strata.push_back(k);
         }
      }
      if (!strata.empty()) {
         double F = 0, V = 0, Fh = 0, Vh = 0, sigma = 0, sigmaH = 0;
         std::vector<double> sk(strata.size()), shk(strata.size());
         bool fresh = false;
         for (std::size_t i = 0; i < strata.size(); ++i) {
            const Cell &c = fCells[strata[i]];
            if (c.blocks == 0) {
               fresh = true;
               continue;
            }
            const Sums &s = c.sums;
            F += MeanOf(s.f, s.n);
            Fh += MeanOf(s.fc, s.n);
            const double v = VarianceOfMean(s.f, s.f2, s.n), vh = VarianceOfMean(s.fc, s.fc2, s.n);
            V += v;
            Vh += vh;
            const double n = static_cast<double>(s.n);
            // A stratum where nothing got through yet counts as if one muon had.
            const double none = MeanOf(s.w, s.n) / std::sqrt(n + 1);
            sk[i] = s.f > 0 ? std::sqrt(v * n) : none;
            shk[i] = s.fc > 0 ? std::sqrt(vh * n) : none * c.cosHi;
            sigma += sk[i];
            sigmaH += shk[i];
         }
         if (fresh) {
            for (std::size_t k : strata)
               if (fCells[k].blocks == 0) add[k] = 1;
         } else if (F == 0) {
            for (std::size_t k : strata) add[k] = fCells[k].blocks;
         } else if (std::sqrt(V) > prec * F || std::sqrt(Vh) > prec * Fh) {
            const double N = kAim * sigma * sigma / (prec * prec * F * F);
            const double Nh = kAim * sigmaH * sigmaH / (prec * prec * Fh * Fh);
            for (std::size_t i = 0; i < strata.size(); ++i) {
               const Cell &c = fCells[strata[i]];
               const double n = static_cast<double>(c.sums.n);
               const double want = std::max(sigma > 0 ? N * sk[i] / sigma : 0, sigmaH > 0 ? Nh * shk[i] / sigmaH : 0);
               add[strata[i]] = blocksFor(std::min(want - n, kGrowth * n + B));
            }
         }
      }
      // A round that would take a depth past its limit gets what is left,
      // shared over the cells in proportion to what they asked for (so the
      // first round, one block each, is cut evenly), and the depth stops.
      std::uint64_t wanted = 0;
      for (std::size_t k = 0; k < fCells.size(); ++k)
         if (fCells[k].depth == d) {
            muonsAdd[k] = add[k] * fSettings.blockSize;
            wanted += muonsAdd[k];
         }
      if (wanted > 0 && muons + wanted > fSettings.maxMuons) {
         fGaveUp[d] = 1;
         const double left = static_cast<double>(fSettings.maxMuons - std::min(muons, fSettings.maxMuons));
         for (std::size_t k = 0; k < fCells.size(); ++k)
            if (fCells[k].depth == d)
               muonsAdd[k] = static_cast<std::uint64_t>(
                  std::floor(static_cast<double>(muonsAdd[k]) * left / static_cast<double>(wanted)));
      }
   }
   // Tasks: the costliest (deepest) first, each cell's blocks in order; a
   // cut round's last block of a cell holds the rest (the first muons of
   // that block's streams).
   tasks.clear();
   for (std::size_t k = fCells.size(); k-- > 0;) {
      const std::uint64_t full = muonsAdd[k] / fSettings.blockSize, rest = muonsAdd[k] % fSettings.blockSize;
      for (std::uint64_t b = 0; b < full + (rest > 0); ++b)
         tasks.push_back({k, fCells[k].blocks + b, b < full ? fSettings.blockSize : static_cast<std::size_t>(rest)});
   }
   for (const Task &task : tasks) ++fCells[task.cell].blocks;
   return !tasks.empty();
}

void Engine::Run()
{
   std::vector<Task> tasks;
   KavraProgress progress;
   while (Schedule(tasks)) {
      fBlocksScheduled += tasks.size();
      for (const Task &task : tasks) fMuonsScheduled += task.count;
      const unsigned threads = KavraThreadCount(fThreads, tasks.size());
      const std::size_t slots = KavraWindowSize(threads, fOptions.window);
      std::vector<Sums> slotSums(slots);
      auto compute = [&](unsigned thread, std::uint64_t task, std::size_t slot, const KavraStopFlag &stop) {
         const Cell &cell = fCells[tasks[task].cell];
         Sums &sums = slotSums[slot];
         sums = Sums();
         sums.Resize(fEdges.size() - 1, cell.proposal.Nodes().size() - 1);
         DrawBlock(
            thread, cell.row, tasks[task].block, tasks[task].count, [&](double) -> const Cell & { return cell; },
            [](Draw &) { return true; }, [&](const Draw &draw) { Accumulate(draw, cell, sums); }, stop);
      };
      auto deliver = [&](std::uint64_t task, std::size_t slot) {
         fCells[tasks[task].cell].sums.Add(slotSums[slot]);
         ++fBlocksDone;
         fMuonsDone += tasks[task].count;
         if (fOptions.progress) {
            progress.blocksDone = fBlocksDone;
            progress.blocksTotal = fBlocksScheduled;
            progress.muonsDone = fMuonsDone;
            progress.muonsTotal = fMuonsScheduled;
            fOptions.progress(progress);
         }
      };
      KavraRunInOrder(tasks.size(), threads, slots, fOptions.cancel, compute, deliver);
      for (Cell &c : fCells)
         if (c.open) Adapt(c);
   }
}

KavraFluxTable Engine::Table() const
{
   KavraFluxTable t;
   const bool mountain = fSettings.overburden.GetShape() == KavraOverburden::Shape::kMountain;
   const std::size_t zBins = fSettings.zenithBins, aBins = mountain ? fSettings.azimuthBins : 1;
   const std::size_t eBins = fEdges.size() - 1;
   for (std::size_t d = 0; d < fColumns.size(); ++d) {
      double V = 0, VV = 0, VA = 0, VVA = 0, VC = 0;
      double F = 0, FV = 0, H = 0, HV = 0, A = 0, AV = 0, C = 0;
      std::uint64_t muons = 0;
      KavraFluxHistogram vspec, spec, zen, zint, azi;
      vspec.edges = spec.edges = fEdges;
      vspec.value.assign(eBins, 0);
      vspec.error.assign(eBins, 0);
      spec.value.assign(eBins, 0);
      spec.error.assign(eBins, 0);
      std::vector<double> zv(zBins, 0), zvv(zBins, 0), av(aBins, 0), avv(aBins, 0);
      bool open = false;
      for (const Cell &c : fCells) {
         if (c.depth != d || !c.open) continue;
         open = true;
         const Sums &s = c.sums;
         muons += s.n;
         if (c.point) {
            V = MeanOf(s.f, s.n);
            VV = VarianceOfMean(s.f, s.f2, s.n);
            VA = MeanOf(s.fe, s.n);
            VVA = VarianceOfMean(s.fe, s.fe2, s.n);
            VC = CovarianceOfMeans(s.f, s.fe, s.ffe, s.n);
            for (std::size_t b = 0; b < eBins; ++b) {
               vspec.value[b] = MeanOf(s.spectrum[b], s.n);
               vspec.error[b] = VarianceOfMean(s.spectrum[b], s.spectrum2[b], s.n);
            }
            continue;
         }
         const double m = MeanOf(s.f, s.n), v = VarianceOfMean(s.f, s.f2, s.n);
         F += m;
         FV += v;
         H += MeanOf(s.fc, s.n);
         HV += VarianceOfMean(s.fc, s.fc2, s.n);
         A += MeanOf(s.fe, s.n);
         AV += VarianceOfMean(s.fe, s.fe2, s.n);
         C += CovarianceOfMeans(s.f, s.fe, s.ffe, s.n);
         zv[c.zenithBin] += m;
         zvv[c.zenithBin] += v;
         av[c.azimuthBin] += m;
         avv[c.azimuthBin] += v;
         for (std::size_t b = 0; b < eBins; ++b) {
            spec.value[b] += MeanOf(s.spectrum[b], s.n);
            spec.error[b] += VarianceOfMean(s.spectrum[b], s.spectrum2[b], s.n);
         }
      }
      for (KavraFluxHistogram *h : {&vspec, &spec})
         for (std::size_t b = 0; b < eBins; ++b) {
            const double width = fEdges[b + 1] - fEdges[b];
            h->value[b] /= width;
            h->error[b] = std::sqrt(h->error[b]) / width;
         }
      auto ratio = [](double a, double f, double va, double vf, double cov, double &value, double &error) {
         value = f > 0 ? a / f : 0;
         error = f > 0 ? std::sqrt(std::max(0.0, va - 2 * value * cov + value * value * vf)) / f : 0;
      };
      double me = 0, mee = 0, vme = 0, vmee = 0;
      ratio(A, F, AV, FV, C, me, mee);
      ratio(VA, V, VVA, VV, VC, vme, vmee);
      // The zenith bins as ascending cos theta (stratum z is bin zBins - 1 - z).
      for (std::size_t i = 0; i <= zBins; ++i) zen.edges.push_back(CosEdge(i));
      zint.edges = zen.edges;
      for (std::size_t i = 0; i < zBins; ++i) {
         const std::size_t z = zBins - 1 - i;
         const double omega = kFluxTwoPi * (zen.edges[i + 1] - zen.edges[i]);
         zen.value.push_back(zv[z]);
         zen.error.push_back(std::sqrt(zvv[z]));
         zint.value.push_back(zv[z] / omega);
         zint.error.push_back(std::sqrt(zvv[z]) / omega);
      }
      for (std::size_t a = 0; a <= aBins; ++a)
         azi.edges.push_back(kFluxTwoPi * static_cast<double>(a) / static_cast<double>(aBins));
      for (std::size_t a = 0; a < aBins; ++a) {
         azi.value.push_back(av[a]);
         azi.error.push_back(std::sqrt(avv[a]));
      }
      t.depth.push_back(fDepthMwe[d]);
      t.thickness.push_back(fThickness[d]);
      t.verticalIntensity.push_back(V);
      t.verticalIntensityError.push_back(std::sqrt(VV));
      t.totalFlux.push_back(F);
      t.totalFluxError.push_back(std::sqrt(FV));
      t.horizontalFlux.push_back(H);
      t.horizontalFluxError.push_back(std::sqrt(HV));
      t.meanEnergy.push_back(me);
      t.meanEnergyError.push_back(mee);
      t.verticalMeanEnergy.push_back(vme);
      t.verticalMeanEnergyError.push_back(vmee);
      t.muons.push_back(muons);
      t.converged.push_back(!fGaveUp[d]);
      // A zero estimate where muons could get through has no relative error yet.
      auto relative = [&](double value, double variance) {
         return value > 0 ? std::sqrt(variance) / value : open ? std::numeric_limits<double>::infinity() : 0;
      };
      double reached = relative(V, VV);
      if (fSettings.angular) reached = std::max({reached, relative(F, FV), relative(H, HV)});
      t.reached.push_back(reached);
      t.verticalSpectrum.push_back(vspec);
      t.spectrum.push_back(spec);
      t.zenithFlux.push_back(zen);
      t.zenithIntensity.push_back(zint);
      t.azimuthFlux.push_back(azi);
   }
   return t;
}

std::unique_ptr<Engine> MakeEngine(const KavraMuon &medium, const KavraFluxSettings &settings,
                                   const KavraRunOptions &options)
{
   KavraLayer layer;
   layer.medium.name = "medium";
   layer.medium.composition = medium.GetComposition();
   layer.medium.density = medium.GetDensity();
   layer.thickness = 1;
   layer.emax = medium.GetEmax();
   return std::make_unique<Engine>(std::vector<const KavraMuon *>{&medium}, std::vector<KavraLayer>{layer},
                                   std::vector<std::size_t>{0}, true, settings, options);
}

std::unique_ptr<Engine> MakeEngine(const KavraLayers &layers, const KavraFluxSettings &settings,
                                   const KavraRunOptions &options)
{
   std::vector<const KavraMuon *> media;
   for (std::size_t m = 0; m < layers.MediumCount(); ++m) media.push_back(&layers.Propagator(m));
   std::vector<KavraLayer> stack;
   std::vector<std::size_t> mediumOf;
   for (std::size_t i = 0; i < layers.LayerCount(); ++i) {
      stack.push_back(layers.Layer(i));
      mediumOf.push_back(layers.MediumOf(i));
   }
   return std::make_unique<Engine>(media, stack, mediumOf, false, settings, options);
}

} // namespace flux

namespace {

template <class Model>
KavraFluxTable FluxOf(const Model &model, const KavraFluxSettings &settings, const KavraRunOptions &options)
{
   std::unique_ptr<flux::Engine> engine = flux::MakeEngine(model, settings, options);
   engine->MakeCells();
   engine->Run();
   return engine->Table();
}

template <class Model>
KavraFluxValue IntensityOf(const Model &model, const KavraFluxSettings &settings, double cosZenith, double azimuth,
                           const KavraRunOptions &options)
{
   KavraFluxSettings one = settings;
   one.depths.resize(1);
   one.angular = false;
   std::unique_ptr<flux::Engine> engine = flux::MakeEngine(model, one, options);
   engine->MakeDirection(cosZenith, azimuth);
   engine->Run();
   const KavraFluxTable table = engine->Table();
   KavraFluxValue value;
   value.value = table.verticalIntensity[0];
   value.error = table.verticalIntensityError[0];
   value.muons = table.muons[0];
   value.converged = table.converged[0];
   return value;
}

} // namespace

KavraFluxTable KavraFlux(const KavraMuon &medium, const KavraFluxSettings &settings, const KavraRunOptions &options)
{
   return FluxOf(medium, settings, options);
}

KavraFluxTable KavraFlux(const KavraLayers &layers, const KavraFluxSettings &settings, const KavraRunOptions &options)
{
   return FluxOf(layers, settings, options);
}

KavraFluxValue KavraIntensityAt(const KavraMuon &medium, const KavraFluxSettings &settings, double cosZenith,
                                double azimuth, const KavraRunOptions &options)
{
   return IntensityOf(medium, settings, cosZenith, azimuth, options);
}

KavraFluxValue KavraIntensityAt(const KavraLayers &layers, const KavraFluxSettings &settings, double cosZenith,
                                double azimuth, const KavraRunOptions &options)
{
   return IntensityOf(layers, settings, cosZenith, azimuth, options);
}

std::string KavraFluxDescription(const KavraFluxSettings &s, const std::vector<KavraLayer> &media,
                                 const KavraPhysics &physics, KavraContinuousModel continuousModel)
{
   std::ostringstream text;
   text.precision(17);
   text << "kavramuon-flux 1\nlibrary " << KavraLibraryVersion() << "\ndepths";
   for (double d : s.depths) text << ' ' << d;
   text << (s.scale == KavraDepthScale::kMwe ? " m.w.e." : " m") << "\noverburden " << s.overburden.Describe();
   if (s.overburden.GetShape() == KavraOverburden::Shape::kSpherical) text << " radius " << s.overburden.Radius();
   text << "\nsurface " << s.surface.Name() << "\nzenith-max " << s.zenithMax << "\nprecision " << s.precision
        << "\nseed " << s.seed << "\nphysics " << KavraPhysicsText(physics) << "\ncontinuous-model "
        << KavraContinuousModelName(continuousModel) << "\nmax-energy " << s.maxEnergy << "\nzenith-bins "
        << s.zenithBins << "\nazimuth-bins " << s.azimuthBins << "\nblock-size " << s.blockSize << "\n";
   for (std::size_t i = 0; i < media.size(); ++i) {
      if (media.size() == 1 && media[i].thickness == 0)
         text << "medium density " << media[i].medium.density << " composition ";
      else
         text << "layer " << i << " density " << media[i].medium.density << " thickness " << media[i].thickness
              << " composition ";
      bool first = true;
      for (const auto &[code, fraction] : media[i].medium.composition) {
         text << (first ? "" : ",") << code << ':' << fraction;
         first = false;
      }
      text << '\n';
   }
   return text.str();
}

} // namespace kavramuon
