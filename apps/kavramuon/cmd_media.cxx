// kavramuon media: the medium presets, each with its density, its
// composition (nuclide codes and mass fractions) and where its numbers come
// from; with names, only those presets.
#include "KavraMedia.h"
#include "KavraUtils.h"
#include "cli_options.h"
#include "cli_rows.h"
#include "commands.h"

#include <fmt/core.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavracli {

namespace {

const char *kDescription = "Lists the medium presets: density, composition and the source of the numbers.";

const char *kFooter = "One block per preset: its name, its density (g/cm3), its composition (one nuclide code,\n"
                      "100ZZZAAA0, with its mass fraction per line) and its description with the source of\n"
                      "the numbers. A preset's name is what --medium PRESET and --layer\n"
                      "PRESET:THICKNESS take.\n\n"
                      "Examples:\n"
                      "  kavramuon media\n"
                      "  kavramuon media standard-rock sea-water";

struct Options {
   std::vector<std::string> names;
};

std::string Block(const kavramuon::KavraMedium &medium)
{
   std::string text = medium.name + "\n";
   text += fmt::format("  density      {} g/cm3\n", FormatNumber(medium.density));
   const char *head = "  composition  ";
   for (const auto &entry : medium.composition) {
      const std::string nuclide =
         fmt::format("{} (Z {}, A {})", entry.first, kavramuon::PdgToZ(entry.first), kavramuon::PdgToA(entry.first));
      text += fmt::format("{}{:<26}{:.6g}\n", head, nuclide, entry.second);
      head = "               ";
   }
   text += "  description  " + medium.description + "\n";
   return text;
}

int Run(const Options &o)
{
   const std::vector<std::string> names = o.names.empty() ? kavramuon::MediumPresetNames() : o.names;
   std::vector<kavramuon::KavraMedium> media;
   for (const std::string &name : names) {
      try {
         media.push_back(kavramuon::MediumPreset(name));
      } catch (const std::invalid_argument &error) {
         throw KavraUsageError(error.what());
      }
   }
   std::string text;
   for (const kavramuon::KavraMedium &medium : media) text += (text.empty() ? "" : "\n") + Block(medium);
   KavraOutput out("-");
   out.Write(text);
   out.Commit();
   return 0;
}

} // namespace

KavraCommand AddMedia(CLI::App &program)
{
   CLI::App *command = program.add_subcommand("media", kDescription);
   command->footer(kFooter);
   auto o = std::make_shared<Options>();
   command->add_option("names", o->names, "presets to show (default: all)")
      ->option_text("[PRESET...]")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
   return {command, [o] { return Run(*o); }};
}

} // namespace kavracli
