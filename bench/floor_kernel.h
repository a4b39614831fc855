// The floor of the propagation loop: the work one step of this model cannot
// do without, on a propagator's own tables, as a yardstick for the cost of
// Propagate. One step is
//   - 10 uniform draws of the basic generator (free path, four for the
//     multiple-scattering Gaussians, process, target, v, polar angle and
//     azimuth of the interaction);
//   - 7 table reads through the flat mirrors at one energy, each positioned
//     by an index computed from the logarithm of E (the curves from the
//     bits of E, the sampling table from log10 E): lambda_tot, a and b for
//     the continuous step, the three process free paths for the choice of
//     process, the sampling table for v;
//   - 4 Gaussian quantiles by AS241;
//   - one each of log (free path), log10 (the sampling table's x), exp
//     (continuous loss), pow (v = 10^t), sqrt (the Highland width), sin and
//     cos (azimuth),
// with the few multiplications and additions that tie them together. The
// energy and direction carry from step to step, so no step can be dropped.
//
// KavraFloorKernelOf<true> is the same floor with the library's own forms of
// two of these operations: 10^t as e^(t ln 10) and log10 E as ln E / ln 10,
// so that the ratio to it shows what the rest of the loop costs.
//
// Use: build a KavraFloorKernel from the propagator once, outside the timing,
// then either time it as a benchmark of its own,
//   void FloorMuons(benchmark::State &s, double E, double steps) { FloorMuonsOf(s, Kernel(), E, steps); }
//   BENCHMARK_CAPTURE(FloorMuons, 1TeV_1km, 1000., kFloorSteps1TeV1km);
// or time it inside a benchmark of Propagate, with FloorSecondsPerMuon, for
// a ratio counter printed next to the propagation time.
#ifndef KAVRA_BENCH_FLOOR_KERNEL_H
#define KAVRA_BENCH_FLOOR_KERNEL_H

#include "bench_media.h"

#include "KavraCurveMirror.h"
#include "KavraGaussianQuantile.h"
#include "KavraMuon.h"
#include "KavraSamplingMirror.h"
#include "TGraph.h"
#include "TH2D.h"
#include "TRandom.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

// Mean steps per muon of the benchmark beams in liquid water, measured with
// the library as it stands (10^5 muons each, default seed, one propagator;
// BeamSteps in floor_bench measures them again): the loop iterations, from
// the number of draws and the recorded interactions.
constexpr double kFloorSteps1TeV1km = 12.71;
constexpr double kFloorSteps10TeV3km = 38.10;
constexpr double kFloorSteps100TeV5km = 64.31;

template <bool kLibraryForms>
class KavraFloorKernelOf {
public:
   explicit KavraFloorKernelOf(const KavraMuon &medium)
      : fRadiative({medium.GetLambdaTot(), medium.GetGraphB(), medium.GetLambdaBrem(), medium.GetLambdaPair(),
                    medium.GetLambdaNucl()}),
        fIon({medium.GetGraphA()}), fSampling({medium.GetHistBrem(), medium.GetHistPair(), medium.GetHistNucl()}),
        fInverseX0(1 / medium.GetX0()), fEmin(medium.GetEmin())
   {
      double running = 0;
      for (const auto &entry : medium.GetComposition()) fCumulative.push_back(running += entry.second);
   }

   // One muon of `energy` (GeV) along z from the origin, `steps` steps. The
   // return value depends on every step.
   double Muon(double energy, int steps)
   {
      State s;
      s.energy = energy;
      for (int k = 0; k < steps; ++k) Step(s);
      return s.energy + s.x + s.y + s.z + s.ux + s.uy + s.target;
   }

private:
   enum Curve { kTot, kB, kBrem, kPair, kNucl };

   struct State {
      double energy = 0;
      double x = 0, y = 0, z = 0;
      double ux = 0, uy = 0, uz = 1;
      int target = 0;
   };

