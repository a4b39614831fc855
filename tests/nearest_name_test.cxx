// "Did you mean ...?": the known name a mistyped one stands for, and the
// refusal of an unknown medium preset that suggests it.
#include "KavraMedia.h"
#include "KavraNearestName.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kPresets = {"water", "ice", "standard-rock", "sea-water"};

TEST(NearestName, MistypedNamesFindTheOneMeant)
{
   struct Case {
      const char *typed, *meant;
   };
   for (const Case &c :
        {Case{"rock", "standard-rock"}, Case{"rocks", "standard-rock"}, Case{"stand", "standard-rock"},
         Case{"Standard_Rock", "standard-rock"}, Case{"standard rock", "standard-rock"}, Case{"watr", "water"},
         Case{"wtaer", "water"}, Case{"Water", "water"}, Case{"waters", "water"}, Case{"seawater", "sea-water"},
         Case{"sea", "sea-water"}, Case{"sea water", "sea-water"}, Case{"ic", "ice"}, Case{"ICE", "ice"},
         // Nothing near: no guess.
         Case{"lava", ""}, Case{"granite", ""}, Case{"", ""}, Case{"x", ""}, Case{"iron", ""}, Case{"concrete", ""}}) {
      EXPECT_EQ(kavramuon::KavraNearestName(c.typed, kPresets), c.meant) << c.typed;
   }
   // Ties go to the first known name.
   EXPECT_EQ(kavramuon::KavraNearestName("rock", {"frejus-rock", "standard-rock"}), "frejus-rock");
   EXPECT_EQ(kavramuon::KavraNearestName("lead", {}), "");
}

TEST(NearestName, AnUnknownPresetSuggestsTheNearest)
{
   struct Case {
      const char *typed, *suggestion;
   };
   for (const Case &c :
        {Case{"rock", ": did you mean standard-rock? (known presets: "},
         Case{"seawater", ": did you mean sea-water? (known presets: "}, Case{"lava", "\" (known presets: "}}) {
      try {
         kavramuon::MediumPreset(c.typed);
         ADD_FAILURE() << c.typed << ": accepted";
      } catch (const std::invalid_argument &e) {
         const std::string message = e.what();
         EXPECT_EQ(message.rfind(std::string("unknown medium preset \"") + c.typed + "\"", 0), 0u) << message;
         EXPECT_NE(message.find(c.suggestion), std::string::npos) << message;
      }
   }
}

} // namespace
