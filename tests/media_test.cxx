// Media presets: each is a usable medium (weights summing to 1, elements the
// ionization table knows, the documented density) and its mass fractions
// agree with published compositions.
#include "KavraIon.h"
#include "KavraMedia.h"
#include "KavraText.h"
#include "KavraUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

namespace {

struct PresetCase {
   const char *name;
   double density; // g/cm3
};

// Densities: liquid water 1.0, ice Ih 0.917, standard rock 2.65, 1.04 for
// deep sea water, dry air 1.20479e-3, halite 2.17, ordinary concrete 2.3,
// and iron, copper and lead 7.874, 8.96, 11.35.
const PresetCase kPresets[] = {{"water", 1.0},      {"ice", 0.917}, {"standard-rock", 2.65}, {"sea-water", 1.04},
                               {"air", 1.20479e-3}, {"salt", 2.17}, {"concrete", 2.3},       {"iron", 7.874},
                               {"copper", 8.96},    {"lead", 11.35}};

double ElementFraction(const kavramuon::KavraMedium &medium, int z)
{
   double sum = 0;
   for (const auto &entry : medium.composition)
      if (kavramuon::PdgToZ(entry.first) == z) sum += entry.second;
   return sum;
}

TEST(MediaPresets, NamesListEveryPresetOnce)
{
   const auto names = kavramuon::MediumPresetNames();
   ASSERT_EQ(names.size(), std::size(kPresets));
   for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], kPresets[i].name);
}

TEST(MediaPresets, EachIsAUsableMedium)
{
   KavraIon ion;
   for (const PresetCase &preset : kPresets) {
      SCOPED_TRACE(preset.name);
      const kavramuon::KavraMedium medium = kavramuon::MediumPreset(preset.name);
      EXPECT_EQ(medium.name, preset.name);
      EXPECT_DOUBLE_EQ(medium.density, preset.density);
      EXPECT_FALSE(medium.description.empty());
      EXPECT_EQ(medium.description.find('\n'), std::string::npos);

      ASSERT_FALSE(medium.composition.empty());
      double sum = 0;
      for (const auto &entry : medium.composition) {
         const int z = kavramuon::PdgToZ(entry.first);
         const int a = kavramuon::PdgToA(entry.first);
         EXPECT_EQ(entry.first, 1000000000 + z * 10000 + a * 10) << "not a ground-state nuclear code";
         EXPECT_GE(a, z);
         EXPECT_GT(entry.second, 0);
         EXPECT_NO_THROW(ion.CorrFactors(z)) << "Z " << z << " unknown to the ionization table";
         sum += entry.second;
      }
      EXPECT_NEAR(sum, 1.0, 1e-12);
      // The mixture gives a finite, positive ionization loss at minimum ionization.
      const double a = ion.ACoeff(0.35, medium.composition);
      EXPECT_TRUE(std::isfinite(a));
      EXPECT_GT(a, 0);
   }
}

TEST(MediaPresets, WaterAndIceShareTheCompositionOfH2O)
{
   const kavramuon::KavraMedium water = kavramuon::MediumPreset("water");
   const kavramuon::KavraMedium ice = kavramuon::MediumPreset("ice");
   EXPECT_EQ(water.composition, ice.composition);
   ASSERT_EQ(water.composition.size(), 2u);
   // Hydrogen-1 and oxygen-16; mass fractions of H2O 0.111894 and 0.888106
   // (NIST compound composition of liquid water).
   EXPECT_NEAR(water.composition.at(1000010010), 0.111894, 2e-5);
   EXPECT_NEAR(water.composition.at(1000080160), 0.888106, 2e-5);
}

TEST(MediaPresets, StandardRockIsOnePseudoNuclide)
{
   const kavramuon::KavraMedium rock = kavramuon::MediumPreset("standard-rock");
   ASSERT_EQ(rock.composition.size(), 1u);
   const int code = rock.composition.begin()->first;
   EXPECT_EQ(kavramuon::PdgToZ(code), 11);
   EXPECT_EQ(kavramuon::PdgToA(code), 22);
   EXPECT_DOUBLE_EQ(rock.composition.begin()->second, 1.0);
}

