// Cost per call of the loop's readers against the stand-in operations they
// replace, on the tables of liquid water: a curve read through its flat
// mirror against TGraph::Eval (one curve, and the four SelectProcess reads
// at one energy), a sampling-table read against TH2::Interpolate, and the
// Gaussian quantile by AS241 against sqrt(2) TMath::ErfInverse(2 u - 1).
// The inputs cycle through 65536 precomputed values (energies as the loop
// meets them), so that neither the generator nor the propagation is timed. Each reader runs twice: with
// independent calls (/independent: throughput) and with each call's input
// waiting for the previous result (/chained: latency, as in the step, where
// the energy after one read feeds the next).
#include "KavraCurveMirror.h"
#include "KavraGaussianQuantile.h"
#include "KavraMuon.h"
#include "KavraSamplingMirror.h"
#include "TGraph.h"
#include "TH2D.h"
#include "TMath.h"
#include "TRandom.h"
#include "bench_media.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

using kavramuon::KavraCurveMirror;
using kavramuon::KavraCurvePosition;
using kavramuon::KavraSamplingMirror;

namespace {

constexpr std::size_t kInputs = 1 << 16; // a power of two, too many for the branch predictor to learn

std::vector<double> Draws(unsigned int seed)
{
   TRandom r(seed);
   std::vector<double> v(kInputs);
   for (double &x : v) x = r.Rndm();
   return v;
}

// The energies at which the loop reads the tables, in the order it reads
// them: the muon energies at the interactions of 1 TeV muons crossing 1 km
// of water, one muon after the other.
const std::vector<double> &Energies()
{
   static const std::vector<double> energies = [] {
      KavraMuon &m = Water();
      m.SetRecordLosses(true);
      KavraTrack muon;
      muon.energy = 1000;
      std::vector<double> e;
      while (e.size() < kInputs) {
         m.Propagate(muon, 1000);
         for (const KavraStochasticLoss &loss : m.GetStochasticLosses()) e.push_back(loss.energy);
      }
      m.SetRecordLosses(false);
      e.resize(kInputs);
      return e;
   }();
   return energies;
}

const std::vector<double> &Uniforms()
{
   static const std::vector<double> u = Draws(4357);
   return u;
}

// Times read(k, carry) over the inputs k. Chained, the call's input is made
// to wait for the previous result: carry is 0 times that result (which the
// compiler may not drop), added to the input by the reader.
template <class Read>
void Time(benchmark::State &state, Read read)
{
   const bool chained = state.range(0) != 0;
   double result = 0;
   std::size_t i = 0;
   for (auto _ : state) {
      const double carry = chained ? 0 * result : 0;
      result = read(i++ & (kInputs - 1), carry);
      benchmark::DoNotOptimize(result);
   }
}

void Modes(benchmark::internal::Benchmark *b) { b->ArgName("chained")->Arg(0)->Arg(1); }

void CurveTGraph(benchmark::State &state)
{
   const TGraph &g = *Water().GetLambdaTot();
   const std::vector<double> &e = Energies();
   Time(state, [&](std::size_t k, double carry) { return g.Eval(e[k] + carry); });
}
BENCHMARK(CurveTGraph)->Apply(Modes);

void CurveMirror(benchmark::State &state)
{
   const KavraCurveMirror mirror({Water().GetLambdaTot()});
   const std::vector<double> &e = Energies();
   Time(state, [&](std::size_t k, double carry) { return mirror.Eval(0, e[k] + carry); });
}
BENCHMARK(CurveMirror)->Apply(Modes);

// Looking first at the interval of the previous read.
void CurveMirrorNear(benchmark::State &state)
{
   const KavraCurveMirror mirror({Water().GetLambdaTot()});
   const std::vector<double> &e = Energies();
   KavraCurvePosition at = mirror.Locate(e[0]);
   Time(state, [&](std::size_t k, double carry) {
      at = mirror.Locate(e[k] + carry, at);
      return mirror.Eval(0, at);
   });
}
BENCHMARK(CurveMirrorNear)->Apply(Modes);

// The four free paths SelectProcess reads at one energy.
void FourCurvesTGraph(benchmark::State &state)
{
   const KavraMuon &m = Water();
   const TGraph *g[4] = {m.GetLambdaBrem(), m.GetLambdaPair(), m.GetLambdaNucl(), m.GetLambdaTot()};
   const std::vector<double> &e = Energies();
   Time(state, [&](std::size_t k, double carry) {
      const double x = e[k] + carry;
      return g[0]->Eval(x) + g[1]->Eval(x) + g[2]->Eval(x) + g[3]->Eval(x);
   });
}
BENCHMARK(FourCurvesTGraph)->Apply(Modes);

void FourCurvesMirror(benchmark::State &state)
{
   const KavraMuon &m = Water();
   const KavraCurveMirror mirror({m.GetLambdaBrem(), m.GetLambdaPair(), m.GetLambdaNucl(), m.GetLambdaTot()});
   const std::vector<double> &e = Energies();
   Time(state, [&](std::size_t k, double carry) {
      const KavraCurvePosition at = mirror.Locate(e[k] + carry);
      return mirror.Eval(0, at) + mirror.Eval(1, at) + mirror.Eval(2, at) + mirror.Eval(3, at);
   });
}
BENCHMARK(FourCurvesMirror)->Apply(Modes);

// At log10 E, which the step computes for this read in either case.
void SamplingTH2(benchmark::State &state)
{
   const TH2D &h = *Water().GetHistPair();
   const std::vector<double> &e = Energies();
   const std::vector<double> &u = Uniforms();
   std::vector<double> lg(kInputs);
   for (std::size_t k = 0; k < kInputs; ++k) lg[k] = std::log10(e[k]);
   Time(state, [&](std::size_t k, double carry) { return h.Interpolate(lg[k] + carry, u[k]); });
}
BENCHMARK(SamplingTH2)->Apply(Modes);

void SamplingMirror(benchmark::State &state)
{
   const KavraMuon &m = Water();
   const KavraSamplingMirror mirror({m.GetHistBrem(), m.GetHistPair(), m.GetHistNucl()});
   const std::vector<double> &e = Energies();
   const std::vector<double> &u = Uniforms();
   std::vector<double> lg(kInputs);
   for (std::size_t k = 0; k < kInputs; ++k) lg[k] = std::log10(e[k]);
   Time(state, [&](std::size_t k, double carry) { return mirror.Interpolate(1, lg[k] + carry, u[k]); });
}
BENCHMARK(SamplingMirror)->Apply(Modes);

void QuantileErfInverse(benchmark::State &state)
{
   const std::vector<double> &u = Uniforms();
   Time(state, [&](std::size_t k, double carry) { return std::sqrt(2.) * TMath::ErfInverse(2 * (u[k] + carry) - 1); });
}
BENCHMARK(QuantileErfInverse)->Apply(Modes);

void QuantileAS241(benchmark::State &state)
{
   const std::vector<double> &u = Uniforms();
   Time(state, [&](std::size_t k, double carry) { return kavramuon::GaussianQuantile(u[k] + carry); });
}
BENCHMARK(QuantileAS241)->Apply(Modes);

} // namespace

BENCHMARK_MAIN();
