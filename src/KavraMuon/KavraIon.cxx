#include "KavraIon.h"

#include "KavraBethe.h"
#include "KavraUtils.h"

#include <cmath>
#include <stdexcept>
#include <string>

using namespace kavramuon;

namespace {

// Sternheimer's density-effect coefficients; I in eV, C = -Cbar.
struct SterRow {
   int Z;
   const char *element;
   double I, X0, X1, a, k, C;
};

const SterRow kSterTable[] = {
   {1, "H", 21.8, 0.44, 1.8856, 0.1348, 5.6249, -3.0977},    {6, "C", 78, -0.009, 2.4817, 0.2076, 2.9532, -2.8926},
   {7, "N", 82, 0.3039, 2.0, 0.5329, 3.0, -3.9996},          {8, "O", 95, 0.2868, 2.0, 0.5223, 3.0, -3.9471},
   {11, "Na", 149, 0.288, 3.1962, 0.0777, 3.6452, -5.0526},  {12, "Mg", 156, 0.1499, 3.0668, 0.0816, 3.6166, -4.5297},
   {13, "Al", 166, 0.1708, 3.0127, 0.0802, 3.6345, -4.2395}, {14, "Si", 173, 0.2015, 2.8716, 0.1492, 3.2546, -4.4355},
   {16, "S", 180, 0.158, 2.7159, 0.3399, 2.6456, -4.6659},   {17, "Cl", 174, 0.2, 3.0, 0.1802, 3.0, -4.8776},
   {19, "K", 190, 0.3851, 3.1724, 0.1983, 2.9233, -5.6423},  {20, "Ca", 191, 0.3228, 3.1191, 0.1564, 3.0745, -5.0396},
   {22, "Ti", 233, 0.0957, 3.0386, 0.1566, 3.0302, -4.445},  {26, "Fe", 286, -0.0012, 3.1531, 0.1468, 2.9632, -4.2911},
   {28, "Ni", 311, -0.0566, 3.1851, 0.165, 2.843, -4.3115},  {35, "Br", 357, 0.3669, 3.0, 0.2211, 3.0, -5.7268},
};

// Standard rock's own constants (Z/A = 0.5, density 2.65 g/cm3), as the PDG
// muon tables give them for it (Groom, Mokhov and Striganov, ADNDT 78 (2001)
// 183, standard rock): its pseudo-nuclide Z 11, A 22 is not sodium (A 23),
// whose constants (I 149 eV) would make its ionization loss 3 % too high.
constexpr int kStandardRockZ = 11, kStandardRockA = 22;
const SterRow kStandardRockRow = {kStandardRockZ, "standard rock", 136.4, 0.0492, 3.0549, 0.0830, 3.412, -3.7738};

BetheConstants BetheOf(const SterRow &row)
{
   BetheConstants c;
   c.I = row.I / 1e9; // eV -> GeV
   c.X0 = row.X0;
   c.X1 = row.X1;
   c.a = row.a;
   c.k = row.k;
   c.C = row.C;
   return c;
}

} // namespace

namespace kavramuon {

BetheConstants IonBetheConstants(double Z, double A)
{
   if (static_cast<int>(Z) == kStandardRockZ && static_cast<int>(A) == kStandardRockA) return BetheOf(kStandardRockRow);
   const SterCoeff s = KavraIon().CorrFactors(static_cast<int>(Z));
   BetheConstants c;
   c.I = s.I;
   c.X0 = s.X0;
   c.X1 = s.X1;
   c.a = s.a;
   c.k = s.k;
   c.C = s.C;
   return c;
}

} // namespace kavramuon

SterCoeff KavraIon::CorrFactors(int Z)
{
   for (const SterRow &row : kSterTable) {
      if (row.Z != Z) continue;
      SterCoeff s;
      s.I = row.I / 1e9; // eV -> GeV
      s.X0 = row.X0;
      s.X1 = row.X1;
      s.a = row.a;
      s.k = row.k;
      s.C = row.C;
      s.element = row.element;
      return s;
   }
   throw std::invalid_argument("KavraIon: No Sternheimer coeff found for element with Z=" + std::to_string(Z));
}

double KavraIon::ACoeff(double E, double Z, double A)
{
   // At (or below) rest there is no loss, for any element.
   if (!(E > kMuonMass)) return 0;
   return BetheLoss(E, Z / A, IonBetheConstants(Z, A), HUGE_VAL);
}

double KavraIon::dE_dx(double E, double Z, double A) { return ACoeff(E, Z, A); }

double KavraIon::ACoeff(double E, std::map<int, double> composition)
{
   double sum = 0;
   for (const auto &entry : composition) {
      const double Z = PdgToZ(entry.first);
      const double A = PdgToA(entry.first);
      sum += entry.second * ACoeff(E, Z, A);
   }
   return sum;
}

double KavraIon::dE_dx(double E, std::map<int, double> composition) { return ACoeff(E, composition); }