TEST(MediaPresets, SeaWaterMatchesTheElementalCompositionOfOceanWater)
{
   // Elemental mass fractions of sea water at salinity 35, percent by mass,
   // as tabulated by Turekian (Oceans, 1968) from an older, rounded
   // composition: the tolerances cover that rounding and the minor
   // constituents left out of the preset.
   struct Element {
      int z;
      double percent;
      double tolerance; // percent
   };
   const Element kElements[] = {{8, 85.84, 0.06},   {1, 10.82, 0.03},    {17, 1.94, 0.01},
                                {11, 1.08, 0.005},  {12, 0.1292, 0.001}, {16, 0.091, 0.001},
                                {20, 0.04, 0.0015}, {19, 0.04, 0.0015},  {35, 0.0067, 0.0001}};
   const kavramuon::KavraMedium sea = kavramuon::MediumPreset("sea-water");
   EXPECT_EQ(sea.composition.size(), std::size(kElements));
   for (const Element &element : kElements) {
      SCOPED_TRACE(element.z);
      EXPECT_NEAR(100 * ElementFraction(sea, element.z), element.percent, element.tolerance);
   }
}

TEST(MediaPresets, CompositionsOfAirSaltConcreteAndTheMetals)
{
   // Mass fractions: dry air (NIST: N 75.5267 %, O 23.1781 %, Ar 1.2827 %,
   // C 0.0124 %), halite NaCl from 22.990 and 35.45 g/mol (39.34 % Na),
   // ordinary concrete (NIST: O 52.9107 %, Si 33.7021 %, Ca 4.4 %, ...).
   struct Case {
      const char *medium;
      int z;
      double percent;
   };
   const Case cases[] = {{"air", 7, 75.5267},      {"air", 8, 23.1781},       {"air", 18, 1.2827},
                         {"air", 6, 0.0124},       {"salt", 11, 39.339},      {"salt", 17, 60.661},
                         {"concrete", 8, 52.9107}, {"concrete", 14, 33.7021}, {"concrete", 20, 4.4},
                         {"concrete", 1, 1.0},     {"iron", 26, 100},         {"copper", 29, 100},
                         {"lead", 82, 100}};
   for (const Case &c : cases) {
      const kavramuon::KavraMedium medium = kavramuon::MediumPreset(c.medium);
      EXPECT_NEAR(100 * ElementFraction(medium, c.z), c.percent, 2e-3) << c.medium << " Z " << c.z;
   }
   EXPECT_EQ(kavramuon::MediumPreset("concrete").composition.size(), 10u);
}

TEST(MediaPresets, CompoundConstantsWherePublished)
{
   // Their own mean excitation energies (ICRU Report 37 / Sternheimer et al.
   // 1984): water 75 eV, standard rock 136.4, air 85.7, concrete 135.2,
   // iron 286, copper 322, lead 823; none for ice, sea water and salt.
   struct Case {
      const char *medium;
      double I; // eV, 0 for none
   };
   const Case cases[] = {{"water", 75},    {"standard-rock", 136.4},
                         {"air", 85.7},    {"concrete", 135.2},
                         {"iron", 286},    {"copper", 322},
                         {"lead", 823},    {"ice", 0},
                         {"sea-water", 0}, {"salt", 0}};
   for (const Case &c : cases) {
      const kavramuon::KavraMedium medium = kavramuon::MediumPreset(c.medium);
      if (c.I == 0) {
         EXPECT_FALSE(medium.ionization.has_value()) << c.medium;
         continue;
      }
      ASSERT_TRUE(medium.ionization.has_value()) << c.medium;
      EXPECT_EQ(medium.ionization->I, c.I) << c.medium;
      EXPECT_FALSE(medium.ionization->source.empty()) << c.medium;
      // Sternheimer's fits meet at X0 (their continuity condition): the
      // correction there is the conductors' delta0 (0 for insulators).
      const kavramuon::KavraIonConstants &k = *medium.ionization;
      const double atX0 = 4.6052 * k.X0 - k.Cbar + k.a * std::pow(k.X1 - k.X0, k.k);
      EXPECT_NEAR(atX0, k.delta0, 0.015) << c.medium;
   }
}

