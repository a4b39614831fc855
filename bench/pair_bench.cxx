// Cost of the pair-production integrals for liquid water (H-1, O-16), one
// thread: the three composition forms a propagator's table build calls, at
// single energies, and the whole sweep of that build (111 energies 10^(0.1 i)
// GeV, i = 0..110; per energy BCoeff below v_cut, Lambda above it and
// SigmaTot over the 51 sampling intervals). Counters: integrand evaluations
// per call (outer and inner together; the inner ones are PairXSecDiff).
//
// Run: build/bench/pair_bench [--benchmark_filter=Sweep]
#include "KavraPair.h"
#include "KavraRadiative.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

const std::map<int, double> kWater = {{1000010010, 0.111894}, {1000080160, 0.888106}};
constexpr double kVcut = 0.003;

// Sampling intervals: v_k = 10^(log10(v_cut) + 0.05 k), k = 0..50, then 1.
std::vector<double> SamplingEdges()
{
   std::vector<double> edges;
   for (int k = 0; k <= 50; ++k) edges.push_back(std::pow(10, std::log10(kVcut) + 0.05 * k));
   edges.push_back(1);
   return edges;
}

void Report(benchmark::State &state, unsigned long long evaluations, double calls)
{
   state.counters["evals_per_call"] = benchmark::Counter(static_cast<double>(evaluations) / calls);
   state.counters["time_per_call"] =
      benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

double Energy(const benchmark::State &state) { return std::pow(10., static_cast<double>(state.range(0))); }

void BCoeffBelowCut(benchmark::State &state)
{
   KavraPair pair;
   const double E = Energy(state);
   const unsigned long long before = kavramuon::RadiativeEvaluations();
   for (auto _ : state) benchmark::DoNotOptimize(pair.BCoeff(E, kWater, 0, kVcut));
   Report(state, kavramuon::RadiativeEvaluations() - before, static_cast<double>(state.iterations()));
}

void LambdaAboveCut(benchmark::State &state)
{
   KavraPair pair;
   const double E = Energy(state);
   const unsigned long long before = kavramuon::RadiativeEvaluations();
   for (auto _ : state) benchmark::DoNotOptimize(pair.Lambda(E, kWater, kVcut, 1));
   Report(state, kavramuon::RadiativeEvaluations() - before, static_cast<double>(state.iterations()));
}

// One pass over the 51 sampling intervals; per call is per interval.
void SigmaTotIntervals(benchmark::State &state)
{
   KavraPair pair;
   const double E = Energy(state);
   const std::vector<double> edges = SamplingEdges();
   const unsigned long long before = kavramuon::RadiativeEvaluations();
   for (auto _ : state)
      for (std::size_t k = 0; k + 1 < edges.size(); ++k)
         benchmark::DoNotOptimize(pair.SigmaTot(E, kWater, edges[k], edges[k + 1]));
   const double calls = static_cast<double>(state.iterations()) * (edges.size() - 1);
   Report(state, kavramuon::RadiativeEvaluations() - before, calls);
}

// Everything the table build asks of the pair calculator.
void Sweep(benchmark::State &state)
{
   KavraPair pair;
   const std::vector<double> edges = SamplingEdges();
   const unsigned long long before = kavramuon::RadiativeEvaluations();
   for (auto _ : state) {
      for (int i = 0; i <= 110; ++i) {
         const double E = std::pow(10, 0.1 * i);
         benchmark::DoNotOptimize(pair.BCoeff(E, kWater, 0, kVcut));
         benchmark::DoNotOptimize(pair.Lambda(E, kWater, kVcut, 1));
         for (std::size_t k = 0; k + 1 < edges.size(); ++k)
            benchmark::DoNotOptimize(pair.SigmaTot(E, kWater, edges[k], edges[k + 1]));
      }
   }
   const double calls = static_cast<double>(state.iterations()) * 111 * (2 + edges.size() - 1);
   Report(state, kavramuon::RadiativeEvaluations() - before, calls);
}

// Arguments: log10 of the muon energy in GeV.
void Energies(benchmark::internal::Benchmark *b)
{
   b->ArgName("log10E_GeV")->Arg(0)->Arg(3)->Arg(6)->Arg(11)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BCoeffBelowCut)->Apply(Energies);
BENCHMARK(LambdaAboveCut)->Apply(Energies);
BENCHMARK(SigmaTotIntervals)->Apply(Energies);
BENCHMARK(Sweep)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
