// Sampled muons: rejection from the flux's own strata and densities (the
// method in KavraFluxSampling.h).
#include "KavraFluxSampling.h"

#include "KavraFluxEngine.h"
#include "KavraParallel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace kavramuon {

namespace {

// The seed row of the sampling's blocks, apart from every cell's.
constexpr std::uint64_t kSampleRow = 0xffffffffull;
// The bound of a stratum's weight: its largest value over a grid of
// energies and angles within it, times this margin.
constexpr double kBoundSafety = 1.5;
constexpr int kBoundEnergies = 4; // points per energy interval
constexpr int kBoundAngles = 9;   // cos theta points over the stratum

// The direction of motion of a muon that arrives from (theta, phi), turned
// by the deflection `end` (its direction in the frame where it moved along
// +z).
void Direction(double cosZenith, double azimuth, const KavraTrack &end, double out[3])
{
   const double s = std::sqrt(std::max(0.0, 1 - cosZenith * cosZenith));
   const double d[3] = {-s * std::cos(azimuth), -s * std::sin(azimuth), -cosZenith};
   // Two unit vectors across d.
   double e1[3];
   if (std::fabs(d[2]) < 0.9) {
      const double n = std::sqrt(d[0] * d[0] + d[1] * d[1]);
      e1[0] = -d[1] / n;
      e1[1] = d[0] / n;
      e1[2] = 0;
   } else {
      const double n = std::sqrt(d[1] * d[1] + d[2] * d[2]);
      e1[0] = 0;
      e1[1] = d[2] / n;
      e1[2] = -d[1] / n;
   }
   const double e2[3] = {d[1] * e1[2] - d[2] * e1[1], d[2] * e1[0] - d[0] * e1[2], d[0] * e1[1] - d[1] * e1[0]};
   for (int i = 0; i < 3; ++i) out[i] = end.ux * e1[i] + end.uy * e2[i] + end.uz * d[i];
   const double norm = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
   for (int i = 0; i < 3; ++i) out[i] /= norm;
}

template <class Model>
KavraFluxSample Sample(const Model &model, const KavraFluxSettings &settings, const KavraSampleSettings &sample,
                       const KavraRunOptions &options, const std::function<void(const KavraSampledMuon &)> &each)
{
   if (settings.depths.size() != 1) throw std::invalid_argument("flux sample: give one depth");
   if (!settings.angular) throw std::invalid_argument("flux sample: needs the angular flux");
   if (!std::isfinite(sample.radius) || !(sample.radius > 0))
      throw std::invalid_argument("flux sample: the radius of the surface is not a finite positive number");
   if (sample.muons == 0) throw std::invalid_argument("flux sample: the number of muons is 0");
   if (sample.blockSize == 0) throw std::invalid_argument("flux sample: the block size must be positive");
   const bool disc = sample.surface == KavraSampleSettings::Surface::kDisc;

   std::unique_ptr<flux::Engine> engine = flux::MakeEngine(model, settings, options);
   engine->MakeCells();
   engine->Run();
   KavraFluxSample result;
   result.flux = engine->Table();
   const double F = disc ? result.flux.horizontalFlux[0] : result.flux.totalFlux[0];
   const double FE = disc ? result.flux.horizontalFluxError[0] : result.flux.totalFluxError[0];
   if (!(F > 0)) throw std::invalid_argument("flux sample: no muon reaches the depth");
   result.area = kPi * sample.radius * sample.radius * 1e4;
   result.rate = F * result.area;
   result.rateError = FE * result.area;

   // The strata and the bounds of their weights.
   std::vector<const flux::Cell *> strata;
   std::vector<double> bounds;
   for (const flux::Cell &c : engine->Cells()) {
      if (c.point || !c.open) continue;
      double bound = 0;
      const std::vector<double> &nodes = c.proposal.Nodes();
      for (int a = 0; a < kBoundAngles; ++a) {
         const double cz = c.cosLo + (c.cosHi - c.cosLo) * a / (kBoundAngles - 1.0);
         if (!(cz > 0) && settings.overburden.GetShape() == KavraOverburden::Shape::kFlat) continue;
         const double sc = engine->PathOf(c, cz, 0.5 * (c.phiLo + c.phiHi)).surfaceCos;
         for (std::size_t j = 0; j + 1 < nodes.size(); ++j)
            for (int k = 0; k <= kBoundEnergies; ++k) {
               const double e = nodes[j] * std::pow(nodes[j + 1] / nodes[j], k / double(kBoundEnergies));
               const double w = engine->Flux(c, e, sc) / c.proposal.Density(e) * (disc ? cz : 1.0);
               bound = std::max(bound, w);
            }
      }
      if (!(bound > 0)) continue;
      strata.push_back(&c);
      bounds.push_back(bound * kBoundSafety);
   }
   std::vector<double> cumulative;
   double total = 0;
   for (double b : bounds) cumulative.push_back(total += b);
   for (double &c : cumulative) c /= total;
   cumulative.back() = 1;
   auto pick = [&](double u) -> std::size_t {
      return std::min<std::size_t>(
         static_cast<std::size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin()),
         strata.size() - 1);
   };

