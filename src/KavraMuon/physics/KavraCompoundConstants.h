// The published ionization constants of a compound, found for a
// medium by what it is made of. The precise ionization loss uses them in
// place of the sum over the elements (a compound's mean excitation energy and
// density effect are not those of its elements added by weight).
#ifndef KAVRACOMPOUNDCONSTANTS_H
#define KAVRACOMPOUNDCONSTANTS_H

#include "KavraIonConstants.h"

#include <map>
#include <optional>

namespace kavramuon {

// The constants of the medium preset that has published ones and that the
// medium is: the same nuclides, each mass fraction within 0.1 % of the
// preset's (the rounding of a formula's weights) and the density within
// 1 % (the density effect belongs to one density: ice is not liquid water).
// std::nullopt for any other medium.
std::optional<KavraIonConstants> PublishedIonConstants(const std::map<int, double> &composition, double density);

} // namespace kavramuon

#endif
