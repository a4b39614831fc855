#include "cli_physics.h"

#include "cli_beam.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace kavracli {

namespace {

constexpr std::size_t kHelpWidth = 58; // characters of a help line

} // namespace

CLI::Option *AddPhysics(CLI::App &command, KavraValue &value, const kavramuon::KavraPhysics &byDefault)
{
   // The single choices, wrapped to the width of the help's other lines.
   const bool precise = byDefault == kavramuon::KavraPhysics::Precise();
   std::string help = precise ? "physics of the tables: precise (the default: knock-on\n"
                                "electrons above the cut, radiative corrections to\n"
                                "ionization, compound ionization constants, the\n"
                                "bremsstrahlung on the atomic electrons, the integrated\n"
                                "step) or spec (the specified models), then\n"
                                "comma-separated choices that change it:"
                              : "physics of the tables: spec (the specified models, the\n"
                                "default) or precise (knock-on electrons above the cut,\n"
                                "radiative corrections to ionization, compound ionization\n"
                                "constants, the bremsstrahlung on the atomic electrons,\n"
                                "the integrated step), then comma-separated choices that\n"
                                "change it:";
   std::vector<std::string> chunks;
   for (const std::string &item : kavramuon::KavraPhysicsItems())
      if (item != "spec" && item != "precise") chunks.push_back(item + ",");
   chunks.push_back("\"no-\" before a switch;");
   chunks.push_back("e.g. precise,no-knock-on");
   std::size_t line = help.size() - help.rfind('\n') - 1;
   for (const std::string &chunk : chunks) {
      if (line + chunk.size() + 1 > kHelpWidth) {
         help += "\n" + chunk;
         line = chunk.size();
      } else {
         help += " " + chunk;
         line += chunk.size() + 1;
      }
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
   return value.Add(command, "--physics", "SET", help, check);
}

kavramuon::KavraPhysics Physics(const KavraValue &value, const kavramuon::KavraPhysics &byDefault)
{
   return value.Given() ? kavramuon::KavraPhysicsParse(value.Text()) : byDefault;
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