TEST(MediaPresets, UnknownNameListsTheKnownOnes)
{
   for (const char *name : {"granite", "", "Water", "sea water"}) {
      SCOPED_TRACE(name);
      try {
         kavramuon::MediumPreset(name);
         ADD_FAILURE() << "no exception";
      } catch (const std::invalid_argument &error) {
         const std::string message = error.what();
         for (const std::string &known : kavramuon::MediumPresetNames())
            EXPECT_NE(message.find(known), std::string::npos) << message;
      }
   }
}

TEST(MediaText, CompositionAsTheCommandLineWritesIt)
{
   using kavramuon::KavraParseComposition;
   constexpr int kH = 1000010010, kO = 1000080160;
   const std::map<int, double> water = KavraParseComposition("1000010010:0.1119,1000080160:0.8881");
   ASSERT_EQ(water.size(), 2u);
   EXPECT_DOUBLE_EQ(water.at(kH), 0.1119);
   EXPECT_DOUBLE_EQ(water.at(kO), 0.8881);
   // Within 1 % of 1 the fractions are divided by their sum.
   const std::map<int, double> rounded = KavraParseComposition("1000010010:0.5,1000080160:0.505");
   EXPECT_DOUBLE_EQ(rounded.at(kH), 0.5 / 1.005);
   EXPECT_DOUBLE_EQ(rounded.at(kH) + rounded.at(kO), 1);

   const struct {
      const char *text, *named;
   } refused[] = {
      {"1000010010=1", "'1000010010=1' is not CODE:FRACTION"},
      {"", "is not CODE:FRACTION"},
      {"2212:1", "'2212' is not a nuclear code"},
      {"1000080040:1", "'1000080040' is not a nuclear code"}, // fewer nucleons than protons
      {"1000010010:0,1000080160:1", "the fraction in '1000010010:0'"},
      {"1000010010:abc", "the fraction in"},
      {"1000010010:0.5,1000010010:0.5", "nuclide 1000010010 listed twice"},
      {"1000010010:0.5,1000080160:0.4", "the mass fractions sum to 0.9, not 1"},
      {"1000010010:2,1000080160:16", "sum to 18"}, // atom counts, not mass fractions
   };
   for (const auto &c : refused) {
      try {
         KavraParseComposition(c.text);
         ADD_FAILURE() << c.text << ": accepted";
      } catch (const std::invalid_argument &e) {
         EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.text << ": " << e.what();
      }
   }
}

TEST(MediaText, NumbersAsUsersTypeThemAndMessagesWriteThem)
{
   double value = -1;
   for (const auto &c : std::map<std::string, double>{{"1e3", 1000}, {"-2.5", -2.5}, {"0.1119", 0.1119}}) {
      EXPECT_TRUE(kavramuon::KavraParseNumber(c.first, value)) << c.first;
      EXPECT_EQ(value, c.second);
   }
   for (const char *text : {"", " 1", "1 ", "1m", "1,5", "nan", "inf", "1e400"}) {
      value = 7;
      EXPECT_FALSE(kavramuon::KavraParseNumber(text, value)) << text;
      EXPECT_EQ(value, 7) << text;
   }
   EXPECT_EQ(kavramuon::KavraNumberText(0.5 + 0.4), "0.9");
   EXPECT_EQ(kavramuon::KavraNumberText(1e6), "1000000");
   EXPECT_EQ(kavramuon::KavraNumberText(2.0 / 3), "0.666666666666667");
   EXPECT_EQ(kavramuon::KavraNumberText(-1e-20), "-1e-20");
}

} // namespace
