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

// Every other element with an entry in Sternheimer, Berger and Seltzer,
// "Density effect for the ionization loss of charged particles in various
// substances", ADNDT 30 (1984) 261, Table 1 (the elements in the phase they
// tabulate: the noble gases and F as gases at 1 atm): -C = Cbar, X0, X1, a,
// k (their m), and I, which they take from ICRU Report 37 and which their
// Cbar = 2 ln(I / hbar omega_p) + 1 reproduces. The conductors' delta0 is
// left out, as for the elements above (it acts below X0 only, under 1 GeV
// for every solid). Thulium is left out: its row as transcribed is not
// continuous at X0 and could not be checked against the paper.
const SterRow kSterTableSbs[] = {
   {2, "He", 41.8, 2.2017, 3.6122, 0.13443, 5.8347, -11.1393},
   {3, "Li", 40, 0.1304, 1.6397, 0.95136, 2.4993, -3.1221},
   {4, "Be", 63.7, 0.0392, 1.6922, 0.80392, 2.4339, -2.7847},
   {5, "B", 76, 0.0305, 1.9688, 0.56224, 2.4512, -2.8477},
   {9, "F", 115, 1.8433, 4.4096, 0.11083, 3.2962, -10.9653},
   {10, "Ne", 137, 2.0735, 4.6421, 0.08064, 3.5771, -11.9041},
   {15, "P", 173, 0.1696, 2.7815, 0.2361, 2.9158, -4.5214},
   {18, "Ar", 188, 1.7635, 4.4855, 0.19714, 2.9618, -11.948},
   {21, "Sc", 216, 0.164, 3.0593, 0.15754, 3.0517, -4.6949},
   {23, "V", 245, 0.0691, 3.0322, 0.15436, 3.0163, -4.2659},
   {24, "Cr", 257, 0.034, 3.0451, 0.15419, 2.9896, -4.1781},
   {25, "Mn", 272, 0.0447, 3.1074, 0.14973, 2.9796, -4.2702},
   {27, "Co", 297, -0.0187, 3.179, 0.14474, 2.9502, -4.2601},
   {29, "Cu", 322, -0.0254, 3.2792, 0.14339, 2.9044, -4.419},
   {30, "Zn", 330, 0.0049, 3.3668, 0.14714, 2.8652, -4.6906},
   {31, "Ga", 334, 0.2267, 3.5434, 0.0944, 3.1314, -4.9353},
   {32, "Ge", 350, 0.3376, 3.6096, 0.07188, 3.3306, -5.1411},
   {33, "As", 347, 0.1767, 3.5702, 0.06633, 3.4176, -5.051},
   {34, "Se", 348, 0.2258, 3.6264, 0.06568, 3.4317, -5.321},
   {36, "Kr", 352, 1.7158, 5.0748, 0.07446, 3.4051, -12.5115},
   {37, "Rb", 363, 0.5737, 3.7995, 0.07261, 3.4177, -6.4776},
   {38, "Sr", 366, 0.4585, 3.6778, 0.07165, 3.4435, -5.9867},
   {39, "Y", 379, 0.3608, 3.5542, 0.07138, 3.4565, -5.4801},
   {40, "Zr", 393, 0.2957, 3.489, 0.07177, 3.4533, -5.1774},
   {41, "Nb", 417, 0.1785, 3.2201, 0.13883, 3.093, -5.0141},
   {42, "Mo", 424, 0.2267, 3.2784, 0.10525, 3.2549, -4.8793},
   {43, "Tc", 428, 0.0949, 3.1253, 0.16572, 2.9738, -4.7769},
   {44, "Ru", 441, 0.0599, 3.0834, 0.19342, 2.8707, -4.7694},
   {45, "Rh", 449, 0.0576, 3.1069, 0.19205, 2.8633, -4.8008},
   {46, "Pd", 470, 0.0563, 3.0555, 0.24178, 2.7239, -4.9358},
   {47, "Ag", 470, 0.0657, 3.1074, 0.24585, 2.6899, -5.063},
   {48, "Cd", 469, 0.1281, 3.1667, 0.24609, 2.6772, -5.2727},
   {49, "In", 488, 0.2406, 3.2032, 0.23879, 2.7144, -5.5211},
   {50, "Sn", 488, 0.2879, 3.2959, 0.18689, 2.8576, -5.534},
   {51, "Sb", 487, 0.3189, 3.3489, 0.16652, 2.9319, -5.6241},
   {52, "Te", 485, 0.3296, 3.4418, 0.13815, 3.0354, -5.7131},
   {53, "I", 491, 0.0549, 3.2596, 0.23766, 2.7276, -5.9488},
   {54, "Xe", 482, 1.563, 4.7371, 0.23314, 2.7414, -12.7281},
   {55, "Cs", 488, 0.5473, 3.5914, 0.18233, 2.8866, -6.9135},
   {56, "Ba", 491, 0.419, 3.4547, 0.18268, 2.8906, -6.3153},
   {57, "La", 501, 0.3161, 3.3293, 0.18591, 2.8828, -5.785},
   {58, "Ce", 523, 0.2713, 3.3432, 0.18885, 2.8592, -5.7837},
   {59, "Pr", 535, 0.2333, 3.2773, 0.23265, 2.7331, -5.8096},
   {60, "Nd", 546, 0.1984, 3.3063, 0.2353, 2.705, -5.829},
   {61, "Pm", 560, 0.1627, 3.3199, 0.2428, 2.6674, -5.8224},
   {62, "Sm", 574, 0.152, 3.346, 0.24698, 2.6403, -5.8597},
   {63, "Eu", 580, 0.1888, 3.4633, 0.24448, 2.6245, -6.2278},
   {64, "Gd", 591, 0.1058, 3.3932, 0.25109, 2.5977, -5.8738},
   {65, "Tb", 614, 0.0947, 3.4224, 0.24453, 2.6056, -5.9045},
   {66, "Dy", 628, 0.0822, 3.4474, 0.24665, 2.5849, -5.9183},
   {67, "Ho", 650, 0.0761, 3.4782, 0.24638, 2.5726, -5.9587},
   {68, "Er", 658, 0.0648, 3.4922, 0.24823, 2.5573, -5.9521},
   {70, "Yb", 684, 0.1199, 3.6246, 0.25295, 2.5141, -6.3325},
   {71, "Lu", 694, 0.156, 3.5218, 0.24033, 2.5643, -5.9785},
   {72, "Hf", 705, 0.1965, 3.4337, 0.22918, 2.6155, -5.7139},
   {73, "Ta", 718, 0.2117, 3.4805, 0.17798, 2.7623, -5.5262},
   {74, "W", 727, 0.2167, 3.496, 0.15509, 2.8447, -5.4059},
   {75, "Re", 736, 0.0559, 3.4845, 0.15184, 2.8627, -5.3445},
   {76, "Os", 746, 0.0891, 3.5414, 0.12751, 2.9608, -5.3083},
   {77, "Ir", 757, 0.0819, 3.548, 0.1269, 2.9658, -5.3418},
   {78, "Pt", 790, 0.1484, 3.6212, 0.11128, 3.0417, -5.4732},
   {79, "Au", 790, 0.2021, 3.6979, 0.09756, 3.1101, -5.5747},
   {80, "Hg", 800, 0.2756, 3.7275, 0.11014, 3.0519, -5.9605},
   {81, "Tl", 810, 0.3491, 3.8044, 0.09455, 3.145, -6.1365},
   {82, "Pb", 823, 0.3776, 3.8073, 0.09359, 3.1608, -6.2018},
   {83, "Bi", 823, 0.4152, 3.8248, 0.0941, 3.1671, -6.3505},
   {84, "Po", 830, 0.4267, 3.8293, 0.09282, 3.183, -6.4003},
   {86, "Rn", 794, 1.5368, 4.9889, 0.20798, 2.7409, -13.2839},
   {88, "Ra", 826, 0.5991, 3.9428, 0.08804, 3.2454, -7.0452},
   {89, "Ac", 841, 0.4559, 3.7966, 0.08567, 3.2683, -6.3742},
   {90, "Th", 847, 0.4202, 3.7681, 0.08655, 3.261, -6.2473},
   {91, "Pa", 878, 0.3144, 3.5079, 0.1477, 2.9845, -6.0327},
   {92, "U", 890, 0.226, 3.3721, 0.19677, 2.8171, -5.8694},
   {93, "Np", 902, 0.1869, 3.369, 0.19741, 2.8082, -5.8149},
   {94, "Pu", 921, 0.1557, 3.3981, 0.20419, 2.7679, -5.8748},
   {95, "Am", 934, 0.2274, 3.5021, 0.20308, 2.7615, -6.2813},
   {96, "Cm", 939, 0.2484, 3.516, 0.20257, 2.7579, -6.3097},
   {97, "Bk", 952, 0.2378, 3.5186, 0.20192, 2.756, -6.2912},
};

