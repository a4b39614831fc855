// Ionization: the Sternheimer table and its lookup, the density-effect
// branches and the Bethe-Bloch loss against the formula written here in
// its textbook form, compositions, and the decided edges (unknown element,
// muon at rest).
#include "KavraIon.h"
#include "KavraMedia.h"
#include "KavraUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

namespace {

const double kMuon = 0.105658357, kElectron = 0.0005109989;

struct Row {
   int Z;
   const char *element;
   double IeV, X0, X1, a, k, C;
};

// Sternheimer's density-effect coefficients as the library tabulates them.
const Row kRows[] = {
   {1, "H", 21.8, 0.44, 1.8856, 0.1348, 5.6249, -3.0977},    {8, "O", 95, 0.2868, 2.0, 0.5223, 3.0, -3.9471},
   {13, "Al", 166, 0.1708, 3.0127, 0.0802, 3.6345, -4.2395}, {14, "Si", 173, 0.2015, 2.8716, 0.1492, 3.2546, -4.4355},
   {17, "Cl", 174, 0.2, 3.0, 0.1802, 3.0, -4.8776},          {26, "Fe", 286, -0.0012, 3.1531, 0.1468, 2.9632, -4.2911},
   {35, "Br", 357, 0.3669, 3.0, 0.2211, 3.0, -5.7268},
};

const Row &RowOf(int Z)
{
   for (const Row &r : kRows)
      if (r.Z == Z) return r;
   throw std::logic_error("row missing in the test");
}

double Delta(const Row &r, double X)
{
   if (X <= r.X0) return 0;
   if (X >= r.X1) return 4.6052 * X + r.C;
   return 4.6052 * X + r.a * std::pow(r.X1 - X, r.k) + r.C;
}

// Bethe-Bloch for a spin-1/2 projectile in the textbook arrangement:
// 2 pi N_A r_e^2 m_e (Z/A) / beta^2 [ln(2 m_e beta^2 gamma^2 W / I^2) - 2 beta^2
// + W^2 / (4 E^2) - delta], W = 2 m_e beta^2 gamma^2 / (1 + 2 gamma m_e/m + (m_e/m)^2),
// r_e = alpha lambda_e.
double Bethe(double E, double Z, double A, const Row &r)
{
   const double re = 0.007297352533285885 * 3.8616e-11;
   const double gamma = E / kMuon, bg2 = gamma * gamma - 1, beta2 = bg2 / (gamma * gamma);
   const double W = 2 * kElectron * bg2 / (1 + 2 * gamma * kElectron / kMuon + std::pow(kElectron / kMuon, 2));
   const double I = r.IeV * 1e-9;
   const double K = 2 * 3.1415927 * 6.02214179e23 * re * re * kElectron * (Z / A) / beta2;
   const double X = 0.5 * std::log10(bg2);
   return K * (std::log(2 * kElectron * bg2 * W / (I * I)) - 2 * beta2 + W * W / (4 * E * E) - Delta(r, X));
}

// Total energy at which X = log10(beta gamma) takes the given value.
double EnergyAt(double X) { return kMuon * std::sqrt(1 + std::pow(10., 2 * X)); }

TEST(Sternheimer, RowsAndLookup)
{
   KavraIon ion;
   for (const Row &r : kRows) {
      const SterCoeff s = ion.CorrFactors(r.Z);
      EXPECT_DOUBLE_EQ(s.I, r.IeV * 1e-9) << r.element << ": I is returned in GeV";
      EXPECT_EQ(s.X0, r.X0) << r.element;
      EXPECT_EQ(s.X1, r.X1) << r.element;
      EXPECT_EQ(s.a, r.a) << r.element;
      EXPECT_EQ(s.k, r.k) << r.element;
      EXPECT_EQ(s.C, r.C) << r.element;
      EXPECT_EQ(s.element, r.element);
   }
   // Every element through berkelium with an entry in Sternheimer, Berger
   // and Seltzer (1984) is known: all but astatine, francium and thulium
   // (left out), nothing below 1 or above 97.
   int count = 0;
   for (int Z = -2; Z <= 100; ++Z) {
      const bool expected = Z >= 1 && Z <= 97 && Z != 69 && Z != 85 && Z != 87;
      try {
         ion.CorrFactors(Z);
         ++count;
         EXPECT_TRUE(expected) << "Z " << Z;
      } catch (const std::invalid_argument &e) {
         EXPECT_FALSE(expected) << "Z " << Z;
         EXPECT_EQ(std::string(e.what()),
                   "KavraIon: No Sternheimer coeff found for element with Z=" + std::to_string(Z));
      }
   }
   EXPECT_EQ(count, 94);
}

TEST(Sternheimer, PublishedRowsAreSelfConsistent)
{
   // Two relations the published rows keep, which catch a wrong digit in
   // any of them: Cbar = 2 ln(I / hbar omega_p) + 1 with the plasma energy
   // of the tabulated density (Sternheimer, Berger and Seltzer 1984, Table 1;
   // within 0.2 eV, the rounding of I and hbar omega_p), and the fit's
   // continuity at X0, 4.6052 X0 + C + a (X1 - X0)^k = delta0, within 0.015
   // (the rounding of the fit; measured within 0.013). Arsenic's fit meets
   // 0.08 at X0 where its delta0 reads 0: a misprint of delta0, which the
   // loss does not use.
   struct Plasma {
      int Z;
      double eV, delta0; // plasma energy and the conductors' delta0 of the table
   };
   const Plasma kPlasma[] = {
      {2, 0.263, 0},      {3, 13.844, 0.14},  {4, 26.096, 0.14},  {5, 30.17, 0.14},   {9, 0.788, 0},
      {10, 0.587, 0},     {15, 29.743, 0.14}, {18, 0.789, 0},     {21, 34.05, 0.1},   {23, 47.861, 0.14},
      {24, 52.458, 0.14}, {25, 53.022, 0.14}, {27, 58.188, 0.12}, {29, 58.27, 0.08},  {30, 52.132, 0.08},
      {31, 46.688, 0.14}, {32, 44.141, 0.14}, {33, 45.779, 0},    {34, 40.112, 0.1},  {36, 1.114, 0},
      {37, 23.467, 0.14}, {38, 30.244, 0.14}, {39, 40.346, 0.14}, {40, 48.671, 0.14}, {41, 56.039, 0.14},
      {42, 60.951, 0.14}, {43, 64.76, 0.14},  {44, 66.978, 0.14}, {45, 67.128, 0.14}, {46, 65.683, 0.14},
      {47, 61.635, 0.14}, {48, 55.381, 0.14}, {49, 50.896, 0.14}, {50, 50.567, 0.14}, {51, 48.242, 0.14},
      {52, 45.952, 0.14}, {53, 41.348, 0},    {54, 1.369, 0},     {55, 25.37, 0.14},  {56, 34.425, 0.14},
      {57, 45.792, 0.14}, {58, 47.834, 0.14}, {59, 48.301, 0.14}, {60, 48.819, 0.14}, {61, 50.236, 0.14},
      {62, 50.54, 0.14},  {63, 42.484, 0.14}, {64, 51.672, 0.14}, {65, 52.865, 0.14}, {66, 53.698, 0.14},
      {67, 54.467, 0.14}, {68, 55.322, 0.14}, {70, 47.546, 0.14}, {71, 57.581, 0.14}, {72, 66.77, 0.14},
      {73, 74.692, 0.14}, {74, 80.315, 0.14}, {75, 83.846, 0.08}, {76, 86.537, 0.1},  {77, 86.357, 0.1},
      {78, 84.389, 0.12}, {79, 80.215, 0.14}, {80, 66.977, 0.14}, {81, 62.104, 0.14}, {82, 61.072, 0.14},
      {83, 56.696, 0.14}, {84, 55.773, 0.14}, {86, 1.708, 0},     {88, 40.205, 0.14}, {89, 57.254, 0.14},
      {90, 61.438, 0.14}, {91, 70.901, 0.14}, {92, 77.986, 0.14}, {93, 81.221, 0.14}, {94, 80.486, 0.14},
      {95, 66.607, 0.14}, {96, 66.022, 0.14}, {97, 67.557, 0.14}};
   KavraIon ion;
   for (const Plasma &p : kPlasma) {
      const SterCoeff s = ion.CorrFactors(p.Z);
      EXPECT_NEAR(s.I * 1e9, p.eV * std::exp((-s.C - 1) / 2), 0.2 + 2e-4 * s.I * 1e9) << s.element;
      const double atX0 = 4.6052 * s.X0 + s.C + s.a * std::pow(s.X1 - s.X0, s.k);
      EXPECT_NEAR(atX0, p.Z == 33 ? 0.08 : p.delta0, 0.015) << s.element;
   }
   // Copper, lead and uranium, as published (I from ICRU Report 37).
   EXPECT_EQ(ion.CorrFactors(29).I * 1e9, 322);
   EXPECT_EQ(ion.CorrFactors(82).I * 1e9, 823);
   EXPECT_EQ(ion.CorrFactors(92).I * 1e9, 890);
   EXPECT_EQ(ion.CorrFactors(82).element, "Pb");
}

TEST(KavraIon, UnknownElementThrowsAndLeavesNothingBehind)
{
   KavraIon ion;
   try {
      ion.ACoeff(10, 85, 210);
      FAIL() << "astatine is not in the table";
   } catch (const std::invalid_argument &e) {
      EXPECT_STREQ(e.what(), "KavraIon: No Sternheimer coeff found for element with Z=85");
   }
   EXPECT_THROW(ion.ACoeff(10, std::map<int, double>{{1000010010, 0.5}, {1000872230, 0.5}}), std::invalid_argument);
   EXPECT_GT(ion.ACoeff(10, 1, 1), 0) << "the calculator is still usable";
}

TEST(KavraIon, BetheBlochWithEveryDensityBranch)
{
   KavraIon ion;
   struct Case {
      int Z;
      double A, X; // X = log10(beta gamma)
      const char *branch;
   };
   const Case cases[] = {
      {8, 16, 0, "below X0"},
      {8, 16, 1, "between"},
      {8, 16, 2, "at X1"},
      {8, 16, 3, "above X1"},
      {1, 1, 0.44 - 1e-6, "just below X0"},
      {1, 1, 0.44 + 1e-6, "just above X0"},
      {1, 1, 1.2, "between"},
      {1, 1, 5, "above X1"},
      {26, 56, -0.5, "below X0"},
      {26, 56, 2, "between"},
      {26, 56, 6, "above X1"},
      {35, 80, 3, "at X1"},
      {17, 35, 3, "at X1"},
      {14, 28, 1.5, "between"},
      {13, 27, 10, "above X1"},
   };
   for (const Case &c : cases) {
      const double E = EnergyAt(c.X);
      EXPECT_NEAR(ion.ACoeff(E, c.Z, c.A) / Bethe(E, c.Z, c.A, RowOf(c.Z)), 1, 1e-10)
         << "Z " << c.Z << " X " << c.X << " " << c.branch;
   }
}

TEST(KavraIon, DensityCorrectionIsContinuousAtItsLimits)
{
   // Both branches meet at X1 in 4.6052 X1 + C: the loss is continuous there.
   KavraIon ion;
   for (const Row &r : kRows) {
      const double at = ion.ACoeff(EnergyAt(r.X1), r.Z, 2 * r.Z);
      EXPECT_NEAR(ion.ACoeff(EnergyAt(r.X1 - 1e-9), r.Z, 2 * r.Z) / at, 1, 1e-8) << r.element;
      EXPECT_NEAR(ion.ACoeff(EnergyAt(r.X1 + 1e-9), r.Z, 2 * r.Z) / at, 1, 1e-8) << r.element;
   }
}

TEST(KavraIon, StandardRockPseudoNuclideTakesStandardRocksOwnConstants)
{
   // Standard rock (Z 11, A 22) has its own constants (the PDG muon table of
   // standard rock: I 136.4 eV, Cbar 3.7738, x0 0.0492, x1 3.0549, a 0.0830,
   // k 3.412); sodium (A 23) keeps sodium's. In every density branch.
   KavraIon ion;
   const Row rock = {11, "standard rock", 136.4, 0.0492, 3.0549, 0.0830, 3.412, -3.7738};
   const Row sodium = {11, "Na", 149, 0.288, 3.1962, 0.0777, 3.6452, -5.0526};
   for (double X : {0., 1., 2.5, 4.}) {
      const double E = EnergyAt(X);
      EXPECT_NEAR(ion.ACoeff(E, 11, 22) / Bethe(E, 11, 22, rock), 1, 1e-10) << "X " << X;
      EXPECT_NEAR(ion.ACoeff(E, 11, 23) / Bethe(E, 11, 23, sodium), 1, 1e-10) << "X " << X;
   }
   EXPECT_EQ(ion.ACoeff(10, kavramuon::MediumPreset("standard-rock").composition), ion.ACoeff(10, 11, 22));
   EXPECT_EQ(ion.CorrFactors(11).element, "Na") << "the table itself is unchanged";
}

TEST(KavraIon, ZIsTruncatedForTheTableOnly)
{
   KavraIon ion;
   const double E = 50;
   // 13.9 takes aluminium's coefficients, with Z/A = 13.9/27 in the prefactor.
   EXPECT_NEAR(ion.ACoeff(E, 13.9, 27) / ion.ACoeff(E, 13, 27), 13.9 / 13, 1e-14);
   EXPECT_EQ(ion.CorrFactors(14).element, "Si");
   EXPECT_THROW(ion.ACoeff(E, 85.2, 210), std::invalid_argument);
}

TEST(KavraIon, Compositions)
{
   KavraIon ion;
   for (double E : {1., 1e3, 1e11}) {
      EXPECT_EQ(ion.ACoeff(E, {{1000080160, 0.5}}), 0.5 * ion.ACoeff(E, 8, 16)) << E;
      // Hydrogen has A = 1 from its code: Z/A = 1 exactly.
      EXPECT_EQ(ion.ACoeff(E, {{1000010010, 1}}), ion.ACoeff(E, 1, 1)) << E;
      EXPECT_NEAR(ion.ACoeff(E, 1, 1) / Bethe(E, 1, 1, RowOf(1)), 1, 1e-10) << E;
      const std::map<int, double> water = kavramuon::MediumPreset("water").composition;
      EXPECT_DOUBLE_EQ(ion.ACoeff(E, water),
                       water.at(1000010010) * ion.ACoeff(E, 1, 1) + water.at(1000080160) * ion.ACoeff(E, 8, 16))
         << E;
      EXPECT_EQ(ion.dE_dx(E, water), ion.ACoeff(E, water)) << E;
      EXPECT_EQ(ion.dE_dx(E, 8, 16), ion.ACoeff(E, 8, 16)) << E;
   }
   EXPECT_EQ(ion.ACoeff(10, std::map<int, double>{}), 0);
}

TEST(KavraIon, MuonAtRestLosesNothing)
{
   KavraIon ion;
   EXPECT_EQ(ion.ACoeff(kavramuon::kMuonMass, 8, 16), 0);
   EXPECT_EQ(ion.ACoeff(0.05, 8, 16), 0);
   EXPECT_EQ(ion.ACoeff(-1, 8, 16), 0);
   EXPECT_EQ(ion.ACoeff(kavramuon::kMuonMass, {{1000080160, 1}}), 0);
   for (double E = kavramuon::kMuonMass * (1 + 1e-12); E < 1e12; E *= 3)
      for (const Row &r : kRows) EXPECT_TRUE(std::isfinite(ion.ACoeff(E, r.Z, 2 * r.Z))) << E << " " << r.element;
}

} // namespace
