// Cost of the stand-in operations that sit in the propagation loop and in
// table building: curve evaluation, histogram interpolation, 1-D integration.
#include "Math/Integrator.h"
#include "TGraph.h"
#include "TH2D.h"
#include "TRandom.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// A 111-point curve on a logarithmic grid, set in increasing or decreasing x.
TGraph MakeCurve(bool increasing)
{
   TGraph g;
   for (int i = 0; i < 111; ++i) {
      const int k = increasing ? i : 110 - i;
      const double x = std::pow(10., 0.1 * k);
      g.SetPoint(i, x, 1. / (1. + std::log(x)));
   }
   return g;
}

void EvalCurve(benchmark::State &state, bool increasing)
{
   const TGraph g = MakeCurve(increasing);
   TRandom r(65539);
   std::vector<double> energies(1024);
   for (double &e : energies) e = std::pow(10., 11. * r.Rndm());
   std::size_t i = 0;
   for (auto _ : state) benchmark::DoNotOptimize(g.Eval(energies[i++ & 1023]));
}
BENCHMARK_CAPTURE(EvalCurve, increasing_binary_search, true);
BENCHMARK_CAPTURE(EvalCurve, decreasing_linear_scan, false);

void InterpolateTable(benchmark::State &state)
{
   TH2D h("h", "", 111, 0., 11., 100, 0., 1.);
   for (int i = 1; i <= 111; ++i)
      for (int j = 1; j <= 100; ++j) h.SetBinContent(i, j, i * 0.01 + j);
   TRandom r(65539);
   std::vector<double> points(2048);
   for (double &p : points) p = r.Rndm();
   std::size_t i = 0;
   for (auto _ : state) {
      benchmark::DoNotOptimize(h.Interpolate(11. * points[i & 2047], points[(i + 1) & 2047]));
      i += 2;
   }
}
BENCHMARK(InterpolateTable);

class InverseV : public ROOT::Math::IBaseFunctionOneDim {
public:
   InverseV *Clone() const override { return new InverseV; }

private:
   double DoEval(double v) const override { return (1. - v + 0.75 * v * v) / v; }
};

// The settings of the cross-section integrations: a fresh integrator with a
// 100000-interval limit per call.
void IntegrateLikeTableBuilding(benchmark::State &state)
{
   InverseV f;
   for (auto _ : state) {
      ROOT::Math::IntegratorOneDim integrator(f, ROOT::Math::IntegrationOneDim::kADAPTIVE, 1.0, 1e-4, 100000, 0);
      benchmark::DoNotOptimize(integrator.Integral(0.003, 1.));
   }
}
BENCHMARK(IntegrateLikeTableBuilding);

} // namespace

BENCHMARK_MAIN();
