// Bremsstrahlung and photonuclear cross sections over their whole domain:
// never negative, 0 where the kinematics forbid the energy transfer, and
// never NaN for a finite energy, down to the smallest and up to the largest
// double. (Pair production has tests of its own.)
#include "KavraBrem.h"
#include "KavraMedia.h"
#include "KavraNucl.h"
#include "KavraUtils.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <vector>

using kavramuon::kMuonMass;

namespace {

struct Target {
   double Z, A;
};
const Target kTargets[] = {{1, 1}, {8, 16}, {11, 22}, {26, 56}, {82, 208}, {92, 238}};

TEST(CrossSectionDomain, ZeroWhereTheMuonWouldEndBelowItsMass)
{
   // E (1 - v) < m_mu: no energy transfer leaves the muon with less than its
   // rest energy, whatever the screening.
   const struct {
      double E, Z, A, v;
   } cases[] = {
      {1e3, 26, 56, 0.999999}, // -1.16e-29 cm2 from bremsstrahlung type 2 before
      {kMuonMass, 8, 16, 0.5}, // at rest
      {kMuonMass, 1, 1, 1e-3}, {0.2, 8, 16, 0.5},          {1, 82, 208, 0.95},
      {1e11, 1, 1, 1 - 1e-12}, {1e11, 92, 238, 1 - 1e-13},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << "E " << c.E << " Z " << c.Z << " v " << c.v);
      ASSERT_LT(c.E * (1 - c.v), kMuonMass);
      EXPECT_EQ(BremXSecDiff(c.E, c.Z, c.A, c.v, 1), 0);
      EXPECT_EQ(BremXSecDiff(c.E, c.Z, c.A, c.v, 2), 0);
      EXPECT_EQ(NuclXSecDiff(c.E, c.A, c.v), 0);
   }
}

TEST(CrossSectionDomain, NeverNegativeNorNaNForFiniteArguments)
{
   // From far below the muon mass to far above the tables, v from 1e-300 to
   // the last doubles below 1.
   std::vector<double> energies = {1e-300, 1e-100, 1e-10, 1e20, 1e100, 1e300, DBL_MAX};
   for (int k = 0; k <= 140; ++k) energies.push_back(std::pow(10., -2 + 0.1 * k));
   std::vector<double> vs = {1e-300, 1e-200, 1e-100, 1e-50, 1e-20, 1 - DBL_EPSILON / 2};
   for (int k = 0; k <= 600; ++k) {
      vs.push_back(std::pow(10., -12 + 0.02 * k));
      vs.push_back(1 - std::pow(10., -15 + 0.025 * k));
   }
   int checked = 0;
   for (const double E : energies)
      for (const double v : vs) {
         for (const Target &t : kTargets) {
            for (const int type : {1, 2}) {
               const double brem = BremXSecDiff(E, t.Z, t.A, v, type);
               ASSERT_FALSE(std::isnan(brem)) << E << " " << t.Z << " " << v << " " << type;
               ASSERT_GE(brem, 0) << E << " " << t.Z << " " << v << " " << type;
            }
            const double nucl = NuclXSecDiff(E, t.A, v);
            ASSERT_FALSE(std::isnan(nucl)) << E << " " << t.A << " " << v;
            ASSERT_GE(nucl, 0) << E << " " << t.A << " " << v;
         }
         ++checked;
      }
   EXPECT_GT(checked, 100000);
}

TEST(CrossSectionDomain, CalculatorsStayFiniteAtExtremeEnergies)
{
   // Every integral form of both calculators, from 1e-300 GeV (nothing is
   // kinematically allowed: 0, or an infinite mean free path) to the largest
   // double.
   const std::map<int, double> water = kavramuon::MediumPreset("water").composition;
   for (const double E : {1e-300, 1e-10, kMuonMass, 0.2, 1., 1e3, 1e11, 1e14, 1e100, DBL_MAX}) {
      SCOPED_TRACE(E);
      KavraBrem brem(2);
      KavraNucl nucl;
      const double values[] = {brem.BCoeff(E, water, 0, 0.003),   brem.SigmaTot(E, water, 0.003, 1),
                               brem.Lambda(E, water, 0.003, 1),   brem.BCoeff(E, 82, 208),
                               brem.SigmaTot(E, 8, 16, 0.003, 1), nucl.BCoeff(E, water, 0, 0.003),
                               nucl.SigmaTot(E, water, 0.003, 1), nucl.Lambda(E, water, 0.003, 1),
                               nucl.BCoeff(E, 82, 208),           nucl.SigmaTot(E, 8, 16, 0.003, 1)};
      for (const double value : values) {
         EXPECT_FALSE(std::isnan(value));
         EXPECT_GE(value, 0);
      }
      // Bremsstrahlung with the atomic electrons' own term, whose limit of v
      // 1 / (1 + m_mu^2 / (2 m_e E)) runs from 0 to 1 over these energies.
      KavraBrem kkp(KavraBremModel::kKelnerKokoulinPetrukhin);
      for (const double value : {kkp.BCoeff(E, water, 0, 0.003), kkp.SigmaTot(E, water, 0.003, 1),
                                 kkp.Lambda(E, water, 0.003, 1), kkp.BCoeff(E, 82, 208)}) {
         EXPECT_FALSE(std::isnan(value));
         EXPECT_GE(value, 0);
      }
   }
}

} // namespace
