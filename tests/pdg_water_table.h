// The Particle Data Group's muon energy-loss tables for liquid water (rows
// from 10 GeV to 100 TeV, data/pdg_muon_loss_water.txt) and standard rock
// (rows at the decades from 1 GeV to 1 PeV,
// data/pdg_muon_loss_standard_rock.txt), sources named in their headers,
// read for the physics comparisons.
#ifndef KAVRAMUON_TESTS_PDG_WATER_TABLE_H
#define KAVRAMUON_TESTS_PDG_WATER_TABLE_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pdg {

// One row: kinetic energy T (MeV), the losses in MeV cm2/g and the CSDA
// range in g/cm2.
struct Row {
   double T, ionization, brems, pair, photonuclear, csda = 0;
   // Total energy in GeV.
   double E() const { return T / 1000 + 0.105658357; }
   // b(E) = loss / E in cm2/g, from a loss in MeV cm2/g.
   double b(double loss) const { return loss / 1000 / E(); }
};

// Rows of the table in data/<file>; empty if the file cannot be read.
inline std::vector<Row> Rows(const std::string &file)
{
   std::vector<Row> rows;
   std::ifstream in(std::string(KAVRAMUON_DATA_DIR) + "/" + file);
   std::string line;
   while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      double p, radiative, total;
      Row r;
      if (!(fields >> r.T >> p >> r.ionization >> r.brems >> r.pair >> r.photonuclear)) continue;
      fields >> radiative >> total >> r.csda; // csda stays 0 where the row has no range
      rows.push_back(r);
   }
   return rows;
}

inline std::vector<Row> WaterRows() { return Rows("pdg_muon_loss_water.txt"); }
inline std::vector<Row> StandardRockRows() { return Rows("pdg_muon_loss_standard_rock.txt"); }

} // namespace pdg

#endif
