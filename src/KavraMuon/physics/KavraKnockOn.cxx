#include "KavraKnockOn.h"

#include "KavraBethe.h"
#include "KavraProcesses.h"
#include "KavraUtils.h"

#include <cmath>
#include <stdexcept>
#include <string>

using namespace kavramuon;

namespace {

// 2 pi r_e^2 m_e, GeV cm2: the knock-on cross section's scale per electron.
const double kKnockOnScale = kTwoPi * kLe2 * kAem2 * kElectronMass;

// The cross section on the Z electrons of one atom at one muon energy, with
// what does not depend on v worked out once.
class KnockOnKernel {
public:
   KnockOnKernel(double E, double Z, bool radiative) : fE(E), fRadiative(radiative)
   {
      fNull = !(E > kMuonMass) || !std::isfinite(E) || !(Z >= 1);
      if (fNull) return;
      fBeta2 = 1 - kMuonMass2 / (E * E);
      fVMax = BetheTMax(E) / E;
      fNorm = kKnockOnScale * Z / (fBeta2 * E);
   }

   double Eval(double v) const
   {
      if (fNull || !(v > 0) || v > fVMax) return 0;
      const double born = fNorm / (v * v) * (1 - fBeta2 * v / fVMax + 0.5 * v * v);
      if (!fRadiative) return born;
      const double value = born * (1 + Correction(v * fE));
      return value > 0 ? value : 0;
   }

   // The radiative correction's relative size at the transfer eps (GeV):
   // (alpha / 2 pi) ln(1 + 2 eps / m_e) ln(4 m_e E (E - eps) / (m_mu^2 (2 eps + m_e))).
   double Correction(double eps) const
   {
      return kAem / kTwoPi * std::log1p(2 * eps / kElectronMass) *
             std::log(4 * kElectronMass * fE * (fE - eps) / (kMuonMass2 * (2 * eps + kElectronMass)));
   }

protected:
   double fE;
   bool fRadiative;
   bool fNull = false;
   double fBeta2 = 0, fVMax = 0, fNorm = 0;
};

// The radiative correction alone, born * correction, as an integrand: its
// energy moment is the correction to the restricted loss.
class KnockOnCorrectionKernel : public KnockOnKernel {
public:
   KnockOnCorrectionKernel(double E, double Z) : KnockOnKernel(E, Z, false) {}
   double Eval(double v) const
   {
      const double born = KnockOnKernel::Eval(v);
      return born == 0 ? 0 : born * Correction(v * fE);
   }
};

KavraRadiative<KavraKnockOnProcess> Radiative(bool radiative)
{
   return KavraRadiative<KavraKnockOnProcess>(KavraKnockOnProcess{radiative});
}

// The radiative correction to the loss by transfers from the free-electron
// threshold to tcut, per unit Z/A, GeV cm2/g.
double CorrectionLoss(double E, double tcut)
{
   const double tmax = BetheTMax(E);
   const double hi = (tcut < tmax ? tcut : tmax) / E;
   const double lo = kKnockOnMinTransfer / E;
   if (!(hi > lo)) return 0;
   return kNA * E *
          RadiativeKernelIntegral(KnockOnCorrectionKernel(E, 1), lo, hi, 1, RadiativeVariable::kLog, kGaussKronrod15,
                                  nullptr);
}

// KnockOnVMax, inline for the deflection's sine.
inline double VMaxOf(double E) { return E > kMuonMass && std::isfinite(E) ? BetheTMax(E) / E : 0; }

void CheckCut(double vcut)
{
   if (!(vcut > 0))
      throw std::invalid_argument("KavraKnockOn: cut " + std::to_string(vcut) +
                                  " is not a positive fraction of the muon energy");
}

BetheConstants CompoundConstants(const KavraIonConstants &compound)
{
   const double numbers[] = {compound.Cbar, compound.X0, compound.X1, compound.a, compound.k, compound.delta0};
   bool finite = std::isfinite(compound.I) && compound.I > 0;
   for (double number : numbers) finite = finite && std::isfinite(number);
   if (!finite)
      throw std::invalid_argument("KavraKnockOn: compound constants" +
                                  (compound.source.empty() ? std::string() : " of " + compound.source) +
                                  " need a positive I and finite Cbar, X0, X1, a, k and delta0");
   // I from eV to GeV; C is -Cbar.
   return {compound.I / 1e9, compound.X0, compound.X1, compound.a, compound.k, -compound.Cbar, compound.delta0};
}

} // namespace

