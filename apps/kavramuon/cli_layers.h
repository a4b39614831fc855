// The layers a muon crosses one after the other (--layer NAME:THICKNESS,
// repeatable, in order): NAME is a medium preset or a composition with its
// density, COMPOSITION@DENSITY, as in
//   --layer water:200 --layer 1000140280:0.4675,1000080160:0.5325@2.65:1000
#ifndef KAVRAMUON_CLI_LAYERS_H
#define KAVRAMUON_CLI_LAYERS_H

#include "KavraLayers.h"
#include "cli_medium.h"
#include "cli_options.h"

#include <optional>
#include <string>
#include <vector>

namespace kavracli {

struct KavraLayerOptions {
   KavraValues layers;

   // --layer on `command`, which excludes the medium options.
   void Add(CLI::App &command, const KavraMediumOptions &medium);
   bool Given() const { return layers.Given(); }
   // The medium of the options when no layers are given (nothing when they
   // are); a command given neither is refused, naming `command`.
   std::optional<kavramuon::KavraMedium> MediumUnlessLayered(const KavraMediumOptions &medium,
                                                             const std::string &command) const;
   // The layers, each with tables up to emax, checked as the library checks
   // a stack (KavraCheckLayers) without building anything.
   std::vector<kavramuon::KavraLayer> Read(double emax) const;
};

// One layer "NAME:THICKNESS" (see above).
kavramuon::KavraLayer ParseLayer(const std::string &text, double emax);

// The sum of the thicknesses, m.
double TotalThickness(const std::vector<kavramuon::KavraLayer> &layers);

} // namespace kavracli

#endif
