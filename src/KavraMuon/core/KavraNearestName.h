// The known name a mistyped one most likely meant, for "did you mean ...?"
// in messages that refuse a name.
#ifndef KAVRANEARESTNAME_H
#define KAVRANEARESTNAME_H

#include <string>
#include <vector>

namespace kavramuon {

// The name of `known` that `name` most likely stands for, or "" when none
// is near. Case, blanks and underscores are taken as a reader takes them
// ("Sea_Water" is sea-water). A part of a known name of at least 3 letters
// means the first name that holds it ("stand" is standard-rock); otherwise
// the known name, or one of the words between its hyphens, fewest
// single-letter edits away (insertions, deletions, substitutions, swaps of
// neighbours), if at most a third of the longer of the two (at least 1) and
// fewer than the name's own length, the first in `known` on a tie ("rock"
// and "rocks" are standard-rock, "watr" is water, "lava" nothing).
std::string KavraNearestName(const std::string &name, const std::vector<std::string> &known);

} // namespace kavramuon

#endif
