// The continuous-slowing-down range of the medium from its tables.
#include "KavraMuon.h"

#include "TGraph.h"

#include <cmath>

using namespace kavramuon;

double KavraMuon::GetContinuousRange(double energy) const
{
   if (!(energy > kMuonMass)) return 0;
   // Composite Simpson in ln E of E / (a(E) + b(E) E), b only above fEmin.
   const int n = 2000;
   const double lo = std::log(kMuonMass), hi = std::log(energy), h = (hi - lo) / n;
   auto f = [&](double t) {
      const double E = std::exp(t);
      const double b = E > fEmin ? fGraphB->Eval(E) : 0;
      return E / (fGraphA->Eval(E) + b * E);
   };
   double sum = f(lo) + f(hi);
   for (int i = 1; i < n; ++i) sum += f(lo + i * h) * (i % 2 ? 4 : 2);
   return sum * h / 3;
}
