// Shared constants and the decoding of nuclide codes.
#include "KavraUtils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Constants, StoredValuesAreTheExactLiterals)
{
   using namespace kavramuon;
   struct Case {
      const char *name;
      double value, literal;
   };
   const Case cases[] = {
      {"kProtonMass", kProtonMass, 0.938272},
      {"kElectronMass", kElectronMass, 0.0005109989},
      {"kMuonMass", kMuonMass, 0.105658357},
      {"kTauMass", kTauMass, 1.77703},
      {"kMuonElectronMass", kMuonElectronMass, 206.76826701583897},
      {"kAem", kAem, 0.007297352533285885},
      {"kPi", kPi, 3.1415927}, // the short pi, not M_PI
      {"ke", ke, 2.7182818},   // the short e
      {"kNA", kNA, 6.02214179e23},
      {"kLe", kLe, 3.8616e-11},
      {"kRe", kRe, 2.8179403267e-13},
   };
   for (const Case &c : cases) EXPECT_EQ(c.value, c.literal) << c.name;
   // The mass ratio is the double-precision quotient of the two stored masses.
   EXPECT_EQ(kMuonElectronMass, 0.105658357 / 0.0005109989);
}

TEST(Constants, DerivedValuesArePowersOfTheStoredOnes)
{
   using namespace kavramuon;
   struct Case {
      const char *name;
      double value, expected;
   };
   const double aem = 0.007297352533285885;
   const Case cases[] = {
      {"kElectronMass2", kElectronMass2, 0.0005109989 * 0.0005109989},
      {"kMuonMass2", kMuonMass2, 0.105658357 * 0.105658357},
      {"kTauMass2", kTauMass2, 1.77703 * 1.77703},
      {"kMuonElectronMass2", kMuonElectronMass2, 206.76826701583897 * 206.76826701583897},
      {"kAem2", kAem2, aem * aem},
      {"kAem3", kAem3, aem * aem * aem},
      {"kAem4", kAem4, (aem * aem) * (aem * aem)},
      {"kSqrte", kSqrte, 1.6487212620694864}, // sqrt(2.7182818), not sqrt of the full e
      {"kLe2", kLe2, 3.8616e-11 * 3.8616e-11},
   };
   for (const Case &c : cases) EXPECT_DOUBLE_EQ(c.value, c.expected) << c.name;
   EXPECT_NEAR(kSqrte * kSqrte, 2.7182818, 1e-15);
   // A derived value taken from the full e instead of ke would be off by ~1e-8.
   EXPECT_GT(std::fabs(kSqrte - std::exp(0.5)), 1e-9);
}

TEST(NuclideCodes, DecodeAtomicAndMassNumbers)
{
   struct Case {
      int code;
      int z, a;
   };
   const Case cases[] = {
      {1000080160, 8, 16},    // oxygen-16
      {1000010010, 1, 1},     // hydrogen-1
      {1000822080, 82, 208},  // lead-208
      {1000922380, 92, 238},  // uranium-238
      {1000080161, 8, 16},    // the isomer digit is ignored
      {1010080160, 8, 16},    // and so is the strangeness digit
      {2212, 0, 221},         // a particle code, not a nucleus: meaningless but quiet
      {-1000080160, -8, -16}, // truncation toward zero negates the digits
      {0, 0, 0},
   };
   for (const Case &c : cases) {
      EXPECT_EQ(kavramuon::PdgToZ(c.code), c.z) << c.code;
      EXPECT_EQ(kavramuon::PdgToA(c.code), c.a) << c.code;
   }
}

// The 64-bit generator's draws must stay inside the open interval (0, 1):
// a draw of exactly 1 gives an infinite Gaussian deviate and a NaN track.
// The extreme bit patterns and those around the halfway point, where the
// spacing of doubles changes, are the ones rounding can push out.
TEST(UniformFromBits, StaysInsideTheOpenInterval)
{
   const std::uint64_t cases[] = {0,
                                  1,
                                  ~std::uint64_t(0),
                                  ~std::uint64_t(0) - 1,
                                  ~std::uint64_t(0) << 11,
                                  std::uint64_t(1) << 63,
                                  (std::uint64_t(1) << 63) - 1,
                                  std::uint64_t(0xfffffffffffff800)};
   for (std::uint64_t bits : cases) {
      const double u = kavramuon::UniformFromBits(bits);
      EXPECT_GT(u, 0) << std::hex << bits;
      EXPECT_LT(u, 1) << std::hex << bits;
   }
   // Symmetric about 1/2: the lowest and the highest cell are equally far
   // from the ends.
   EXPECT_EQ(kavramuon::UniformFromBits(0), 1 - kavramuon::UniformFromBits(~std::uint64_t(0)));
}

} // namespace
