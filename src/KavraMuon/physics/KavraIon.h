// Ionization loss of a muon: Bethe-Bloch for a spin-1/2 projectile with
// Sternheimer's density-effect correction.
#ifndef KAVRAION_H
#define KAVRAION_H

#include <map>
#include <string>

// Density-effect coefficients of one element; I in GeV as returned.
struct SterCoeff {
   double I = 0;
   double X0 = 0;
   double X1 = 0;
   double a = 0;
   double k = 0;
   double C = 0;
   std::string element;
};

class KavraIon {
public:
   KavraIon() {}
   ~KavraIon() {}

   // GeV cm2/g. E total energy (GeV); Z truncated to an int for the table.
   // Standard rock's pseudo-nuclide (Z 11, A 22) takes standard rock's own
   // density-effect constants (I 136.4 eV), not sodium's.
   double ACoeff(double E, double Z, double A);
   double dE_dx(double E, double Z, double A);
   double ACoeff(double E, std::map<int, double> composition);
   double dE_dx(double E, std::map<int, double> composition);

   // Throws std::invalid_argument for an element outside the table.
   SterCoeff CorrFactors(int Z);
};

#endif
