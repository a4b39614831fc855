// Knock-on electrons: a muon's collisions with atomic electrons that hand a
// fraction v of its total energy E to one electron, taken as free and at
// rest. The differential cross section of a spin-1/2 projectile up to the
// two-body maximum, optionally with its radiative correction; the
// restricted ionization loss below a cut, so that restricted loss + the
// loss of the knock-on electrons above the cut = the full Bethe-Bloch loss;
// and the muon's deflection at a knock-on.
//
// Sources: the PDG review "Passage of particles through matter" (the
// spin-1/2 knock-on cross section and the restricted loss), Groom, Mokhov and
// Striganov, ADNDT 78 (2001) 183 (the muon tables and their spin-1/2 term);
// the radiative correction to the cross section of Kelner, Kokoulin and
// Petrukhin, Phys. At. Nucl. 60 (1997) 576, whose leading-logarithm integral
// is the PDG's correction to the muon's ionization loss,
// (K/4 pi) (Z/A) alpha [ln(2E/m_mu) - ln(2 Tmax/m_e)/3] ln^2(2 Tmax/m_e).
#ifndef KAVRAKNOCKON_H
#define KAVRAKNOCKON_H

#include "KavraIonConstants.h"
#include "KavraUtils.h"

#include <map>

// Largest v = Tmax / E of a muon of total energy E (GeV) on an electron at
// rest; 0 at and below the muon's rest energy and for an infinite E.
double KnockOnVMax(double E);

// d sigma / dv on the Z electrons of an atom, cm2 per atom:
//   2 pi r_e^2 m_e Z / (beta^2 E v^2) [1 - beta^2 v / vmax + v^2 / 2],
// times [1 + (alpha / 2 pi) ln(1 + 2 eps / m_e) ln(4 m_e E (E - eps) /
// (m_mu^2 (2 eps + m_e)))] (eps = v E) with the radiative correction.
// 0 outside 0 < v <= KnockOnVMax(E), for E at or below the muon mass and
// for Z below 1; never negative nor NaN for arguments that are not NaN.
double KnockOnXSecDiff(double E, double Z, double v, bool radiative = false);

// Polar angle (rad) of the muon after it gave the fraction v of its total
// energy E to an electron at rest, from two-body kinematics: the transverse
// momentum sqrt(2 m_e eps (1 - eps / Tmax)) over the muon's final momentum.
// 0 for v outside (0, KnockOnVMax(E)].
double KnockOnMuonAngle(double E, double v);
// Its sine, (transverse momentum / final momentum), 0 where the angle is
// 0: what turns the muon, without the arcsine and the sine of it.
double KnockOnMuonSine(double E, double v);

// Lowest transfer the free-electron cross section is taken from, GeV: the
// operations without limits integrate from it, and it bounds vmin from
// below (softer collisions belong to the restricted loss).
constexpr double kKnockOnMinTransfer = 1e-6;

class KavraKnockOn {
public:
   KavraKnockOn() {}
   // With the radiative correction of the cross section (and so of the
   // restricted loss) when radiative is set.
   explicit KavraKnockOn(bool radiative) : fRadiative(radiative) {}

   // The knock-on electrons' operations, as the radiative calculators':
   // BCoeff in cm2/g, dE_dx in GeV cm2/g, SigmaTot in cm2 per atom (Z
   // electrons), Lambda in g/cm2; v from kKnockOnMinTransfer / E to
   // KnockOnVMax(E) unless limits narrow it. A in the mass number.
   double BCoeff(double E, double Z, double A) const;
   double BCoeff(double E, double Z, double A, double vmin, double vmax) const;
   double dE_dx(double E, double Z, double A) const;
   double dE_dx(double E, double Z, double A, double vmin, double vmax) const;
   double Lambda(double E, double Z, double A) const;
   double Lambda(double E, double Z, double A, double vmin, double vmax) const;
   double SigmaTot(double E, double Z, double A) const;
   double SigmaTot(double E, double Z, double A, double vmin, double vmax) const;
   double BCoeff(double E, const KavraComposition &composition) const;
   double BCoeff(double E, const KavraComposition &composition, double vmin, double vmax) const;
   double dE_dx(double E, const KavraComposition &composition) const;
   double dE_dx(double E, const KavraComposition &composition, double vmin, double vmax) const;
   double SigmaTot(double E, const KavraComposition &composition) const;
   double SigmaTot(double E, const KavraComposition &composition, double vmin, double vmax) const;
   double Lambda(double E, const KavraComposition &composition) const;
   double Lambda(double E, const KavraComposition &composition, double vmin, double vmax) const;

   // Ionization loss from the collisions that transfer less than vcut E,
   // GeV cm2/g: the restricted Bethe-Bloch loss with the density effect
   // (with the radiative correction of those collisions when radiative),
   // never below 0; vcut >= KnockOnVMax(E) gives the full loss. An element
   // takes the constants of KavraIon (throwing as it does for an unknown
   // one); a composition sums them by weight, or, given the compound's own
   // constants, applies them to its mean Z/A. Throws std::invalid_argument
   // for a vcut that is not a positive number and for compound constants
   // with an I that is not positive or a number that is not finite.
   double RestrictedLoss(double E, double Z, double A, double vcut) const;
   double RestrictedLoss(double E, const std::map<int, double> &composition, double vcut) const;
   double RestrictedLoss(double E, const std::map<int, double> &composition,
                         const kavramuon::KavraIonConstants &compound, double vcut) const;

   // The full loss: RestrictedLoss with no cut. Without the radiative
   // correction and for an element, exactly KavraIon::ACoeff.
   double IonizationLoss(double E, double Z, double A) const;
   double IonizationLoss(double E, const std::map<int, double> &composition) const;
   double IonizationLoss(double E, const std::map<int, double> &composition,
                         const kavramuon::KavraIonConstants &compound) const;

private:
   bool fRadiative = false;
};

#endif
