// Pair-production energy loss of muons in water against the published
// tables: Particle Data Group, muon energy-loss table for liquid water
// (2010 edition of Groom, Mokhov and Striganov, Atomic Data and Nuclear Data
// Tables 78 (2001) 183), rows T = 10 GeV to 100 TeV in data/, copied
// unchanged. b(E) = (pair loss) / E with E = T + m_mu.
//
// Why a few percent: both use the Kelner-Kokoulin-Petrukhin cross section,
// but the tables replace this library's nuclear-charge factor Z(Z + 1) by
// Z(Z + zeta(E)), with an atomic-electron term zeta that grows from about
// 0.6 at 10 GeV to about 1.1 at 100 TeV (their eq. for zeta, taken from
// Kelner, Kokoulin and Petrukhin), and they add the post-Born (Coulomb)
// correction. The first explains the 7 % excess at 10 GeV falling to 0 near
// 10 TeV; with it divided out, what is left is the flat 1-2.5 % of the
// second. Hydrogen, whose Z(Z + 1) doubles its Z^2, makes water a sharp
// test of the factor.
#include "KavraMedia.h"
#include "KavraPair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row {
   double E; // total energy, GeV
   double b; // pair-production loss over E, cm2/g
};

std::vector<Row> ReadTable()
{
   std::ifstream in(std::string(KAVRAMUON_DATA_DIR) + "/pdg_muon_loss_water.txt");
   std::vector<Row> rows;
   std::string line;
   const double muonMassMeV = 105.6583;
   while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      double T, p, ionization, brems, pair;
      if (!(fields >> T >> p >> ionization >> brems >> pair)) continue;
      rows.push_back({(T + muonMassMeV) / 1000, pair / (T + muonMassMeV)});
   }
   return rows;
}

// The tables' atomic-electron factor zeta(E) for one element; 0 up to
// E = 35 m_mu.
double Zeta(double E, double Z)
{
   const double mmu = 0.1056584, x = E / mmu;
   if (x <= 35) return 0;
   const double g1 = Z == 1 ? 4.4e-5 : 1.95e-5, g2 = Z == 1 ? 4.8e-5 : 5.3e-5;
   const double zeta = (0.073 * std::log(x / (1 + g1 * std::pow(Z, 2. / 3) * x)) - 0.26) /
                       (0.058 * std::log(x / (1 + g2 * std::cbrt(Z) * x)) - 0.14);
   return zeta > 0 ? zeta : 0;
}

TEST(PairPdgWater, LossCoefficientWithinAFewPercentOfTheTables)
{
   const std::map<int, double> water = kavramuon::MediumPreset("water").composition;
   const double wH = water.at(1000010010), wO = water.at(1000080160);
   const std::vector<Row> rows = ReadTable();
   ASSERT_EQ(rows.size(), 65u) << "table rows from 10 GeV to 100 TeV";
   KavraPair pair;
   for (const Row &row : rows) {
      const double ratio = pair.BCoeff(row.E, water) / row.b;
      // Z(Z + 1) against Z(Z + zeta), weighted by each element's share Z^2 w / A.
      const double ours = wH * 1 * 2 / 1 + wO * 8 * 9 / 16;
      const double theirs = wH * 1 * (1 + Zeta(row.E, 1)) / 1 + wO * 8 * (8 + Zeta(row.E, 8)) / 16;
      const double corrected = ratio * theirs / ours;
      SCOPED_TRACE(testing::Message() << "E " << row.E << " GeV");
      EXPECT_NEAR(ratio, 1, 0.075);
      EXPECT_NEAR(corrected, 1.015, 0.015) << "left after the atomic-electron factor: the post-Born correction";
      if (row.E >= 1e3) {
         EXPECT_NEAR(ratio, 1, 0.015) << "zeta near 1 above 1 TeV";
      }
   }
}

} // namespace
