// A medium's own ionization constants, where they are published for the
// compound: they replace the sum over its elements in the precise
// ionization loss (a compound's mean excitation energy and density effect
// are not those of its elements added by weight).
#ifndef KAVRAIONCONSTANTS_H
#define KAVRAIONCONSTANTS_H

#include <string>

namespace kavramuon {

struct KavraIonConstants {
   double I = 0;      // mean excitation energy, eV
   double Cbar = 0;   // Sternheimer's -C
   double X0 = 0;     // log10(beta gamma) below which only delta0's term acts
   double X1 = 0;     // log10(beta gamma) above which the correction is asymptotic
   double a = 0;      // coefficient of the power term
   double k = 0;      // exponent of the power term
   double delta0 = 0; // conductors' correction at X0 (0 for insulators)
   std::string source;
};

} // namespace kavramuon

#endif
