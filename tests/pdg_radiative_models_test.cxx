// The radiative loss coefficients b(E) of the models a precise physics set
// uses (bremsstrahlung of Kelner, Kokoulin and Petrukhin with the atomic
// electrons' own term; pair production and photonuclear interaction as the
// propagator has them) against the Particle Data Group's muon tables for
// liquid water and standard rock (Groom, Mokhov and Striganov, Atomic Data
// and Nuclear Data Tables 78 (2001) 183; data/, sources in the headers).
#include "KavraBrem.h"
#include "KavraMedia.h"
#include "KavraNucl.h"
#include "KavraPair.h"
#include "pdg_water_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

struct Medium {
   std::string name;
   std::vector<pdg::Row> rows;
   std::size_t expectedRows;
};

std::vector<Medium> Media() { return {{"water", pdg::WaterRows(), 65}, {"standard-rock", pdg::StandardRockRows(), 7}}; }

// b(E) of one process in cm2/g and the table's loss (MeV cm2/g) it compares with.
struct Process {
   const char *name;
   std::function<double(double, const std::map<int, double> &)> b;
   double pdg::Row::*loss;
};

std::vector<Process> PreciseProcesses()
{
   return {
      {"bremsstrahlung (Kelner-Kokoulin-Petrukhin)",
       [](double E, const std::map<int, double> &c) {
          return KavraBrem(KavraBremModel::kKelnerKokoulinPetrukhin).BCoeff(E, c);
       },
       &pdg::Row::brems},
      {"pair production", [](double E, const std::map<int, double> &c) { return KavraPair().BCoeff(E, c); },
       &pdg::Row::pair},
      {"photonuclear", [](double E, const std::map<int, double> &c) { return KavraNucl().BCoeff(E, c); },
       &pdg::Row::photonuclear},
   };
}

TEST(PdgRadiativeModels, EveryProcessWithinTheTargetsOfThePreciseSet)
{
   // The targets: within 1.5 % from 1 TeV to 100 TeV and within 4 % at
   // 100 GeV, in water and in standard rock. Pair production and the
   // photonuclear interaction meet them as the propagator has them
   // (measured at most +1.0 % from 1 TeV, +3.1 % at 100 GeV); bremsstrahlung
   // needs the atomic electrons' own term (with Z(Z + 1) it is -2.8 % at
   // 100 TeV in water).
   for (const Medium &m : Media()) {
      ASSERT_EQ(m.rows.size(), m.expectedRows) << m.name << ": table missing or incomplete in " << KAVRAMUON_DATA_DIR;
      const std::map<int, double> composition = kavramuon::MediumPreset(m.name).composition;
      for (const Process &p : PreciseProcesses())
         for (const pdg::Row &r : m.rows) {
            const bool tev = r.T >= 1e6 && r.T <= 1e8, at100GeV = r.T == 1e5;
            if (!tev && !at100GeV) continue;
            const double ratio = p.b(r.E(), composition) / r.b(r.*(p.loss));
            EXPECT_NEAR(ratio, 1, tev ? 0.015 : 0.04) << m.name << ", " << p.name << ", T " << r.T << " MeV";
         }
   }
}

TEST(PdgRadiativeModels, BremsstrahlungWithAtomicElectronsFollowsTheTables)
{
   // The tables compute bremsstrahlung with this form: the nucleus with
   // Z^2, its screening constant B(Z) and its finite size, the atomic
   // electrons with their own screening B' Z^(-2/3) up to their kinematic
   // limit of v. What is left is the tables' four digits and the hydrogen
   // nucleus (measured: water +0.0 % at 10 GeV to +0.44 % at 100 TeV,
   // standard rock within 0.13 %), so 1 % from 10 GeV on and 2 % at 1 GeV,
   // where the rock row's radiative loss is 0.02 % of the total.
   KavraBrem kkp(KavraBremModel::kKelnerKokoulinPetrukhin);
   for (const Medium &m : Media()) {
      ASSERT_EQ(m.rows.size(), m.expectedRows) << m.name;
      const std::map<int, double> composition = kavramuon::MediumPreset(m.name).composition;
      for (const pdg::Row &r : m.rows) {
         if (r.T > 1e8) continue; // the rock rows go on to 1 PeV, past the 100 TeV the tables are made for
         const double ratio = kkp.BCoeff(r.E(), composition) / r.b(r.brems);
         EXPECT_NEAR(ratio, 1, r.T < 1e4 ? 0.02 : 0.01) << m.name << ", T " << r.T << " MeV";
      }
   }
}

} // namespace
