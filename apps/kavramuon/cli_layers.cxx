#include "cli_layers.h"

#include "cli_medium.h"

#include <stdexcept>

namespace kavracli {

namespace {

const char *kOption = "--layer";

// The composition form: CODE:FRACTION,...@DENSITY:THICKNESS.
kavramuon::KavraLayer CompositionLayer(const std::string &text, std::size_t at, double emax)
{
   const std::size_t colon = text.rfind(':');
   if (colon == std::string::npos || colon < at)
      throw KavraUsageError(std::string(kOption) + ": '" + text +
                            "' is not COMPOSITION@DENSITY:THICKNESS (thickness in m)");
   kavramuon::KavraLayer layer;
   layer.medium.name = "custom";
   layer.medium.description = "composition given on the command line";
   layer.medium.composition = ParseComposition(text.substr(0, at), kOption);
   const std::string density = text.substr(at + 1, colon - at - 1);
   if (!ParseDouble(density, layer.medium.density) || !(layer.medium.density > 0))
      throw KavraUsageError(std::string(kOption) + ": the density in '" + text + "' is not a positive number (g/cm3)");
   WarnUnlikelyDensity(layer.medium.density, kOption);
   const std::string thickness = text.substr(colon + 1);
   if (!ParseDouble(thickness, layer.thickness) || !(layer.thickness > 0))
      throw KavraUsageError(std::string(kOption) + ": the thickness in '" + text + "' is not a positive number (m)");
   layer.emax = emax;
   return layer;
}

} // namespace

void KavraLayerOptions::Add(CLI::App &command, const KavraMediumOptions &medium)
{
   layers.Add(command, kOption, "NAME:THICKNESS",
              "a layer to cross, repeatable, in order: NAME is a medium\n"
              "preset or CODE:FRACTION,...@DENSITY (a composition and its\n"
              "density, g/cm3); THICKNESS in m, e.g. --layer water:200\n"
              "--layer standard-rock:1000",
              Text());
   for (const KavraValue *other : {&medium.medium, &medium.composition, &medium.density})
      if (other->Option()) layers.Option()->excludes(other->Option());
}

std::optional<kavramuon::KavraMedium> KavraLayerOptions::MediumUnlessLayered(const KavraMediumOptions &medium,
                                                                             const std::string &command) const
{
   if (Given()) return std::nullopt;
   if (!medium.medium.Given() && !medium.composition.Given())
      throw KavraUsageError(command +
                            " needs --medium PRESET, --composition CODE:FRACTION,... or --layer NAME:THICKNESS");
   return medium.Read(command);
}

kavramuon::KavraLayer ParseLayer(const std::string &text, double emax)
{
   const std::size_t at = text.find('@');
   if (at != std::string::npos) return CompositionLayer(text, at, emax);
   // A composition ("CODE:FRACTION,...") without its density.
   const std::size_t colon = text.rfind(':');
   if (colon != std::string::npos && text.find_first_of(":,") < colon)
      throw KavraUsageError(std::string(kOption) + ": '" + text +
                            "': a composition needs its density, COMPOSITION@DENSITY:THICKNESS (e.g. "
                            "1000010010:0.1119,1000080160:0.8881@1.0:200)");
   try {
      return kavramuon::KavraParseLayer(text, emax);
   } catch (const std::invalid_argument &error) {
      throw KavraUsageError(std::string(kOption) + ": " + error.what());
   }
}

std::vector<kavramuon::KavraLayer> KavraLayerOptions::Read(double emax) const
{
   std::vector<kavramuon::KavraLayer> stack;
   for (const std::string &text : layers.Texts()) stack.push_back(ParseLayer(text, emax));
   try {
      kavramuon::KavraCheckLayers(stack);
   } catch (const std::invalid_argument &error) {
      throw KavraUsageError(std::string(kOption) + ": " + error.what());
   }
   return stack;
}

double TotalThickness(const std::vector<kavramuon::KavraLayer> &layers)
{
   double total = 0;
   for (const kavramuon::KavraLayer &layer : layers) total += layer.thickness;
   return total;
}

} // namespace kavracli
