#include "cli_physics.h"

#include "cli_beam.h"

#include <stdexcept>
#include <string>

namespace kavracli {

CLI::Option *AddPhysics(CLI::App &command, KavraValue &value)
{
   std::string items;
   for (const std::string &item : kavramuon::KavraPhysicsItems()) {
      if (item == "spec" || item == "precise") continue;
      items += (items.empty() ? "" : ", ") + item;
   }
   const CLI::Validator check(
      [](std::string &text) {
         try {
            kavramuon::KavraPhysicsParse(text);
         } catch (const std::invalid_argument &error) {
            return std::string(error.what());
         }
         return std::string();
      },
      "");
   return value.Add(command, "--physics", "SET",
                    "physics of the tables: spec (the specified models, the\n"
                    "default) or precise (knock-on electrons above the cut,\n"
                    "radiative corrections to ionization, compound ionization\n"
                    "constants, the bremsstrahlung on the atomic electrons,\n"
                    "the integrated step), then comma-separated choices that\n"
                    "change it: " +
                       items +
                       ", \"no-\" before a switch;\n"
                       "e.g. precise,no-knock-on",
                    check);
}

kavramuon::KavraPhysics Physics(const KavraValue &value)
{
   return value.Given() ? kavramuon::KavraPhysicsParse(value.Text()) : kavramuon::KavraPhysics::Spec();
}

std::string PhysicsNote(const kavramuon::KavraPhysics &physics)
{
   return physics == kavramuon::KavraPhysics::Spec() ? std::string()
                                                     : ", physics " + kavramuon::KavraPhysicsText(physics);
}

KavraContinuousModel ContinuousModel(const KavraValue &continuous, const kavramuon::KavraPhysics &physics)
{
   if (continuous.Given()) return ContinuousModel(continuous);
   return physics.integratedStep ? KavraContinuousModel::kIntegrated : KavraContinuousModel::kFrozen;
}

} // namespace kavracli