   void Step(State &s)
   {
      using namespace kavramuon;
      const double E = s.energy;
      double lg;
      if constexpr (kLibraryForms)
         lg = std::log(E) * (1 / kLn10);
      else
         lg = std::log10(E);
      const KavraCurvePosition atRad = fRadiative.Locate(E);
      const KavraCurvePosition atIon = fIon.Locate(E);
      const double lambda = fRadiative.Eval(kTot, atRad);
      const double a = fIon.Eval(0, atIon);
      const double b = fRadiative.Eval(kB, atRad);
      const double wB = 1 / fRadiative.Eval(kBrem, atRad);
      const double wP = 1 / fRadiative.Eval(kPair, atRad);
      const double wN = 1 / fRadiative.Eval(kNucl, atRad);

      // Free path and continuous loss over it.
      const double step = -lambda * std::log(fRandom.Rndm());
      const double after = (std::exp(-b * step) * (b * E + a) - a) / b;

      // Multiple scattering: angle and offset in two planes.
      const double theta0 = kHighland / E * std::sqrt(step * fInverseX0);
      const double g0 = theta0 * GaussianQuantile(fRandom.Rndm());
      const double g1 = theta0 * GaussianQuantile(fRandom.Rndm());
      const double g2 = theta0 * GaussianQuantile(fRandom.Rndm());
      const double g3 = theta0 * GaussianQuantile(fRandom.Rndm());
      s.x += step * (s.ux + (g0 * kavramuon::kInverseSqrt3 + g1) / 2);
      s.y += step * (s.uy + (g2 * kavramuon::kInverseSqrt3 + g3) / 2);
      s.z += step * s.uz;
      s.ux += g1;
      s.uy += g3;

      // Process by inverse free paths, target by weight fraction, v from
      // the process's sampling table.
      const double up = fRandom.Rndm() * (wB + wP + wN);
      const int process = up < wB ? 0 : (up < wB + wP ? 1 : 2);
      const double ut = fRandom.Rndm();
      int target = 0;
      while (target + 1 < static_cast<int>(fCumulative.size()) && !(fCumulative[target] > ut)) ++target;
      s.target = target;
      const double t = fSampling.Interpolate(process, lg, fRandom.Rndm());
      double v;
      if constexpr (kLibraryForms)
         v = std::exp(kLn10 * t);
      else
         v = std::pow(10., t);

      // Interaction angle, polar (scaled) and azimuth.
      const double theta = 1e-3 * v * fRandom.Rndm();
      const double phi = kTwoPi * fRandom.Rndm();
      s.ux += theta * std::cos(phi);
      s.uy += theta * std::sin(phi);
      // Kept on the tables: a muon that would fall below them starts again.
      s.energy = std::max(after * (1 - v), fEmin);
   }

   kavramuon::KavraCurveMirror fRadiative; // kTot, kB, kBrem, kPair, kNucl
   kavramuon::KavraCurveMirror fIon;       // a
   kavramuon::KavraSamplingMirror fSampling;
   std::vector<double> fCumulative; // running mass fractions of the composition
   double fInverseX0;
   double fEmin;
   TRandom fRandom;
};

using KavraFloorKernel = KavraFloorKernelOf<false>;

// The floor of the benchmarks' water (bench_media.h), one of each kind per
// program, built on first use.
template <bool kLibraryForms = false>
KavraFloorKernelOf<kLibraryForms> &WaterFloor()
{
   static KavraFloorKernelOf<kLibraryForms> kernel(Water());
   return kernel;
}

// Google Benchmark body: one iteration is one muon of `energy`; the muons
// take floor((i + 1) m) - floor(i m) steps, m the mean, so that they average
// the beam's mean. Counters: steps per muon and time per step.
template <class Kernel>
void FloorMuonsOf(benchmark::State &state, Kernel &kernel, double energy, double meanSteps)
{
   double sum = 0;
   long muon = 0, steps = 0;
   for (auto _ : state) {
      const int n = static_cast<int>(std::floor((muon + 1) * meanSteps) - std::floor(muon * meanSteps));
      sum += kernel.Muon(energy, n);
      benchmark::DoNotOptimize(sum);
      ++muon;
      steps += n;
   }
   state.counters["steps_per_muon"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
   state.counters["time_per_step"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
   state.SetItemsProcessed(state.iterations());
}

// Seconds per muon of the floor for a beam, timed here over at least
// `seconds` (after as many muons again to warm up): for a ratio counter in a
// benchmark of Propagate.
template <class Kernel>
double FloorSecondsPerMuon(Kernel &kernel, double energy, double meanSteps, double seconds = 0.2)
{
   using Clock = std::chrono::steady_clock;
   double sum = 0;
   long muon = 0;
   auto run = [&](long count) {
      for (long end = muon + count; muon < end; ++muon)
         sum +=
            kernel.Muon(energy, static_cast<int>(std::floor((muon + 1) * meanSteps) - std::floor(muon * meanSteps)));
      benchmark::DoNotOptimize(sum);
   };
   run(1000);
   long count = 1000;
   for (;;) {
      const Clock::time_point start = Clock::now();
      run(count);
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      if (elapsed >= seconds) return elapsed / static_cast<double>(count);
      count *= 2;
   }
}

#endif
