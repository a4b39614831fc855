// The medium options shared by the subcommands: a preset (--medium) or an
// explicit composition (--composition CODE:FRACTION,... with --density).
#ifndef KAVRAMUON_CLI_MEDIUM_H
#define KAVRAMUON_CLI_MEDIUM_H

#include "KavraMedia.h"
#include "cli_options.h"

#include <map>
#include <string>

namespace kavracli {

struct KavraMediumOptions {
   KavraValue medium;
   KavraValue composition;
   KavraValue density; // only where the command takes a density

   void Add(CLI::App &command, bool withDensity);
   // The medium the options describe, checked by the library. name is the
   // preset's or "custom". Without a density option the density is the
   // preset's (or 0 for a custom composition).
   kavramuon::KavraMedium Read(const std::string &command) const;
};

// One warning line on standard error for a density (g/cm3) that is most
// likely in other units (kavramuon::DensityWarning).
void WarnUnlikelyDensity(double density, const std::string &option);

} // namespace kavracli

#endif
