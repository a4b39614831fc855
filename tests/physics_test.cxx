// The physics set: its presets, the one canonical text of every set (which
// parses back to the same set), and the refusals of what is not a choice.
#include "KavraPhysics.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kavramuon::KavraPhysics;
using kavramuon::KavraPhysicsParse;
using kavramuon::KavraPhysicsText;

// Every set there is: each switch alone and with the others, each model.
std::vector<KavraPhysics> EverySet()
{
   std::vector<KavraPhysics> sets;
   for (int bits = 0; bits < 16; ++bits)
      for (KavraBremModel brem : {KavraBremModel::kDefault, KavraBremModel::kKelnerKokoulinPetrukhin}) {
         KavraPhysics p;
         p.integratedStep = bits & 1;
         p.knockOn = bits & 2;
         p.radiativeCorrections = bits & 4;
         p.compoundConstants = bits & 8;
         p.brem = brem;
         sets.push_back(p);
      }
   return sets;
}

TEST(KavraPhysics, PresetsAndTheirTexts)
{
   EXPECT_EQ(KavraPhysics(), KavraPhysics::Spec()) << "the specified physics is the default";
   EXPECT_EQ(KavraPhysicsText(KavraPhysics()), "spec");
   const KavraPhysics precise = KavraPhysics::Precise();
   EXPECT_TRUE(precise.integratedStep && precise.knockOn && precise.radiativeCorrections && precise.compoundConstants);
   EXPECT_EQ(precise.brem, KavraBremModel::kKelnerKokoulinPetrukhin);
   EXPECT_EQ(KavraPhysicsText(precise), "precise");

   KavraPhysics one;
   one.knockOn = true;
   EXPECT_EQ(KavraPhysicsText(one), "knock-on");
   one.compoundConstants = true;
   one.brem = KavraBremModel::kKelnerKokoulinPetrukhin;
   EXPECT_EQ(KavraPhysicsText(one), "knock-on,compound-constants,brems=kkp");
}

TEST(KavraPhysics, EverySetHasOneTextThatParsesBack)
{
   std::set<std::string> texts;
   for (const KavraPhysics &p : EverySet()) {
      const std::string text = KavraPhysicsText(p);
      EXPECT_EQ(KavraPhysicsParse(text), p) << text;
      EXPECT_TRUE(texts.insert(text).second) << "two sets share \"" << text << "\"";
   }
   EXPECT_EQ(texts.size(), 32u);
}

TEST(KavraPhysics, ParsesPresetsSwitchesAndModels)
{
   EXPECT_EQ(KavraPhysicsParse("spec"), KavraPhysics::Spec());
   EXPECT_EQ(KavraPhysicsParse("precise"), KavraPhysics::Precise());
   EXPECT_EQ(KavraPhysicsParse(" precise , no-knock-on "), [] {
      KavraPhysics p = KavraPhysics::Precise();
      p.knockOn = false;
      return p;
   }());
   KavraPhysics expected;
   expected.radiativeCorrections = true;
   expected.brem = KavraBremModel::kKelnerKokoulinPetrukhin;
   EXPECT_EQ(KavraPhysicsParse("radiative-corrections,brems=kkp"), expected);
   EXPECT_EQ(KavraPhysicsParse("spec,radiative-corrections,brems=kkp"), expected);
   EXPECT_EQ(KavraPhysicsParse("precise,brems=default,no-integrated-step,no-knock-on,no-radiative-corrections,"
                               "no-compound-constants"),
             KavraPhysics::Spec());
   // Later items win.
   EXPECT_EQ(KavraPhysicsParse("knock-on,no-knock-on"), KavraPhysics::Spec());
   // Every item the help texts offer is one (a preset only first).
   for (const std::string &item : kavramuon::KavraPhysicsItems()) EXPECT_NO_THROW(KavraPhysicsParse(item)) << item;
}

TEST(KavraPhysics, RefusesWhatIsNotAChoice)
{
   for (const char *text : {"", " ", "Precise", "exact", "knock-on,", ",knock-on", "knock-on,precise",
                            "brems=", "brems=allm97", "brems=spec", "photonuclear=kkp", "no-spec", "spec spec",
                            // no photonuclear model but the specified one
                            "photonuclear=spec", "photonuclear=allm97"}) {
      try {
         KavraPhysicsParse(text);
         ADD_FAILURE() << "\"" << text << "\" was accepted";
      } catch (const std::invalid_argument &e) {
         const std::string message = e.what();
         EXPECT_NE(message.find(std::string("\"") + text + "\""), std::string::npos) << message;
         EXPECT_NE(message.find("knock-on"), std::string::npos) << "names what is accepted: " << message;
      }
   }
}

} // namespace
