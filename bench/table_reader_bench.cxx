// Cost per call of the loop's readers against the stand-in operations they
// replace, on the tables of liquid water: a curve read through its flat
// mirror against TGraph::Eval (one curve, and the four SelectProcess reads
// at one energy), a sampling-table read against TH2::Interpolate, and the
// Gaussian quantile by AS241 against sqrt(2) TMath::ErfInverse(2 u - 1).
// The inputs cycle through 4096 precomputed values, so that neither the
// generator nor the cache is timed; the calls are independent of each
// other, so this is the throughput of each reader, not its latency.
#include "KavraCurveMirror.h"
#include "KavraGaussianQuantile.h"
#include "KavraMuon.h"
#include "KavraSamplingMirror.h"
#include "TGraph.h"
#include "TH2D.h"
#include "TMath.h"
#include "TRandom.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

using kavramuon::KavraCurveMirror;
using kavramuon::KavraCurvePosition;
using kavramuon::KavraSamplingMirror;

namespace {

constexpr std::size_t kInputs = 4096; // a power of two

KavraMuon &Water()
{
   static const std::unique_ptr<KavraMuon> water = [] {
      const std::map<int, double> composition{{1000010010, 0.111894}, {1000080160, 0.888106}};
      return std::make_unique<KavraMuon>(composition, 1.0);
   }();
   return *water;
}

// Energies of a 1 TeV to 100 TeV beam's steps: log-uniform from 1 GeV to
// 100 TeV.
const std::vector<double> &Energies()
{
   static const std::vector<double> energies = [] {
      TRandom r(65539);
      std::vector<double> e(kInputs);
      for (double &x : e) x = std::pow(10., 5 * r.Rndm());
      return e;
   }();
   return energies;
}

const std::vector<double> &Uniforms()
{
   static const std::vector<double> u = [] {
      TRandom r(4357);
      std::vector<double> v(kInputs);
      for (double &x : v) x = r.Rndm();
      return v;
   }();
   return u;
}

void CurveTGraph(benchmark::State &state)
{
   const TGraph &g = *Water().GetLambdaTot();
   const std::vector<double> &e = Energies();
   std::size_t i = 0;
   for (auto _ : state) benchmark::DoNotOptimize(g.Eval(e[i++ & (kInputs - 1)]));
}
BENCHMARK(CurveTGraph);

// Locate with its own log10 E.
void CurveMirror(benchmark::State &state)
{
   const KavraCurveMirror mirror({Water().GetLambdaTot()});
   const std::vector<double> &e = Energies();
   std::size_t i = 0;
   for (auto _ : state) benchmark::DoNotOptimize(mirror.Eval(0, e[i++ & (kInputs - 1)]));
}
BENCHMARK(CurveMirror);

// Locate with a log10 E the step has at hand anyway (it positions the
// sampling table with it): the read alone.
void CurveMirrorGivenLog(benchmark::State &state)
{
   const KavraCurveMirror mirror({Water().GetLambdaTot()});
   const std::vector<double> &e = Energies();
   std::vector<double> lg(kInputs);
   for (std::size_t k = 0; k < kInputs; ++k) lg[k] = std::log10(e[k]);
   std::size_t i = 0;
   for (auto _ : state) {
      const std::size_t k = i++ & (kInputs - 1);
      benchmark::DoNotOptimize(mirror.Eval(0, mirror.Locate(e[k], lg[k])));
   }
}
BENCHMARK(CurveMirrorGivenLog);

// The four free paths SelectProcess reads at one energy.
void FourCurvesTGraph(benchmark::State &state)
{
   const KavraMuon &m = Water();
   const TGraph *g[4] = {m.GetLambdaBrem(), m.GetLambdaPair(), m.GetLambdaNucl(), m.GetLambdaTot()};
   const std::vector<double> &e = Energies();
   std::size_t i = 0;
   for (auto _ : state) {
      const double x = e[i++ & (kInputs - 1)];
      benchmark::DoNotOptimize(g[0]->Eval(x) + g[1]->Eval(x) + g[2]->Eval(x) + g[3]->Eval(x));
   }
}
BENCHMARK(FourCurvesTGraph);

void FourCurvesMirror(benchmark::State &state)
{
   const KavraMuon &m = Water();
   const KavraCurveMirror mirror({m.GetLambdaBrem(), m.GetLambdaPair(), m.GetLambdaNucl(), m.GetLambdaTot()});
   const std::vector<double> &e = Energies();
   std::size_t i = 0;
   for (auto _ : state) {
      const KavraCurvePosition at = mirror.Locate(e[i++ & (kInputs - 1)]);
      benchmark::DoNotOptimize(mirror.Eval(0, at) + mirror.Eval(1, at) + mirror.Eval(2, at) + mirror.Eval(3, at));
   }
}
BENCHMARK(FourCurvesMirror);

void SamplingTH2(benchmark::State &state)
{
   const TH2D &h = *Water().GetHistPair();
   const std::vector<double> &e = Energies();
   const std::vector<double> &u = Uniforms();
   std::vector<double> lg(kInputs);
   for (std::size_t k = 0; k < kInputs; ++k) lg[k] = std::log10(e[k]);
   std::size_t i = 0;
   for (auto _ : state) {
      const std::size_t k = i++ & (kInputs - 1);
      benchmark::DoNotOptimize(h.Interpolate(lg[k], u[k]));
   }
}
BENCHMARK(SamplingTH2);

void SamplingMirror(benchmark::State &state)
{
   const KavraMuon &m = Water();
   const KavraSamplingMirror mirror({m.GetHistBrem(), m.GetHistPair(), m.GetHistNucl()});
   const std::vector<double> &e = Energies();
   const std::vector<double> &u = Uniforms();
   std::vector<double> lg(kInputs);
   for (std::size_t k = 0; k < kInputs; ++k) lg[k] = std::log10(e[k]);
   std::size_t i = 0;
   for (auto _ : state) {
      const std::size_t k = i++ & (kInputs - 1);
      benchmark::DoNotOptimize(mirror.Interpolate(1, lg[k], u[k]));
   }
}
BENCHMARK(SamplingMirror);

void QuantileErfInverse(benchmark::State &state)
{
   const std::vector<double> &u = Uniforms();
   std::size_t i = 0;
   for (auto _ : state) benchmark::DoNotOptimize(std::sqrt(2.) * TMath::ErfInverse(2 * u[i++ & (kInputs - 1)] - 1));
}
BENCHMARK(QuantileErfInverse);

void QuantileAS241(benchmark::State &state)
{
   const std::vector<double> &u = Uniforms();
   std::size_t i = 0;
   for (auto _ : state) benchmark::DoNotOptimize(kavramuon::GaussianQuantile(u[i++ & (kInputs - 1)]));
}
BENCHMARK(QuantileAS241);

} // namespace

BENCHMARK_MAIN();
