// Internal: the processes on the radiative frame (KavraRadiative.h), as the
// calculators and the tables' process registry build on them. Each is its
// limits of v and its integral over v; its kernel, the cross section in v,
// stays in the calculator's source.
#ifndef KAVRAPROCESSES_H
#define KAVRAPROCESSES_H

#include "KavraBrem.h"
#include "KavraRadiative.h"

namespace kavramuon {

// Bremsstrahlung of a parameterisation (1 or 2), with the atomic electrons'
// own term when electrons is set.
struct KavraBremProcess {
   // The process of a model: kDefault is parameterisation 2,
   // kKelnerKokoulinPetrukhin adds the electrons' term to it.
   static KavraBremProcess Of(KavraBremModel model);
   int type;
   bool electrons;
   double VLo(double) const { return 0; }
   double Integral(double E, double Z, double A, double lo, double hi, int power, KavraIntegralStatus *status) const;
};

// Direct electron-pair production: the double integral over v and the pair
// asymmetry.
struct KavraPairProcess {
   double VLo(double E) const;
   double Integral(double E, double Z, double A, double lo, double hi, int power, KavraIntegralStatus *status) const;
};

// The photonuclear interaction.
struct KavraNuclProcess {
   double VLo(double) const { return 0; }
   double Integral(double E, double Z, double A, double lo, double hi, int power, KavraIntegralStatus *status) const;
};

// Knock-on electrons, with the radiative correction when radiative is set.
struct KavraKnockOnProcess {
   bool radiative;
   double VLo(double E) const;
   double VHi(double E, double Z) const;
   double Integral(double E, double Z, double A, double lo, double hi, int power, KavraIntegralStatus *status) const;
};

} // namespace kavramuon

#endif
