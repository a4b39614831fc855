#include "cli_layers.h"

#include <stdexcept>

namespace kavracli {

namespace {

const char *kOption = "--layer";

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
   kavramuon::KavraLayer layer;
   try {
      layer = kavramuon::KavraParseLayer(text, emax);
   } catch (const std::invalid_argument &error) {
      throw KavraUsageError(std::string(kOption) + ": " + error.what());
   }
   WarnUnlikelyDensity(layer.medium.density, kOption);
   return layer;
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
