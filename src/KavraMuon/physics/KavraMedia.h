// Ready-made media: compositions (nuclide code -> mass fraction) and
// densities of common detector and overburden materials, built only from
// elements the ionization table knows.
#ifndef KAVRAMEDIA_H
#define KAVRAMEDIA_H

#include "KavraIonConstants.h"
#include "KavraUtils.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavramuon {

struct KavraMedium {
   std::string name;                  // preset name, e.g. "water"
   std::string description;           // one line, with the source of the numbers
   std::map<int, double> composition; // nuclide code -> mass fraction, summing to 1
   double density = 0;                // g/cm3
   // The compound's own ionization constants where they are published for
   // it (water, standard rock); the precise ionization loss uses them in
   // place of the sum over the elements.
   std::optional<KavraIonConstants> ionization;
};

// Names of the presets: "water", "ice", "standard-rock", "sea-water", "air",
// "salt", "concrete", "iron", "copper", "lead".
std::vector<std::string> MediumPresetNames();
// The preset of that name; throws std::invalid_argument for an unknown one.
KavraMedium MediumPreset(const std::string &name);

// Throws std::invalid_argument, naming the value, for a composition or a
// density that cannot describe a medium: an empty composition, a weight that
// is negative, not finite or subnormal, weights summing to 0 or to infinity,
// a code with Z or A below 1 or with Z above A, an element the ionization
// table does not know, a density that is not a finite positive number. A
// propagator is built only from a medium that passes (and whose tables then
// come out finite).
//
// The weights are mass fractions and are used as given: weights that do not
// sum to 1 are accepted and scale every loss and free path (atom counts,
// such as {H: 2, O: 1} for water, are the common mistake).
void CheckMedium(const std::map<int, double> &composition, double density);
// Where users give mass fractions (the command line, the Python production
// functions), the weights must sum to 1 within this: published fractions
// rarely add up exactly, a larger mismatch is a typing error or atom counts.
constexpr double kMassFractionTolerance = 0.01;
// Throws std::invalid_argument "the mass fractions sum to S, not 1" unless
// the weights sum to 1 within kMassFractionTolerance.
void CheckMassFractions(const std::map<int, double> &composition);
// The densest matter in bulk (osmium) is 22.6 g/cm3: a density above this
// (g/cm3) is most likely given in other units (kg/m3).
constexpr double kLikelyDensityLimit = 25;
// One line for a density above kLikelyDensityLimit, empty otherwise.
std::string DensityWarning(double density);
// "CODE:FRACTION,...", e.g. "1000010010:0.1119,1000080160:0.8881", as the
// command line writes a composition: nuclide codes 100ZZZAAA0 (at least one
// proton, no more protons than nucleons) with positive mass fractions, each
// code once, summing to 1 within kMassFractionTolerance (CheckMassFractions),
// divided by their sum.
// Throws std::invalid_argument, quoting the part at fault. Whether the
// library can propagate through the elements is CheckMedium's question.
std::map<int, double> KavraParseComposition(const std::string &text);
// Throws std::invalid_argument for a maximum energy the tables cannot cover:
// not finite, below kTableEmin or above kTableEmax.
void CheckMaximumEnergy(double emax);

// The one conversion between the calculators' per-mass-thickness units and
// the propagator's per-metre units, for a medium of `density` g/cm3:
// cm2/g -> 1/m (and GeV cm2/g -> GeV/m), and g/cm2 -> m.
constexpr double PerMetre(double perGramPerCm2, double density) { return perGramPerCm2 * density * kCmPerM; }
constexpr double Metres(double gramPerCm2, double density) { return gramPerCm2 / density / kCmPerM; }

} // namespace kavramuon

#endif
