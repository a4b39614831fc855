// Input the propagator cannot use is refused, each class in one place:
// media and maximum energies at construction (std::invalid_argument, nothing
// built), tracks the geometry cannot follow in Propagate (false and one
// warning line, the state as after the other refusals), and seeds the basic
// generator would alias.
#include "KavraLogCapture.h"
#include "KavraMuonTester.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

using T = KavraMuonTester;

namespace {

constexpr int kO16 = 1000080160;
constexpr int kH1 = 1000010010;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// ------------------------------------------------------------ construction

TEST(RefusedMedia, NamingTheValueAndBuildingNothing)
{
   const struct {
      const char *what;
      std::map<int, double> composition;
      double density, emax;
      const char *named; // the message names the offending value
   } cases[] = {
      // The tables are built and checked up to 1e11 GeV; above, the pair
      // cross sections are not finite.
      {"maximum energy above the tables", {{kO16, 1}}, 1, 1e14, "1e+14"},
      {"maximum energy just above the tables", {{kO16, 1}}, 1, std::nextafter(1e11, 2e11), "maximum energy"},
      // A subnormal weight makes the radiation length infinite.
      {"subnormal weight", {{kO16, 1e-320}}, 1, 10, "subnormal"},
      {"subnormal weight next to a normal one", {{kH1, 0.1}, {kO16, 4e-310}}, 1, 10, "subnormal"},
      // Each weight is finite, their sum is not.
      {"weights summing to infinity", {{kH1, 1e308}, {kO16, 1e308}}, 1, 10, "sum"},
      // Finite weights whose tables are not: the ionization coefficient
      // overflows, or a free path.
      {"weight and density whose losses overflow", {{kO16, 1e308}}, 1e10, 10, "a(E) is not finite"},
      {"weight whose free paths overflow", {{kO16, 1e-300}}, 1, 10, "free path is not finite"},
      // More protons than nucleons.
      {"Z above A", {{1000080040, 1}}, 1, 10, "1000080040"},
      {"Z above A next to a nuclide", {{kH1, 0.5}, {1000260200, 0.5}}, 1, 10, "1000260200"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      std::string message = "(accepted)";
      const KavraLogCapture log;
      try {
         KavraMuon m(c.composition, c.density, c.emax);
      } catch (const std::invalid_argument &e) {
         message = e.what();
      }
      EXPECT_EQ(log.Text(), ""); // nothing was built
      EXPECT_NE(message.find(c.named), std::string::npos) << message;
   }
}

TEST(AcceptedMedia, WeightsAreMassFractionsUsedAsGiven)
{
   // Weights not summing to 1 are the caller's choice (the target nuclide is
   // drawn against their running sum); they build finite tables. The highest
   // maximum energy and the lightest nuclide are accepted too.
   const struct {
      const char *what;
      std::map<int, double> composition;
      double emax;
   } cases[] = {
      {"weights summing to 2", {{kH1, 0.2}, {kO16, 1.8}}, 10},
      {"weights summing to 1e-3", {{kO16, 1e-3}}, 10},
      {"Z equal to A", {{kH1, 1}}, 10},
      {"a zero weight", {{kH1, 0}, {kO16, 1}}, 10},
      {"the highest maximum energy", {{kO16, 1}}, 1e11},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      KavraMuon m(c.composition, 1.0, c.emax);
      EXPECT_TRUE(std::isfinite(m.GetX0()) && m.GetX0() > 0) << m.GetX0();
      KavraTrack muon;
      muon.energy = 5;
      EXPECT_TRUE(m.Propagate(muon, 0.1));
      EXPECT_TRUE(std::isfinite(m.GetKavraTrack().energy));
   }
}

// ---------------------------------------------------------- tracks

KavraMuon &Water()
{
   static KavraMuon water(WaterComposition(), 1.0, 1e3);
   return water;
}

KavraTrack Muon()
{
   KavraTrack t;
   t.label1 = 5;
   t.energy = 100;
   t.x = 1;
   t.time = 3;
   return t;
}

std::string Warnings(const std::string &output, int &lines)
{
   lines = 0;
   std::istringstream in(output);
   std::string line, last;
   while (std::getline(in, line))
      if (line.find("WARNING KavraMuon:") == 0) {
         ++lines;
         last = line;
      }
   return last;
}

TEST(RefusedTracks, PositionDirectionOrTimeTheGeometryCannotUse)
{
   const double s = 1 / std::sqrt(2.);
   const struct {
      const char *what;
      double x, y, z, ux, uy, uz, time;
   } cases[] = {
      {"x not a number", kNaN, 0, 0, 0, 0, 1, 0},
      {"y infinite", 0, kInf, 0, 0, 0, 1, 0},
      {"z minus infinity", 0, 0, -kInf, 0, 0, 1, 0},
      {"zero direction", 0, 0, 0, 0, 0, 0, 0},
      {"ux not a number", 0, 0, 0, kNaN, 0, 1, 0},
      {"uz infinite", 0, 0, 0, 0, 0, kInf, 0},
      {"direction of length 0.5", 0, 0, 0, 0, 0.5, 0, 0},
      {"direction of length 1 + 2e-6", 0, 0, 0, 0, 0, 1 + 2e-6, 0},
      {"direction of length 1 - 2e-6", 0, 0, 0, s, s * (1 - 4e-6), 0, 0},
      {"time not a number", 0, 0, 0, 0, 0, 1, kNaN},
      {"time infinite", 0, 0, 0, 0, 0, 1, kInf},
   };
   KavraMuon &m = Water();
   m.SetRecordLosses(true);
   ASSERT_TRUE(m.Propagate(Muon(), 100));
   const KavraTrack last = m.GetKavraTrack();
   for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      KavraTrack in = Muon();
      in.x = c.x;
      in.y = c.y;
      in.z = c.z;
      in.ux = c.ux;
      in.uy = c.uy;
      in.uz = c.uz;
      in.time = c.time;
      const unsigned int before = T::GeneratorState(m);
      const KavraLogCapture log;
      EXPECT_FALSE(m.Propagate(in, 100));
      int lines = 0;
      const std::string warning = Warnings(log.Text(), lines);
      EXPECT_EQ(lines, 1);
      EXPECT_NE(warning.find("muon not propagated..."), std::string::npos) << warning;
      // As after the other refusals: the last track stays, nothing was
      // covered or drawn, no interaction recorded.
      EXPECT_TRUE(SameTrack(m.GetKavraTrack(), last));
      EXPECT_EQ(m.GetRange(), 0);
      EXPECT_EQ(m.GetTotPath(), 0);
      EXPECT_EQ(T::GeneratorState(m), before);
      EXPECT_TRUE(m.GetStochasticLosses().empty());
   }
   m.SetRecordLosses(false);
}

TEST(AcceptedTracks, DirectionsWithinOneMillionthOfUnitLength)
{
   KavraMuon &m = Water();
   const double s = 1 / std::sqrt(3.);
   for (const double length : {1., 1 + 5e-7, 1 - 5e-7}) {
      KavraTrack in = Muon();
      in.ux = in.uy = in.uz = s * length;
      const KavraLogCapture log;
      EXPECT_TRUE(m.Propagate(in, 10)) << length;
      EXPECT_EQ(log.Text(), "") << length;
      EXPECT_GT(m.GetTotPath(), 9.99) << length;
   }
}

// ----------------------------------------------------------- seeds

TEST(Seeds, BasicGeneratorRefusesSeedsItWouldAlias)
{
   // The basic generator keeps 31 bits: s and s + 2^31 give one stream.
   const unsigned int kTwo31 = 1u << 31;
   KavraMuon m(WaterComposition(), 1.0, 1.0);
   const struct {
      KavraRandomEngine engine;
      unsigned int seed;
      bool refused;
   } cases[] = {
      {KavraRandomEngine::kBasic, kTwo31 - 1, false},       {KavraRandomEngine::kBasic, kTwo31, true},
      {KavraRandomEngine::kBasic, 4294967295u, true},       {KavraRandomEngine::kMersenne64, kTwo31, false},
      {KavraRandomEngine::kMersenne64, 4294967295u, false},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.seed);
      EXPECT_EQ(kavramuon::KavraSeedFits(c.seed, c.engine), !c.refused); // the rule every seed check reads
      m.SetRandomEngine(c.engine);
      m.SetSeed(12345);
      const double next = T::Uniform(m);
      m.SetSeed(12345);
      if (c.refused) {
         EXPECT_THROW(m.SetSeed(c.seed), std::invalid_argument);
         // Nothing changed: the seed and the stream run on as before.
         EXPECT_EQ(m.GetSeed(), 12345u);
         EXPECT_EQ(m.GetRandomEngine(), c.engine);
         EXPECT_EQ(T::Uniform(m), next);
      } else {
         EXPECT_NO_THROW(m.SetSeed(c.seed));
         EXPECT_EQ(m.GetSeed(), c.seed);
      }
   }
   // A 64-bit seed is judged whole, not by its low 32 bits.
   EXPECT_FALSE(kavramuon::KavraSeedFits(std::uint64_t(1) << 32, KavraRandomEngine::kBasic));
   EXPECT_TRUE(kavramuon::KavraSeedFits(~std::uint64_t(0), KavraRandomEngine::kMersenne64));

   // A large seed set under the 64-bit engine cannot be carried back to the
   // basic one: the switch is refused and leaves the 64-bit stream running.
   m.SetRandomEngine(KavraRandomEngine::kMersenne64);
   m.SetSeed(kTwo31 + 7);
   const double first = T::Uniform(m);
   m.SetSeed(kTwo31 + 7);
   EXPECT_THROW(m.SetRandomEngine(KavraRandomEngine::kBasic), std::invalid_argument);
   EXPECT_EQ(m.GetRandomEngine(), KavraRandomEngine::kMersenne64);
   EXPECT_EQ(m.GetSeed(), kTwo31 + 7);
   EXPECT_EQ(T::Uniform(m), first);
}

} // namespace