// Standard rock's own constants (Z/A = 0.5, density 2.65 g/cm3), as the PDG
// muon tables give them for it (Groom, Mokhov and Striganov, ADNDT 78 (2001)
// 183, standard rock): its pseudo-nuclide Z 11, A 22 is not sodium (A 23),
// whose constants (I 149 eV) would make its ionization loss 3 % too high.
constexpr int kStandardRockZ = 11, kStandardRockA = 22;
const SterRow kStandardRockRow = {kStandardRockZ, "standard rock", 136.4, 0.0492, 3.0549, 0.0830, 3.412, -3.7738};

// The row of element Z in either table; nullptr for an element without one.
const SterRow *FindRow(int Z)
{
   for (const SterRow &row : kSterTable)
      if (row.Z == Z) return &row;
   for (const SterRow &row : kSterTableSbs)
      if (row.Z == Z) return &row;
   return nullptr;
}

BetheConstants BetheOf(const SterRow &row)
{
   return {row.I / 1e9, row.X0, row.X1, row.a, row.k, row.C}; // I from eV to GeV
}

} // namespace

namespace kavramuon {

BetheConstants IonBetheConstants(double Z, double A)
{
   if (static_cast<int>(Z) == kStandardRockZ && static_cast<int>(A) == kStandardRockA) return BetheOf(kStandardRockRow);
   const SterCoeff s = KavraIon().CorrFactors(static_cast<int>(Z));
   return {s.I, s.X0, s.X1, s.a, s.k, s.C};
}

} // namespace kavramuon

SterCoeff KavraIon::CorrFactors(int Z)
{
   const SterRow *row = FindRow(Z);
   if (row) {
      SterCoeff s;
      s.I = row->I / 1e9; // eV -> GeV
      s.X0 = row->X0;
      s.X1 = row->X1;
      s.a = row->a;
      s.k = row->k;
      s.C = row->C;
      s.element = row->element;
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
