// The standard normal quantile (AS241): against 50-digit values and against
// the stand-in's inverse error function over a million draws, its symmetry,
// and its edges.
#include "KavraGaussianQuantile.h"
#include "TMath.h"
#include "TRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kavramuon::GaussianQuantile;

namespace {

TEST(GaussianQuantile, MatchesFiftyDigitValues)
{
   // x with Phi(x) = u for the double nearest each u, found by Newton's
   // method on ln(erfc(|x| / sqrt 2) / 2) = ln(min(u, 1 - u)) at 60 digits
   // with an arbitrary-precision erfc (not through an inverse error
   // function). 0.975 gives the textbook 1.959963984540054 for the exact
   // decimal; its double lies 2.6e-17 lower, hence the last digits here.
   const struct {
      double u;
      double x;
   } cases[] = {
      {0.975, 1.959963984540053855604},
      {0.025, -1.95996398454005421178},
      {0.9, 1.281551565544600593487},
      {1e-5, -4.264890793922824610234},
      {1e-10, -6.3613409024040561991},
      {1 - 1e-10, 6.361340889697421864155}, // the double 1 - 1e-10 is 1e-10 - 8.3e-18 from 1
      {1e-20, -9.262340089798407579572},
      {1e-100, -21.27345356096532429418},
      {1e-300, -37.04709629936119923655},
      {2.2250738585072014e-308, -37.51937934714449982068}, // smallest normal double
      {5e-324, -38.46740561714434625078},                  // smallest subnormal
   };
   for (const auto &c : cases) {
      // A few roundings, 1e-15 relative at most (measured 7.6e-16 over many
      // u); a wrong coefficient would be off by orders of magnitude more.
      EXPECT_NEAR(GaussianQuantile(c.u), c.x, 1e-15 * std::fabs(c.x)) << "u " << c.u;
   }
}

TEST(GaussianQuantile, AgreesWithTheInverseErrorFunctionOverAMillionDraws)
{
   // The basic generator's u are multiples of 2^-31, for which 2 u - 1 is
   // exact: the two differ only by the errors of the two approximations.
   TRandom random(65539);
   double largestAbs = 0, largestRel = 0;
   for (int i = 0; i < 1000000; ++i) {
      const double u = random.Rndm();
      const double ours = GaussianQuantile(u);
      const double theirs = std::sqrt(2.) * TMath::ErfInverse(2 * u - 1);
      const double diff = std::fabs(ours - theirs);
      largestAbs = std::max(largestAbs, diff);
      if (theirs != 0) largestRel = std::max(largestRel, diff / std::fabs(theirs));
   }
   // Measured: 2.66e-15 absolute (u = 0.00217, x = -2.85) and 1.26e-15
   // relative (u = 0.0173, x = -2.11). Against 40-digit values, on every
   // 500th draw and on those differing by more than 6e-16, both lie within
   // 7.6e-16: a few roundings each, nothing systematic.
   EXPECT_LT(largestAbs, 5e-15);
   EXPECT_LT(largestRel, 3e-15);
}

TEST(GaussianQuantile, IsOddIncreasingAndContinuous)
{
   // u and 1 - u are both exact for these u, so the quantiles are exact negatives.
   double previous = -std::numeric_limits<double>::infinity();
   for (int k = 1; k < 1024; ++k) {
      const double u = k / 1024.;
      const double x = GaussianQuantile(u);
      EXPECT_EQ(x, -GaussianQuantile(1 - u)) << "u " << u;
      EXPECT_GT(x, previous) << "u " << u;
      previous = x;
   }
   // The rational forms meet where they hand over, at |u - 1/2| = 0.425 and
   // at -ln u = 25: no jump beyond rounding between the neighbouring doubles
   // of u (taken on the lower side, where they are dense enough for x to
   // move by less than a unit in its last place). Not monotone to the last
   // bit: there the quantile moves by less than its own rounding.
   for (double split : {0.075, std::exp(-25.)}) {
      const double below = GaussianQuantile(std::nextafter(split, 0.));
      const double above = GaussianQuantile(std::nextafter(split, 1.));
      EXPECT_NEAR(below, above, 4 * 2.2e-16 * std::fabs(above)) << "u " << split;
   }
   EXPECT_EQ(GaussianQuantile(0.5), 0.);
}

TEST(GaussianQuantile, EdgesAreThoseOfTheInverseErrorFunction)
{
   const double inf = std::numeric_limits<double>::infinity();
   EXPECT_EQ(GaussianQuantile(0.), -inf);
   EXPECT_EQ(GaussianQuantile(1.), inf);
   for (double u : {-0.1, 1.1, -inf, inf, std::numeric_limits<double>::quiet_NaN()})
      EXPECT_TRUE(std::isnan(GaussianQuantile(u))) << "u " << u;
}

} // namespace