   // Blocks of proposals; the kept muons of each block in order.
   struct Slot {
      std::vector<KavraSampledMuon> muons;
      std::uint64_t propagated = 0, overweight = 0;
   };
   const unsigned threadsWanted = engine->Threads();
   std::uint64_t nextBlock = 0, kept = 0;
   const double expected = std::max(1e-12, F / total); // kept per proposal
   while (kept < sample.muons) {
      const double left = static_cast<double>(sample.muons - kept);
      const std::uint64_t blocks = std::max<std::uint64_t>(
         threadsWanted, static_cast<std::uint64_t>(std::ceil(1.1 * left / expected / double(sample.blockSize))));
      const unsigned threads = KavraThreadCount(threadsWanted, blocks);
      const std::size_t slots = KavraWindowSize(threads, options.window);
      std::vector<Slot> slotData(slots);
      const std::uint64_t first = nextBlock;
      auto compute = [&](unsigned thread, std::uint64_t task, std::size_t slot, const KavraStopFlag &stop) {
         Slot &s = slotData[slot];
         s = Slot();
         std::size_t stratum = 0;
         engine->DrawBlock(
            thread, kSampleRow, first + task, sample.blockSize,
            [&](double u) -> const flux::Cell & {
               stratum = pick(u);
               return *strata[stratum];
            },
            [&](flux::Draw &draw) {
               const double w = draw.weight * (disc ? draw.cosZenith : 1.0);
               const double ratio = w / bounds[stratum];
               if (ratio > 1) ++s.overweight;
               if (!(draw.accept < ratio)) return false;
               ++s.propagated;
               return true;
            },
            [&](const flux::Draw &draw) {
               if (!draw.survived) return;
               KavraSampledMuon m;
               m.energy = draw.end.energy;
               m.surfaceEnergy = draw.energy;
               m.zenith = std::acos(draw.cosZenith);
               m.azimuth = draw.azimuth;
               m.surfaceZenith = std::acos(std::min(1.0, draw.surfaceCos));
               double u[3];
               Direction(draw.cosZenith, draw.azimuth, draw.end, u);
               m.ux = u[0];
               m.uy = u[1];
               m.uz = u[2];
               // A point uniform over the disc of radius R.
               const double r = sample.radius * std::sqrt(draw.u1), phi = kTwoPi * draw.u2;
               const double p = r * std::cos(phi), q = r * std::sin(phi);
               if (disc) {
                  m.x = p;
                  m.y = q;
                  m.z = 0;
               } else {
                  // Across the direction of motion, then back to where the
                  // line enters the sphere.
                  double e1[3], e2[3];
                  const KavraTrack straight; // along +z: the frame itself
                  Direction(draw.cosZenith, draw.azimuth, straight, u);
                  if (std::fabs(u[2]) < 0.9) {
                     const double n = std::sqrt(u[0] * u[0] + u[1] * u[1]);
                     e1[0] = -u[1] / n, e1[1] = u[0] / n, e1[2] = 0;
                  } else {
                     const double n = std::sqrt(u[1] * u[1] + u[2] * u[2]);
                     e1[0] = 0, e1[1] = u[2] / n, e1[2] = -u[1] / n;
                  }
                  e2[0] = u[1] * e1[2] - u[2] * e1[1];
                  e2[1] = u[2] * e1[0] - u[0] * e1[2];
                  e2[2] = u[0] * e1[1] - u[1] * e1[0];
                  const double back = std::sqrt(std::max(0.0, sample.radius * sample.radius - r * r));
                  m.x = p * e1[0] + q * e2[0] - back * u[0];
                  m.y = p * e1[1] + q * e2[1] - back * u[1];
                  m.z = p * e1[2] + q * e2[2] - back * u[2];
               }
               s.muons.push_back(m);
            },
            stop);
      };
      auto deliver = [&](std::uint64_t, std::size_t slot) {
         const Slot &s = slotData[slot];
         result.proposed += sample.blockSize;
         result.propagated += s.propagated;
         result.overweight += s.overweight;
         for (const KavraSampledMuon &m : s.muons) {
            if (kept == sample.muons) break;
            KavraSampledMuon out = m;
            out.index = kept++;
            if (each)
               each(out);
            else
               result.muons.push_back(out);
         }
      };
      KavraRunInOrder(blocks, threads, slots, options.cancel, compute, deliver);
      nextBlock += blocks;
   }
   result.exposure = static_cast<double>(sample.muons) / result.rate;
   result.exposureError = result.exposure * (FE / F);
   return result;
}

} // namespace

KavraFluxSample KavraSampleFlux(const KavraMuon &medium, const KavraFluxSettings &settings,
                                const KavraSampleSettings &sample, const KavraRunOptions &options,
                                const std::function<void(const KavraSampledMuon &)> &each)
{
   return Sample(medium, settings, sample, options, each);
}

KavraFluxSample KavraSampleFlux(const KavraLayers &layers, const KavraFluxSettings &settings,
                                const KavraSampleSettings &sample, const KavraRunOptions &options,
                                const std::function<void(const KavraSampledMuon &)> &each)
{
   return Sample(layers, settings, sample, options, each);
}

} // namespace kavramuon
