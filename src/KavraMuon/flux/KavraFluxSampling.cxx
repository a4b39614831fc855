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

void Check(const KavraFluxSettings &settings, const KavraSampleSettings &sample)
{
   if (settings.depths.size() != 1) throw std::invalid_argument("flux sample: give one depth");
   if (!settings.angular) throw std::invalid_argument("flux sample: needs the angular flux");
   if (!std::isfinite(sample.radius) || !(sample.radius > 0))
      throw std::invalid_argument("flux sample: the radius of the surface is not a finite positive number");
   if (sample.muons == 0) throw std::invalid_argument("flux sample: the number of muons is 0");
   if (sample.blockSize == 0) throw std::invalid_argument("flux sample: the block size must be positive");
}

// Two unit vectors across the unit vector d.
void Across(const double d[3], double e1[3], double e2[3])
{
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
   e2[0] = d[1] * e1[2] - d[2] * e1[1];
   e2[1] = d[2] * e1[0] - d[0] * e1[2];
   e2[2] = d[0] * e1[1] - d[1] * e1[0];
}

// A kept draw as a muon at the detector: its direction of motion (the
// line of flight turned by the deflections it met, `end` being its
// direction in the frame where it moved along +z), and its point on the
// sampling surface.
KavraSampledMuon Muon(const flux::Draw &draw, const KavraSampleSettings &sample)
{
   KavraSampledMuon m;
   m.energy = draw.end.energy;
   m.surfaceEnergy = draw.energy;
   m.zenith = std::acos(std::min(1.0, draw.cosZenith));
   m.azimuth = draw.azimuth;
   m.surfaceZenith = std::acos(std::min(1.0, draw.surfaceCos));
   const double s = std::sqrt(std::max(0.0, 1 - draw.cosZenith * draw.cosZenith));
   const double d[3] = {-s * std::cos(draw.azimuth), -s * std::sin(draw.azimuth), -draw.cosZenith};
   double e1[3], e2[3], u[3];
   Across(d, e1, e2);
   for (int i = 0; i < 3; ++i) u[i] = draw.end.ux * e1[i] + draw.end.uy * e2[i] + draw.end.uz * d[i];
   const double norm = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
   m.ux = u[0] / norm;
   m.uy = u[1] / norm;
   m.uz = u[2] / norm;
   // A point uniform over a disc of radius R: the horizontal one, or the one
   // across the line of flight through the centre, taken back along the line
   // to where it enters the sphere.
   const double r = sample.radius * std::sqrt(draw.u1), phi = kFluxTwoPi * draw.u2;
   const double p = r * std::cos(phi), q = r * std::sin(phi);
   if (sample.surface == KavraSampleSettings::Surface::kDisc) {
      m.x = p;
      m.y = q;
      m.z = 0;
   } else {
      // Across the muon's own line of flight at the detector.
      const double line[3] = {m.ux, m.uy, m.uz};
      Across(line, e1, e2);
      const double back = std::sqrt(std::max(0.0, sample.radius * sample.radius - r * r));
      m.x = p * e1[0] + q * e2[0] - back * line[0];
      m.y = p * e1[1] + q * e2[1] - back * line[1];
      m.z = p * e1[2] + q * e2[2] - back * line[2];
   }
   return m;
}

} // namespace

struct KavraFluxSampler::Engine {
   std::unique_ptr<flux::Engine> flux;
   // The flux's strata, each with the surface flux itself for its density.
   std::vector<flux::Cell> cells;
   std::vector<const flux::Cell *> strata;
   std::vector<double> bounds, cumulative;
   double total = 0;
};

KavraFluxSampler::KavraFluxSampler(const KavraMuon &medium, const KavraFluxSettings &settings,
                                   const KavraSampleSettings &sample, const KavraRunOptions &options)
   : fEngine(std::make_unique<Engine>()), fSample(sample)
{
   Check(settings, sample);
   fEngine->flux = flux::MakeEngine(medium, settings, options);
   Prepare();
}

KavraFluxSampler::KavraFluxSampler(const KavraLayers &layers, const KavraFluxSettings &settings,
                                   const KavraSampleSettings &sample, const KavraRunOptions &options)
   : fEngine(std::make_unique<Engine>()), fSample(sample)
{
   Check(settings, sample);
   fEngine->flux = flux::MakeEngine(layers, settings, options);
   Prepare();
}

KavraFluxSampler::~KavraFluxSampler() = default;

