// Internal: the Bethe-Bloch mean loss of a spin-1/2 projectile shared by the
// unrestricted ionization loss (KavraIon) and the restricted loss below a
// knock-on cut (KavraKnockOn), so that the two meet exactly at the cut.
#ifndef KAVRABETHE_H
#define KAVRABETHE_H

#include "KavraUtils.h"

namespace kavramuon {

// Density-effect constants of a medium in Sternheimer's form: I in GeV,
// C = -Cbar, delta0 the conductors' term below X0 (0 for insulators).
struct BetheConstants {
   double I = 0;
   double X0 = 0;
   double X1 = 0;
   double a = 0;
   double k = 0;
   double C = 0;
   double delta0 = 0;
};

// Largest energy a muon of total energy E (GeV) gives to a free electron at
// rest, from two-body kinematics, GeV (inline: every knock-on turns the muon
// by an angle that needs it).
inline double BetheTMax(double E)
{
   const double p2 = E * E - kMuonMass2;
   return kTwoElectronMass * p2 / (kTwoElectronMass * E + (kElectronMass2 + kMuonMass2));
}

// Sternheimer's density correction at X = log10(beta gamma):
// 4.6052 X + C + a (X1 - X)^k between X0 and X1, 4.6052 X + C above X1,
// delta0 10^(2 (X - X0)) below X0.
double BetheDensityCorrection(double X, const BetheConstants &c);

// Mean loss by collisions that transfer less than tcut to an electron, in
// GeV cm2/g for zOverA electrons per nucleon (Z / A):
//   K [ln(2 m_e beta^2 gamma^2 T / I^2) - beta^2 (1 + T / Tmax) + T^2 / (4 E^2) - delta],
// K = 2 pi N_A r_e^2 m_e (Z/A) / beta^2 and T = min(tcut, Tmax); T = Tmax is
// the full Bethe-Bloch loss (the PDG review, "Passage of particles through
// matter", with the spin-1/2 term of Groom, Mokhov and Striganov, ADNDT 78
// (2001) 183; the restricted form is the PDG's restricted energy loss with
// the same term at T). 0 at and below the muon's rest energy.
double BetheLoss(double E, double zOverA, const BetheConstants &c, double tcut);

// The constants KavraIon uses for an element Z, A: the Sternheimer table's
// row of Z, except for standard rock's pseudo-nuclide (Z 11, A 22), which
// has standard rock's own. Throws std::invalid_argument as
// KavraIon::CorrFactors for an element outside the table.
BetheConstants IonBetheConstants(double Z, double A);

} // namespace kavramuon

#endif