double KnockOnVMax(double E) { return VMaxOf(E); }

// Knock-on electrons on the radiative frame: from the free-electron
// threshold to the two-body maximum, smooth in ln v (1/v^2 times slow
// factors).
double KavraKnockOnProcess::VLo(double E) const { return kKnockOnMinTransfer / E; }
double KavraKnockOnProcess::VHi(double E, double) const { return KnockOnVMax(E); }
double KavraKnockOnProcess::Integral(double E, double Z, double, double lo, double hi, int power,
                                     KavraIntegralStatus *status) const
{
   return RadiativeKernelIntegral(KnockOnKernel(E, Z, radiative), lo, hi, power, RadiativeVariable::kLog,
                                  kGaussKronrod15, status);
}

double KnockOnXSecDiff(double E, double Z, double v, bool radiative) { return KnockOnKernel(E, Z, radiative).Eval(v); }

double KnockOnMuonSine(double E, double v)
{
   const double vmax = VMaxOf(E);
   if (!(v > 0) || !(v <= vmax)) return 0;
   const double eps = v * E;
   // The transverse momentum squared of either particle in the form without
   // cancellation, p_e^2 sin^2(theta_e) = 2 m_e eps (1 - eps / Tmax), with
   // 1 - eps / Tmax as (vmax - v) / vmax, exact near the maximum; over the
   // final momentum squared, in one division.
   const double efinal = E - eps;
   const double s2 = kTwoElectronMass * eps * (vmax - v) / (vmax * ((efinal - kMuonMass) * (efinal + kMuonMass)));
   const double s = std::sqrt(s2);
   return s < 1 ? s : 1;
}

double KnockOnMuonAngle(double E, double v) { return std::asin(KnockOnMuonSine(E, v)); }

// The named operations.

KAVRA_DEFINE_OPERATIONS(KavraKnockOn, const KavraComposition &, const, Radiative(fRadiative))
KAVRA_DEFINE_ELEMENT_SIGMATOT(KavraKnockOn, const, Radiative(fRadiative))

// The restricted and full ionization loss.

double KavraKnockOn::RestrictedLoss(double E, double Z, double A, double vcut) const
{
   CheckCut(vcut);
   if (!(E > kMuonMass)) return 0;
   const double tcut = vcut * E;
   double loss = BetheLoss(E, Z / A, IonBetheConstants(Z, A), tcut);
   if (fRadiative) loss += Z / A * CorrectionLoss(E, tcut);
   return loss > 0 ? loss : 0;
}

double KavraKnockOn::RestrictedLoss(double E, const std::map<int, double> &composition, double vcut) const
{
   CheckCut(vcut);
   double sum = 0;
   for (const auto &entry : composition)
      sum += entry.second * RestrictedLoss(E, PdgToZ(entry.first), PdgToA(entry.first), vcut);
   return sum;
}

double KavraKnockOn::RestrictedLoss(double E, const std::map<int, double> &composition,
                                    const KavraIonConstants &compound, double vcut) const
{
   CheckCut(vcut);
   if (!(E > kMuonMass)) return 0;
   double zOverA = 0;
   for (const auto &entry : composition)
      zOverA += entry.second * PdgToZ(entry.first) / static_cast<double>(PdgToA(entry.first));
   const double tcut = vcut * E;
   double loss = BetheLoss(E, zOverA, CompoundConstants(compound), tcut);
   if (fRadiative) loss += zOverA * CorrectionLoss(E, tcut);
   return loss > 0 ? loss : 0;
}

double KavraKnockOn::IonizationLoss(double E, double Z, double A) const { return RestrictedLoss(E, Z, A, HUGE_VAL); }
double KavraKnockOn::IonizationLoss(double E, const std::map<int, double> &composition) const
{
   return RestrictedLoss(E, composition, HUGE_VAL);
}
double KavraKnockOn::IonizationLoss(double E, const std::map<int, double> &composition,
                                    const KavraIonConstants &compound) const
{
   return RestrictedLoss(E, composition, compound, HUGE_VAL);
}