void KavraFluxSampler::Prepare()
{
   flux::Engine &engine = *fEngine->flux;
   const KavraFluxSettings &settings = engine.Settings();
   const bool disc = fSample.surface == KavraSampleSettings::Surface::kDisc;
   engine.MakeCells();
   engine.Run();
   fFlux = engine.Table();
   const double F = disc ? fFlux.horizontalFlux[0] : fFlux.totalFlux[0];
   const double FE = disc ? fFlux.horizontalFluxError[0] : fFlux.totalFluxError[0];
   if (!(F > 0)) throw std::invalid_argument("flux sample: no muon reaches the depth");
   fArea = kFluxPi * fSample.radius * fSample.radius * 1e4;
   fRate = F * fArea;
   fRateError = FE * fArea;
   fExposure = static_cast<double>(fSample.muons) / fRate;
   fExposureError = fExposure * (FE / F);

   // The strata, their densities and the bounds of their weights. The
   // densities of the flux follow the survival, so that its weights run up
   // to 1 / (the survival floor) where few muons get through: a bound that
   // high would reject almost every proposal. Rejection propagates muons
   // distributed as the surface flux above each stratum's lowest energy
   // whatever the density, so the sample draws from that flux itself, and
   // its weights vary only with the angle within a stratum.
   for (const flux::Cell &open : engine.Cells())
      if (!open.point && open.open) fEngine->cells.push_back(open);
   for (flux::Cell &c : fEngine->cells) {
      const std::vector<double> &nodes = c.proposal.Nodes();
      std::vector<double> values;
      for (double e : nodes) values.push_back(std::max(engine.Flux(c, e, c.referenceCos), 1e-300));
      c.proposal = KavraEnergyProposal(nodes, values);
   }
   for (const flux::Cell &c : fEngine->cells) {
      double bound = 0;
      const std::vector<double> &nodes = c.proposal.Nodes();
      for (int a = 0; a < kBoundAngles; ++a) {
         const double cz = c.cosLo + (c.cosHi - c.cosLo) * a / (kBoundAngles - 1.0);
         if (!(cz > 0) && settings.overburden.GetShape() == KavraOverburden::Shape::kFlat) continue;
         for (int b = 0; b < kBoundAngles; ++b) {
            const double phi = c.phiLo + (c.phiHi - c.phiLo) * b / (kBoundAngles - 1.0);
            const double sc = engine.PathOf(c, cz, phi).surfaceCos;
            for (std::size_t j = 0; j + 1 < nodes.size(); ++j)
               for (int k = 0; k <= kBoundEnergies; ++k) {
                  const double e =
                     std::min(nodes[j + 1], nodes[j] * std::pow(nodes[j + 1] / nodes[j], k / double(kBoundEnergies)));
                  const double w = engine.Flux(c, e, sc) / c.proposal.Density(e) * (disc ? cz : 1.0);
                  bound = std::max(bound, w);
               }
            if (settings.overburden.GetShape() != KavraOverburden::Shape::kMountain) break; // no azimuth dependence
         }
      }
      if (!(bound > 0)) continue;
      fEngine->strata.push_back(&c);
      fEngine->bounds.push_back(bound * kBoundSafety);
   }
   double total = 0;
   for (double b : fEngine->bounds) fEngine->cumulative.push_back(total += b);
   for (double &c : fEngine->cumulative) c /= total;
   fEngine->cumulative.back() = 1;
   if (!std::isfinite(total) || !(total > 0))
      throw std::logic_error("flux sample: the strata's weights have no finite bound");
   fEngine->total = total;
}

std::vector<KavraSampledMuon> KavraFluxSampler::Run()
{
   std::vector<KavraSampledMuon> muons;
   muons.reserve(fSample.muons);
   Run([&](const KavraSampledMuon &m) { muons.push_back(m); });
   return muons;
}

void KavraFluxSampler::Run(const std::function<void(const KavraSampledMuon &)> &each)
{
   flux::Engine &engine = *fEngine->flux;
   const KavraRunOptions &options = engine.Options();
   const bool disc = fSample.surface == KavraSampleSettings::Surface::kDisc;
   const std::vector<const flux::Cell *> &strata = fEngine->strata;
   const std::vector<double> &bounds = fEngine->bounds, &cumulative = fEngine->cumulative;
   auto pick = [&](double u) -> std::size_t {
      return std::min<std::size_t>(
         static_cast<std::size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin()),
         strata.size() - 1);
   };
   struct Slot {
      std::vector<KavraSampledMuon> muons;
      std::uint64_t propagated = 0, overweight = 0;
   };
   fProposed = fPropagated = fOverweight = 0;
   const double F = fRate / fArea;
   const double expected = std::max(1e-12, F / fEngine->total); // kept per proposal
   std::uint64_t nextBlock = 0, kept = 0;
   while (kept < fSample.muons) {
      const double left = static_cast<double>(fSample.muons - kept);
      const std::uint64_t blocks = std::max<std::uint64_t>(
         engine.Threads(), static_cast<std::uint64_t>(std::ceil(1.1 * left / expected / double(fSample.blockSize))));
      const unsigned threads = KavraThreadCount(engine.Threads(), blocks);
      const std::size_t slots = KavraWindowSize(threads, options.window);
      std::vector<Slot> slotData(slots);
      const std::uint64_t first = nextBlock;
      auto compute = [&](unsigned thread, std::uint64_t task, std::size_t slot, const KavraStopFlag &stop) {
         Slot &s = slotData[slot];
         s = Slot();
         std::size_t stratum = 0;
         engine.DrawBlock(
            thread, kSampleRow, first + task, fSample.blockSize,
            [&](double u) -> const flux::Cell & {
               stratum = pick(u);
               return *strata[stratum];
            },
            [&](flux::Draw &draw) {
               const double ratio = draw.weight * (disc ? draw.cosZenith : 1.0) / bounds[stratum];
               if (ratio > 1) ++s.overweight;
               if (!(draw.accept < ratio)) return false;
               ++s.propagated;
               return true;
            },
            [&](const flux::Draw &draw) {
               if (draw.survived) s.muons.push_back(Muon(draw, fSample));
            },
            stop);
      };
      auto deliver = [&](std::uint64_t, std::size_t slot) {
         const Slot &s = slotData[slot];
         if (kept == fSample.muons) return; // blocks computed ahead of need
         fProposed += fSample.blockSize;
         fPropagated += s.propagated;
         fOverweight += s.overweight;
         for (const KavraSampledMuon &m : s.muons) {
            if (kept == fSample.muons) break;
            KavraSampledMuon out = m;
            out.index = kept++;
            each(out);
         }
      };
      KavraRunInOrder(blocks, threads, slots, options.cancel, compute, deliver);
      nextBlock += blocks;
   }
}

} // namespace kavramuon
