#include "KavraBethe.h"

#include "KavraUtils.h"

#include <cmath>

namespace kavramuon {

double BetheDensityCorrection(double X, const BetheConstants &c)
{
   if (X > c.X0 && X < c.X1) return 4.6052 * X + c.a * std::pow(c.X1 - X, c.k) + c.C;
   if (X >= c.X1) return 4.6052 * X + c.C;
   return c.delta0 > 0 ? c.delta0 * std::pow(10., 2 * (X - c.X0)) : 0;
}

double BetheLoss(double E, double zOverA, const BetheConstants &c, double tcut)
{
   // A muon at (or below) rest loses nothing; the formula itself is singular
   // there (beta = 0).
   if (!(E > kMuonMass)) return 0;

   const double beta = std::sqrt(E * E - kMuonMass2) / E;
   const double gamma = E / kMuonMass;
   const double beta2 = beta * beta;
   const double tmax = BetheTMax(E);
   const double t = tcut < tmax ? tcut : tmax;

   const double delta = BetheDensityCorrection(std::log10(beta * gamma), c);
   const double K = kTwoPi * kNA * kLe2 * kAem2 * zOverA * kElectronMass / beta2;
   const double L = std::log(kTwoElectronMass * beta2 * gamma * gamma * t / (c.I * c.I));
   return K * (L - beta2 * (1 + t / tmax) + t * t / (4 * E * E) - delta);
}

} // namespace kavramuon
