// Ready-made media: compositions (nuclide code -> mass fraction) and
// densities of common detector and overburden materials, built only from
// elements the ionization table knows.
#ifndef KAVRAMEDIA_H
#define KAVRAMEDIA_H

#include <map>
#include <string>
#include <vector>

namespace kavramuon {

struct KavraMedium {
   std::string name;                  // preset name, e.g. "water"
   std::string description;           // one line, with the source of the numbers
   std::map<int, double> composition; // nuclide code -> mass fraction, summing to 1
   double density = 0;                // g/cm3
};

// Names of the presets: "water", "ice", "standard-rock", "sea-water".
std::vector<std::string> MediumPresetNames();
// The preset of that name; throws std::invalid_argument for an unknown one.
KavraMedium MediumPreset(const std::string &name);

} // namespace kavramuon

#endif
