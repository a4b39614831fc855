// Physics sanity against the Particle Data Group's muon energy-loss table
// for liquid water (2010 edition; Groom, Mokhov and Striganov, Atomic Data
// and Nuclear Data Tables 78 (2001) 183), 10 GeV to 100 TeV: ionization and
// the loss coefficients b(E) = loss / E of bremsstrahlung and photonuclear
// interaction. The published table rests on other models in places, so
// each comparison carries a tolerance justified where it is set.
#include "KavraBrem.h"
#include "KavraIon.h"
#include "KavraMedia.h"
#include "KavraNucl.h"
#include "pdg_water_table.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// H2O by mass, as the library's preset has it.
const std::map<int, double> kWater = kavramuon::MediumPreset("water").composition;

class PdgWater : public ::testing::Test {
protected:
   static void SetUpTestSuite() { rows = new std::vector<pdg::Row>(pdg::WaterRows()); }
   static void TearDownTestSuite() { delete rows; }
   static std::vector<pdg::Row> *rows;

   void SetUp() override { ASSERT_EQ(rows->size(), 65u) << "table missing or incomplete in " << KAVRAMUON_DATA_DIR; }
};
std::vector<pdg::Row> *PdgWater::rows = nullptr;

TEST_F(PdgWater, Ionization)
{
   // The table uses water's own mean excitation energy (75 eV) and density-
   // effect coefficients, this model the per-element ones of H and O: up to
   // 1 TeV the two agree within 2.5 % (measured: +0.9 % at 10 GeV, -2.3 % at
   // 1 TeV). The table also includes the radiative corrections to ionization
   // (bremsstrahlung in the knock-on process), which grow with energy and
   // which this model leaves out: above 1 TeV ours lies below the table, by
   // at most 8 % (measured -7.3 % at 100 TeV).
   KavraIon ion;
   for (const pdg::Row &r : *rows) {
      const double ratio = ion.ACoeff(r.E(), kWater) / (r.ionization / 1000);
      if (r.T <= 1e6)
         EXPECT_NEAR(ratio, 1, 0.025) << "T " << r.T << " MeV";
      else {
         EXPECT_LE(ratio, 1.005) << "T " << r.T << " MeV";
         EXPECT_GE(ratio, 0.92) << "T " << r.T << " MeV";
      }
   }
}

TEST_F(PdgWater, BremsstrahlungLossCoefficient)
{
   // From 100 GeV on both describe screened-nucleus bremsstrahlung with
   // slightly different screening and nuclear form factors: within 3.5 %
   // (measured +3.2 % at 100 GeV, -2.8 % at 100 TeV). Below, this model
   // counts the atomic electrons as Z(Z + 1) with the kinematics of the
   // nucleus, where the table treats them separately with their narrower
   // range of v; for hydrogen Z(Z + 1) is twice Z^2, so ours lies above the
   // table, by at most 10 % (measured +9.1 % at 10 GeV).
   KavraBrem brem(2);
   for (const pdg::Row &r : *rows) {
      const double ratio = brem.BCoeff(r.E(), kWater) / r.b(r.brems);
      if (r.T >= 1e5)
         EXPECT_NEAR(ratio, 1, 0.035) << "T " << r.T << " MeV";
      else {
         EXPECT_GE(ratio, 1) << "T " << r.T << " MeV";
         EXPECT_LE(ratio, 1.10) << "T " << r.T << " MeV";
      }
   }
}

TEST_F(PdgWater, PhotonuclearLossCoefficient)
{
   // The table uses its own photoabsorption fit and shadowing; over this
   // range the two agree within 3 % (measured -2.5 % at 10 GeV, +0.1 % at
   // 100 TeV). Above 100 TeV they part, this model rising faster, which is
   // one reason the rows stop there.
   KavraNucl nucl;
   for (const pdg::Row &r : *rows) {
      const double ratio = nucl.BCoeff(r.E(), kWater) / r.b(r.photonuclear);
      EXPECT_NEAR(ratio, 1, 0.03) << "T " << r.T << " MeV";
   }
}

} // namespace
