// The direction of flight of a command's muons: --zenith DEG (the zenith
// angle, the muon moving in the x-z plane towards +x) or --direction
// UX,UY,UZ (any vector with UZ > 0, scaled to unit length); straight down
// the slab, +z, by default. The slab's faces stay the planes z = const:
// layers (--layer NAME:THICKNESS) and depths (--depths) are then vertical
// and crossed along thickness / cos(zenith) (kavramuon::KavraAtZenith), while
// --distance and --distances stay paths along the line of flight.
#ifndef KAVRAMUON_CLI_DIRECTION_H
#define KAVRAMUON_CLI_DIRECTION_H

#include "KavraLayers.h"
#include "cli_options.h"

#include <string>
#include <vector>

namespace kavracli {

struct KavraDirection {
   double ux = 0, uy = 0, uz = 1; // unit vector
   double zenith = 0;             // rad, acos(uz)
   bool given = false;            // --zenith or --direction
   // What the options said, for summaries and file settings ("zenith 60
   // deg", "direction 0.6,0,0.8").
   std::string text;
   // 1 / cos(zenith): the path along the line of flight per vertical metre.
   double Slant() const;
   // Vertical layers as the muons cross them.
   std::vector<kavramuon::KavraLayer> Slanted(const std::vector<kavramuon::KavraLayer> &layers) const;
};

struct KavraDirectionOptions {
   KavraValue zenith, direction;

   void Add(CLI::App &command);
   // Refuses a zenith angle outside [0, 90) degrees and a direction that is
   // not three finite numbers with UZ > 0.
   KavraDirection Read() const;
};

} // namespace kavracli

#endif
