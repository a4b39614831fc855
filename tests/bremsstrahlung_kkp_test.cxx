// Bremsstrahlung with the atomic electrons' own term (Kelner, Kokoulin and
// Petrukhin, Phys. Atom. Nucl. 60 (1997) 576; the form of Groom, Mokhov and
// Striganov, At. Data Nucl. Data Tables 78 (2001) 183): the cross section
// against the paper's formula, the relations to the default
// parameterisation that follow from the physics, its domain, and the
// calculator's integrals against an independent quadrature.
#include "KavraBrem.h"
#include "KavraMedia.h"
#include "KavraRadiative.h"
#include "KavraUtils.h"
#include "reference_integral.h"
#include "reference_media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

using namespace kavramuon;

namespace {

constexpr KavraBremModel kKkp = KavraBremModel::kKelnerKokoulinPetrukhin;
const double kMe = 0.0005109989, kMmu = 0.105658357, kSqrtE = std::sqrt(2.7182818);

// Largest v of bremsstrahlung on a free electron at rest: 1 / (1 + m_mu^2 / (2 m_e E)).
double ElectronVMax(double E) { return 1 / (1 + kMmu * kMmu / (2 * kMe * E)); }

// The cross section as the paper writes it:
// alpha (2 Z r_e m_e/m_mu)^2 (4/3 - 4/3 v + v^2) / v [Phi_n + Phi_in / Z], with
// Phi_n = ln[B Z^(-1/3) (m_mu/m_e) / (1 + delta sqrt(e) B Z^(-1/3) / m_e)] - ln[D_n / (1 + delta (D_n sqrt(e) - 2) /
// m_mu)], D_n = 1.54 A^0.27, and the electrons' Phi_in = ln[(m_mu/delta) / (m_mu delta / m_e^2 + sqrt(e))] - ln[1 + m_e
// / (delta B' Z^(-2/3) sqrt(e))] below the electrons' kinematic limit; each logarithm counts where it is positive.
double Paper(double E, double Z, double A, double v, double BZ)
{
   const double alpha = 0.007297352533285885, re = alpha * 3.8616e-11;
   const double delta = kMmu * kMmu * v / (2 * E * (1 - v));
   const double z13 = std::cbrt(Z), Bp = Z == 1 ? 446 : 1429;
   const double Dn = 1.54 * std::pow(A, 0.27);
   const double phiN = std::log(BZ / z13 * (kMmu / kMe) / (1 + delta * kSqrtE * BZ / z13 / kMe)) -
                       std::log(Dn / (1 + delta * (Dn * kSqrtE - 2) / kMmu));
   double phiIn = 0;
   if (v < ElectronVMax(E))
      phiIn = std::log((kMmu / delta) / (kMmu * delta / (kMe * kMe) + kSqrtE)) -
              std::log(1 + kMe / (delta * Bp / (z13 * z13) * kSqrtE));
   const double pre = alpha * std::pow(2 * Z * re * kMe / kMmu, 2) * (4. / 3 - 4. / 3 * v + v * v) / v;
   return pre * (std::max(phiN, 0.) + std::max(phiIn, 0.) / Z);
}

TEST(BremKkp, MatchesThePapersFormula)
{
   struct Case {
      double E, Z, A, v, BZ;
   };
   const Case cases[] = {
      {100, 8, 16, 0.5, 173.4},   {1e4, 1, 1, 0.01, 202.4},     {10, 8, 16, 0.3, 173.4}, {10, 11, 22, 0.6, 165.8},
      {1e6, 82, 208, 0.9, 178.0}, {1e11, 92, 238, 1e-6, 179.8}, {3, 24, 52, 0.2, 182.7}, {1e3, 1, 1, 0.999, 202.4},
   };
   for (const Case &c : cases) {
      const double value = BremXSecDiff(c.E, c.Z, c.A, c.v, kKkp);
      EXPECT_NEAR(value / Paper(c.E, c.Z, c.A, c.v, c.BZ), 1, 1e-12) << "E " << c.E << " Z " << c.Z << " v " << c.v;
   }
}

TEST(BremKkp, TheNucleusAloneAboveTheElectronsLimitAndMoreBelowIt)
{
   // The nuclear term is the default parameterisation's, for Z^2 in place of
   // Z(Z + 1): where the electrons cannot radiate the ratio is Z / (Z + 1)
   // exactly; below, their own term adds to it, at most what Z(Z + 1)
   // credits them with at high energy for light atoms (their screening
   // radius is larger, B' Z^(-2/3) against B Z^(-1/3)).
   for (const double E : {10., 1e3, 1e6})
      for (const double Z : {1., 8., 11., 82.}) {
         const double A = Z == 1 ? 1 : 2 * Z, vmaxE = ElectronVMax(E);
         for (double v : {0.5 * vmaxE, 0.99 * vmaxE, 1.01 * vmaxE, 0.5 * (1 + vmaxE)}) {
            if (v >= RadiativeVMax(E, Z)) continue;
            const double kkp = BremXSecDiff(E, Z, A, v, kKkp), two = BremXSecDiff(E, Z, A, v, 2);
            SCOPED_TRACE(testing::Message() << "E " << E << " Z " << Z << " v " << v);
            if (v > vmaxE)
               EXPECT_NEAR(kkp / two, Z / (Z + 1), 1e-13);
            else
               EXPECT_GT(kkp, two * Z / (Z + 1));
         }
      }
   // At 10 TeV, v = 1e-3, screening is nearly complete: the electrons of
   // oxygen add ln(1429 * 206.77 / 4) / 8 = 11.21 / 8 to the nucleus's
   // ln(173.4 * 206.77 / 2) - ln(1.54 * 16^0.27) = 8.61, 16 %.
   const double v = 1e-3, nucleusOnly = BremXSecDiff(1e4, 8, 16, v, 2) * 8 / 9;
   EXPECT_NEAR(BremXSecDiff(1e4, 8, 16, v, kKkp) / nucleusOnly, 1 + std::log(1429 * 206.77 / 4) / 8 / 8.61, 0.005);
}

TEST(BremKkp, DefaultModelIsTypeTwoToTheLastBit)
{
   for (double E : {1., 1e3, 1e11})
      for (double v : {1e-6, 0.1, 0.7})
         EXPECT_EQ(BremXSecDiff(E, 8, 16, v, KavraBremModel::kDefault), BremXSecDiff(E, 8, 16, v, 2));
   const std::map<int, double> water = MediumPreset("water").composition;
   KavraBrem byModel(KavraBremModel::kDefault), two(2);
   EXPECT_EQ(byModel.BCoeff(1e3, water, 0, 0.003), two.BCoeff(1e3, water, 0, 0.003));
   EXPECT_EQ(byModel.Lambda(1e3, water, 0.003, 1), two.Lambda(1e3, water, 0.003, 1));
}

TEST(BremKkp, NamesOfTheModels)
{
   for (KavraBremModel m : {KavraBremModel::kDefault, kKkp})
      EXPECT_EQ(KavraBremModelFromName(KavraBremModelName(m)), m);
   EXPECT_STREQ(KavraBremModelName(kKkp), "kkp");
   EXPECT_THROW(KavraBremModelFromName("KKP"), std::invalid_argument);
   EXPECT_THROW(KavraBremModelFromName(""), std::invalid_argument);
}

TEST(BremKkp, ZeroOutsideItsDomainAndNeverNegativeNorNaN)
{
   struct Case {
      double E, Z, A, v;
   };
   const Case zero[] = {
      {100, 8, 16, -0.1}, {100, 8, 16, 1.1}, {-1, 8, 16, 0.5}, {100, 8, 16, 1},
      {0, 8, 16, 0.5},    {100, 0, 16, 0.5}, {100, 8, 0, 0.5}, {1e3, 26, 56, 0.999999}, // E (1 - v) below the muon mass
      {kMmu, 8, 16, 0.5},
   };
   for (const Case &c : zero)
      EXPECT_EQ(BremXSecDiff(c.E, c.Z, c.A, c.v, kKkp), 0)
         << "E " << c.E << " Z " << c.Z << " A " << c.A << " v " << c.v;

   const double energies[] = {1e-300, 1e-10, 0.2, 1, 10, 1e3, 1e6, 1e11, 1e100, DBL_MAX};
   for (const double E : energies)
      for (const double Z : {1., 8., 11., 92.})
         for (double v = 1e-300; v < 1; v = v < 1e-3 ? v * 1e5 : (v < 0.99 ? v + 0.01 : 1 - (1 - v) / 10)) {
            const double value = BremXSecDiff(E, Z, Z == 1 ? 1 : 2 * Z, v, kKkp);
            ASSERT_FALSE(std::isnan(value)) << E << " " << Z << " " << v;
            ASSERT_GE(value, 0) << E << " " << Z << " " << v;
            if (1 - v < 1e-15) break;
         }
}

using reference::Element;
using reference::kMedia;
using reference::Medium;

// Integral over [lo, hi] of f with the Simpson references, split where the
// electrons' term ends (the cross section has a kink there).
template <class F>
double Split(const F &f, double E, double lo, double hi)
{
   const double s = ElectronVMax(E);
   if (lo < s && s < hi) return reference::IntegralOverV(f, lo, s) + reference::IntegralOverV(f, s, hi);
   return reference::IntegralOverV(f, lo, hi);
}

// sum of w (kNA/A)^perA times the integral of v^power dsigma/dv.
double Reference(const Medium &m, double E, double vmin, double vmax, int power, bool perA)
{
   double sum = 0;
   for (const Element &e : m.elements) {
      const double hi = std::min(vmax, RadiativeVMax(E, e.Z));
      if (vmin >= hi) continue;
      const auto f = [&](double v) { return (power ? v : 1) * BremXSecDiff(E, e.Z, e.A, v, kKkp); };
      sum += e.w * Split(f, E, vmin, hi) * (perA ? kNA / e.A : 1);
   }
   return sum;
}

TEST(BremKkp, IntegralsAgreeWithAnIndependentQuadrature)
{
   // As for the default parameterisation: the adaptive integrals converge
   // to 1e-4, the references to better than 1e-7. The ranges include the
   // electrons' limit of v (0.48 at 10 GeV, 0.9 at 100 GeV).
   constexpr double kTolerance = 2e-4;
   KavraBrem brem(kKkp);
   for (const Medium &m : kMedia)
      for (double E : {1., 10., 100., 1e4, 1e11}) {
         SCOPED_TRACE(std::string(m.name) + " E " + std::to_string(E));
         const std::map<int, double> &c = m.composition;
         EXPECT_NEAR(brem.BCoeff(E, c, 0, 0.003) / Reference(m, E, 0, 0.003, 1, true), 1, kTolerance);
         EXPECT_NEAR(brem.BCoeff(E, c) / Reference(m, E, 0, 1, 1, true), 1, kTolerance);
         EXPECT_NEAR(brem.SigmaTot(E, c, 0.003, 1) / Reference(m, E, 0.003, 1, 0, false), 1, kTolerance);
         EXPECT_NEAR(brem.SigmaTot(E, c, 0.3, 0.6) / Reference(m, E, 0.3, 0.6, 0, false), 1, kTolerance);
         EXPECT_NEAR(brem.Lambda(E, c, 0.003, 1) * Reference(m, E, 0.003, 1, 0, true), 1, kTolerance);
      }
}

} // namespace
