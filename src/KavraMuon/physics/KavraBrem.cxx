#include "KavraBrem.h"

#include "KavraProcesses.h"
#include "KavraUtils.h"

#include <cmath>
#include <stdexcept>
#include <string>

using namespace kavramuon;

namespace {

// Radiation constants B(Z) of the type-2 screening function.
struct BRow {
   double Z, B;
};
const BRow kBTable[] = {
   {1, 202.4},  {2, 151.9},  {3, 159.9},  {4, 172.3},  {5, 177.9},  {6, 178.3},  {7, 176.6},  {8, 173.4},
   {9, 170.0},  {10, 165.8}, {11, 165.8}, {12, 167.1}, {13, 169.1}, {14, 170.8}, {15, 172.2}, {16, 173.4},
   {17, 174.3}, {18, 174.8}, {19, 175.1}, {20, 175.6}, {21, 176.2}, {22, 176.8}, {26, 175.8}, {29, 173.1},
   {32, 173.0}, {35, 173.5}, {42, 175.9}, {50, 177.4}, {53, 178.6}, {74, 177.6}, {82, 178.0}, {92, 179.8},
};
constexpr double kBDefault = 182.7;

// Type 1: N = 189 m_mu / m_e Z^(-1/3), switching to (2/3) of it times
// Z^(-2/3) at Z = 10, and the screening scale 189 / m_e (per GeV).
constexpr double kN1 = kScreeningScale * kMuonElectronMass;
constexpr double kN1Heavy = 2. / 3 * kN1;
constexpr double kScreenPerGeV = kScreeningScale / kElectronMass;

// Screening constant B' of the atomic electrons' term, B' Z^(-2/3), and its
// value for hydrogen (Kelner, Kokoulin and Petrukhin, Phys. Atom. Nucl. 60
// (1997) 576).
constexpr double kElectronScreening = 1429;
constexpr double kElectronScreeningHydrogen = 446;

// The cross section of one target, with everything that does not depend on
// v worked out once. Eval(v) is the formula evaluated in its own order, so
// it agrees to the last bit with a fresh evaluation of all terms.
class BremKernel {
public:
   // electrons: the atomic electrons get their own term (type 2 only).
   BremKernel(double E, double Z, double A, int type, bool electrons = false)
      : fE(E), fType(type), fElectrons(electrons && type == 2)
   {
      // Outside the defined inputs the cross section is 0.
      fNull = !(Z >= 1) || !(A >= 1) || (type != 1 && type != 2);
      if (fNull) return;
      fZm13 = std::pow(Z, -1. / 3.);
      if (type == 1) {
         fN = Z < 10 ? fZm13 * kN1 : std::pow(Z, -2. / 3.) * kN1Heavy;
         fScreen = fZm13 * kScreenPerGeV * kSqrte;
      } else {
         fB = B(Z);
         fN = fB * kMuonMass * fZm13 / kElectronMass;
         fBn = std::pow(A, 0.27) * 1.54; // finite size of the nucleus
         fBnScreen = kSqrte * fBn - 2;
      }
      // 4 alpha r_e^2 (m_e/m_mu)^2 Z (Z + 1)
      fNorm = (1 + Z) * (4 * Z) * kAem3 * kLe2 / kMuonElectronMass2;
      if (fElectrons) {
         // Z^2 for the nucleus, Z for the electrons.
         fNorm = (4 * Z) * kAem3 * kLe2 / kMuonElectronMass2;
         fZ = Z;
         fBe = (Z == 1 ? kElectronScreeningHydrogen : kElectronScreening) * fZm13 * fZm13;
         fVmaxE = 1 / (1 + kMuonMass2 / (kTwoElectronMass * E));
      }
   }

   // Above this v the atomic electrons radiate nothing: the largest
   // fraction a muon of energy E can lose on a free electron at rest,
   // 1 / (1 + m_mu^2 / (2 m_e E)).
   double ElectronVMax() const { return fVmaxE; }

