// The pair-production cross section against its formula evaluated in
// quadruple precision, where none of its cancellations costs digits: over
// the whole kinematic region, the limits of v and rho included, and on both
// sides of the values of xi and of the muon's screening term where the
// evaluation changes method (series for the logarithms of 1 plus a small
// quantity, the library's logarithms otherwise).
#include "KavraPair.h"
#include "KavraRadiative.h"
#include "KavraUtils.h"

#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_bin_float.hpp>

#include <cmath>
#include <vector>

namespace {

// IEEE quadruple precision (113-bit significand), from Boost.Multiprecision.
using Quad = boost::multiprecision::cpp_bin_float_quad;
using boost::multiprecision::cbrt;
using boost::multiprecision::log;
using boost::multiprecision::sqrt;

using kavramuon::kAem4;
using kavramuon::kElectronMass;
using kavramuon::kLe2;
using kavramuon::kMuonMass;
using kavramuon::kPi;
using kavramuon::kSqrte;

double VLo(double E) { return 4 * kElectronMass / E; }

double RhoMax(double E, double v)
{
   return std::sqrt(std::fmax(0., 1 - 4 * kElectronMass / (E * v))) *
          (1 - 6 * kMuonMass * kMuonMass / ((1 - v) * E * E));
}

// xi at rho = 0, for aiming at given values of xi.
double XiAtRhoZero(double v) { return (kMuonMass / kElectronMass) * (kMuonMass / kElectronMass) * v * v / 4 / (1 - v); }

// The formula term by term, given r = rho^2 and q = 1 - r as the
// calculator forms them from rho in double precision (near |rho| = 1 q
// carries the rounding of r, which is the input's and not the formula's).
// The constants are the library's; only the arithmetic is quadruple.
double QuadFormula(double E, double Z, double v, double rho)
{
   const double rd = rho * rho;
   const Quad r = rd, q = 1 - rd;
   const Quad e = E, z = Z, x = v;
   const Quad mu = Quad(kMuonMass) / Quad(kElectronMass); // m_mu / m_e
   const Quad beta = x * x / (2 * (1 - x));
   const Quad xi = mu * mu * x * x / 4 * q / (1 - x);
   const Quad ye = (5 - r + 4 * beta * (1 + r)) / (2 * (1 + 3 * beta) * log(3 + 1 / xi) - r - 2 * beta * (2 - r));
   const Quad ymu = (4 + r + 3 * beta * (1 + r)) / ((1 + r) * (Quad(1.5) + 2 * beta) * log(3 + xi) + 1 - Quad(1.5) * r);
   const Quad zm13 = 1 / cbrt(z);
   const Quad s = 2 * Quad(kElectronMass) * Quad(kSqrte) * 189 * zm13 / (e * x * q);
   const Quad xe = (1 + xi) * (1 + ye), xmu = (1 + xi) * (1 + ymu);
   const Quad le = log(189 * zm13 * sqrt(xe) / (1 + s * xe)) - log(1 + Quad(2.25) / (mu * mu) / (zm13 * zm13) * xe) / 2;
   const Quad lmu = log(Quad(2) / 3 * mu * 189 * zm13 * zm13 / (1 + s * xmu));
   const Quad phie =
      (((2 + r) * (1 + beta) + xi * (3 + r)) * log(1 + 1 / xi) + (1 - r - beta) / (1 + xi) - (3 + r)) * le;
   const Quad phimu = (((1 + r) * (1 + Quad(1.5) * beta) - (1 + 2 * beta) * q / xi) * log(1 + xi) +
                       xi * (1 - r - beta) / (1 + xi) + (1 + 2 * beta) * q) *
                      lmu;
   const Quad prefactor = 2 * Quad(kAem4) / (3 * Quad(kPi)) * z * (1 + z) * Quad(kLe2);
   return static_cast<double>(prefactor * (1 - x) / x * (phie + phimu / (mu * mu)));
}

// Within 1e-12 everywhere: the double-precision evaluation loses most where
// the cross section itself nearly cancels (towards v_hi at the lowest
// energies, some 2e-13), else it keeps to a few 1e-14.
TEST(PairXSecDiff, AgreesWithTheFormulaInQuadruplePrecision)
{
   // Values of xi (and 1/xi) on both sides of where the logarithms of
   // 1 + xi, 1 + 3 xi and 3 + xi change method, and far out on either side.
   const double xis[] = {1e-12, 1e-6, 0.0099, 0.0101, 0.5, 1, 2, 99, 101, 1e6, 1e12};
   int points = 0;
   for (double Z : {1., 8., 82.})
      for (double E : {1., 10., 1e3, 1e6, 1e11}) {
         const double vlo = VLo(E), vhi = kavramuon::RadiativeVMax(E, Z);
         for (double v : {vlo, vlo * (1 + 1e-6), 2 * vlo, 1e-3, 0.003, 0.05, 0.5, 0.9, 1 - 1e-6, vhi}) {
            if (!(v >= vlo && v <= vhi)) continue;
            const double rmax = RhoMax(E, v);
            std::vector<double> rhos;
            for (double f : {0., 0.3, 0.9, 0.999, 1 - 1e-9, 1.}) rhos.push_back(f * rmax);
            for (double xi : xis) {
               const double rho = std::sqrt(1 - xi / XiAtRhoZero(v));
               if (rho >= 0 && rho <= rmax) rhos.push_back(rho);
            }
            for (double rho : rhos) {
               const double expected = QuadFormula(E, Z, v, rho);
               const double value = PairXSecDiff(E, Z, v, rho);
               ASSERT_NE(expected, 0) << "E " << E << " Z " << Z << " v " << v << " rho " << rho;
               const double error = std::fabs(value / expected - 1);
               EXPECT_LT(error, 1e-12) << "E " << E << " Z " << Z << " v " << v << " rho " << rho;
               ++points;
            }
         }
      }
   EXPECT_GT(points, 500);
}

} // namespace
