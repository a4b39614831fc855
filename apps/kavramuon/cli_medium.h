// The medium options shared by the subcommands: a preset (--medium) or an
// explicit composition (--composition CODE:FRACTION,... with --density).
#ifndef KAVRAMUON_CLI_MEDIUM_H
#define KAVRAMUON_CLI_MEDIUM_H

#include "KavraMedia.h"
#include "cli_args.h"

#include <map>
#include <string>

namespace kavracli {

void AddMediumOptions(KavraArgs &args, bool withDensity);

// The medium the options describe, every element checked against the
// ionization table. name is the preset's or "custom". With needDensity
// false the density is left at the preset's value (or 0 for a custom
// composition) and --density is not accepted.
kavramuon::KavraMedium MediumFromArgs(const KavraArgs &args, bool needDensity);

// "1000010010:0.111894,1000080160:0.888106" -> code -> mass fraction,
// normalised when the fractions sum to 1 within 1%.
std::map<int, double> ParseComposition(const std::string &text);

} // namespace kavracli

#endif