   double Eval(double v) const
   {
      // v = 1 and E = 0 make the minimum momentum transfer infinite; the
      // cross section vanishes there.
      if (v < 0 || v >= 1 || !(fE > 0) || fNull) return 0;
      const double delta = kMuonMass2 / fE * 0.5 * v / (1 - v);
      double phi;
      if (fType == 1) {
         const double D = fScreen * delta + 1;
         phi = std::log(fN / D);
      } else {
         const double D = kSqrte * delta * fB * fZm13 / kElectronMass + 1;
         const double deltaN = std::log(fBn / (fBnScreen * delta / kMuonMass + 1));
         phi = std::log(fN / D) - deltaN;
      }
      if (fElectrons) {
         // Each term is a cross section of its own and ends where its
         // logarithm reaches 0. The electrons' term,
         // ln[B' Z^(-2/3) m_mu / ((1 + delta m_mu / (m_e^2 sqrt e)) (m_e + delta sqrt e B' Z^(-2/3)))].
         double phiE = 0;
         if (v < fVmaxE)
            phiE =
               std::log(fBe * kMuonMass /
                        ((1 + delta * kMuonMass / (kElectronMass2 * kSqrte)) * (kElectronMass + delta * kSqrte * fBe)));
         phi = fZ * std::fmax(phi, 0.) + std::fmax(phiE, 0.);
      }
      return (v * v + (4. / 3 - 4 * v / 3)) * fNorm / v * phi;
   }

private:
   double fE;
   int fType;
   bool fElectrons;
   bool fNull = false;
   double fZm13 = 0, fN = 0, fScreen = 0, fB = 0, fBn = 0, fBnScreen = 0, fNorm = 0;
   double fZ = 0, fBe = 0, fVmaxE = 0; // the electrons' term
};

KavraRadiative<KavraBremProcess> Radiative(int type, bool electrons)
{
   return KavraRadiative<KavraBremProcess>(KavraBremProcess{type, electrons});
}

} // namespace

// Bremsstrahlung on the radiative frame: no lower limit of v; the cross
// section is smooth in ln v, except for the kink where the electrons' own
// term ends, at which the range is split.
double KavraBremProcess::Integral(double E, double Z, double A, double lo, double hi, int power,
                                  KavraIntegralStatus *status) const
{
   const BremKernel kernel(E, Z, A, type, electrons);
   const double split = electrons ? kernel.ElectronVMax() : hi;
   if (!(lo < split && split < hi))
      return RadiativeKernelIntegral(kernel, lo, hi, power, RadiativeVariable::kLog, kGaussKronrod15, status);
   return RadiativeKernelIntegral(kernel, lo, split, power, RadiativeVariable::kLog, kGaussKronrod15, status) +
          RadiativeKernelIntegral(kernel, split, hi, power, RadiativeVariable::kLog, kGaussKronrod15, status);
}

double B(double Z)
{
   for (const BRow &row : kBTable)
      if (Z == row.Z) return row.B;
   return kBDefault;
}

const char *KavraBremModelName(KavraBremModel model)
{
   return model == KavraBremModel::kKelnerKokoulinPetrukhin ? "kkp" : "default";
}

KavraBremModel KavraBremModelFromName(std::string_view name)
{
   if (name == "default") return KavraBremModel::kDefault;
   if (name == "kkp") return KavraBremModel::kKelnerKokoulinPetrukhin;
   throw std::invalid_argument("unknown bremsstrahlung model \"" + std::string(name) +
                               "\" (known models: default, kkp)");
}

KavraBremProcess KavraBremProcess::Of(KavraBremModel model)
{
   return {2, model == KavraBremModel::kKelnerKokoulinPetrukhin};
}

KavraBrem::KavraBrem(KavraBremModel model)
   : fType(KavraBremProcess::Of(model).type), fAtomicElectrons(KavraBremProcess::Of(model).electrons)
{
}

namespace {
// The cross section with the guards of the public functions.
double BremValue(double E, double Z, double A, double v, int type, bool electrons)
{
   // No energy transfer leaves the muon below its rest energy. Just below
   // that, beyond the upper limit of the integrals, the screening function
   // turns negative (for E up to about 1.24 m_mu Z^(1/3) at every v): no
   // cross section there either.
   if (v > 1 - kMuonMass / E) return 0;
   const double value = BremKernel(E, Z, A, type, electrons).Eval(v);
   return value < 0 ? 0 : value;
}
} // namespace

double BremXSecDiff(double E, double Z, double A, double v, int type) { return BremValue(E, Z, A, v, type, false); }

double BremXSecDiff(double E, double Z, double A, double v, KavraBremModel model)
{
   return BremValue(E, Z, A, v, 2, model == KavraBremModel::kKelnerKokoulinPetrukhin);
}

double KavraBremBCoeff::DoEval(double v) const { return v * BremXSecDiff(fE, fZ, fA, v, fType); }
double KavraBremXSec::DoEval(double v) const { return BremXSecDiff(fE, fZ, fA, v, fType); }

// The named operations.

KAVRA_DEFINE_OPERATIONS(KavraBrem, KavraComposition, , Radiative(fType, fAtomicElectrons))
KAVRA_DEFINE_ELEMENT_SIGMATOT(KavraBrem, , Radiative(fType, fAtomicElectrons))
