// Cost of the radiative calculators in the forms the propagator's table
// build calls, for water: per call, with the number of integrand
// evaluations (nested pair-production integrals included) as a counter.
//   BCoeff(E, water, 0, 0.003)       continuous part of the loss
//   Lambda(E, water, 0.003, 1)       mean free path
//   SigmaTot(E, water, v_k, v_k+1)   the 51 sampling intervals, per interval
// and the whole table-build pattern of one process over the 111 grid
// energies 1 GeV ... 1e11 GeV. MakeBremKkp is the bremsstrahlung with the
// atomic electrons' own term.
// Run: build/bench/calculators_bench [--benchmark_filter=Brem]
#include "KavraBrem.h"
#include "KavraNucl.h"
#include "KavraPair.h"
#include "KavraRadiative.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

const std::map<int, double> kWater = {{1000010010, 0.111894}, {1000080160, 0.888106}};
constexpr double kVcut = 0.003;

// The sampling grid v_k = 10^(log10(v_cut) + 0.05 k), k = 0..50, then 1.
std::vector<double> SamplingEdges()
{
   std::vector<double> edges;
   for (int k = 0; k <= 50; ++k) edges.push_back(std::pow(10., std::log10(kVcut) + 0.05 * k));
   edges.push_back(1);
   return edges;
}

// The three forms, for any calculator with the composition interface.
template <class Calc>
struct Forms {
   static double Loss(Calc &c, double E) { return c.BCoeff(E, kWater, 0, kVcut); }
   static double Path(Calc &c, double E) { return c.Lambda(E, kWater, kVcut, 1); }
   static double Sampling(Calc &c, double E, const std::vector<double> &edges)
   {
      double sum = 0;
      for (std::size_t k = 0; k + 1 < edges.size(); ++k) sum += c.SigmaTot(E, kWater, edges[k], edges[k + 1]);
      return sum;
   }
};

KavraBrem MakeBrem() { return KavraBrem(2); }
KavraBrem MakeBremKkp() { return KavraBrem(KavraBremModel::kKelnerKokoulinPetrukhin); }
KavraPair MakePair() { return KavraPair(); }
KavraNucl MakeNucl() { return KavraNucl(); }

void Report(benchmark::State &state, unsigned long long evaluations, double callsPerIteration)
{
   state.counters["evals_per_call"] =
      benchmark::Counter(static_cast<double>(evaluations) / callsPerIteration, benchmark::Counter::kAvgIterations);
   // Seconds per calculator call (an iteration may make several).
   state.counters["time_per_call"] = benchmark::Counter(
      callsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class Calc, Calc (*Make)()>
void BCoeffCut(benchmark::State &state)
{
   Calc c = Make();
   const double E = std::pow(10., static_cast<double>(state.range(0)));
   const unsigned long long before = kavramuon::RadiativeEvaluations();
   for (auto _ : state) benchmark::DoNotOptimize(Forms<Calc>::Loss(c, E));
   Report(state, kavramuon::RadiativeEvaluations() - before, 1);
}

template <class Calc, Calc (*Make)()>
void LambdaAboveCut(benchmark::State &state)
{
   Calc c = Make();
   const double E = std::pow(10., static_cast<double>(state.range(0)));
   const unsigned long long before = kavramuon::RadiativeEvaluations();
   for (auto _ : state) benchmark::DoNotOptimize(Forms<Calc>::Path(c, E));
   Report(state, kavramuon::RadiativeEvaluations() - before, 1);
}

// All 51 intervals per iteration; the figures are per SigmaTot call.
template <class Calc, Calc (*Make)()>
void SigmaTotInterval(benchmark::State &state)
{
   Calc c = Make();
   const double E = std::pow(10., static_cast<double>(state.range(0)));
   const std::vector<double> edges = SamplingEdges();
   const double calls = static_cast<double>(edges.size() - 1);
   const unsigned long long before = kavramuon::RadiativeEvaluations();
   for (auto _ : state) benchmark::DoNotOptimize(Forms<Calc>::Sampling(c, E, edges));
   Report(state, kavramuon::RadiativeEvaluations() - before, calls);
}

// Every call one process contributes to the water tables: 111 energies,
// each with the loss, the free path and the 51 sampling intervals.
template <class Calc, Calc (*Make)()>
void TableBuild(benchmark::State &state)
{
   Calc c = Make();
   const std::vector<double> edges = SamplingEdges();
   const unsigned long long before = kavramuon::RadiativeEvaluations();
   for (auto _ : state)
      for (int i = 0; i < 111; ++i) {
         const double E = std::pow(10., 0.1 * i);
         benchmark::DoNotOptimize(Forms<Calc>::Loss(c, E));
         benchmark::DoNotOptimize(Forms<Calc>::Path(c, E));
         benchmark::DoNotOptimize(Forms<Calc>::Sampling(c, E, edges));
      }
   Report(state, kavramuon::RadiativeEvaluations() - before, 111 * (2 + 51));
}

void Energies(benchmark::internal::Benchmark *b)
{
   b->ArgName("log10E");
   for (int e : {0, 3, 6, 11}) b->Arg(e);
   b->Unit(benchmark::kMicrosecond);
}

#define KAVRA_CALCULATOR_BENCHMARKS(Calc, Make)                                                                        \
   BENCHMARK_TEMPLATE(BCoeffCut, Calc, Make)->Apply(Energies);                                                         \
   BENCHMARK_TEMPLATE(LambdaAboveCut, Calc, Make)->Apply(Energies);                                                    \
   BENCHMARK_TEMPLATE(SigmaTotInterval, Calc, Make)->Apply(Energies);                                                  \
   BENCHMARK_TEMPLATE(TableBuild, Calc, Make)->Unit(benchmark::kMillisecond)

KAVRA_CALCULATOR_BENCHMARKS(KavraBrem, MakeBrem);
KAVRA_CALCULATOR_BENCHMARKS(KavraBrem, MakeBremKkp);
KAVRA_CALCULATOR_BENCHMARKS(KavraPair, MakePair);
KAVRA_CALCULATOR_BENCHMARKS(KavraNucl, MakeNucl);

} // namespace

BENCHMARK_MAIN();
