// Integrals that miss their tolerance are counted in the status their
// caller hands in, and a propagator reports how many of its table integrals
// did: none for the preset media over the default range.
#include "KavraLogCapture.h"
#include "KavraMedia.h"
#include "KavraMuon.h"
#include "KavraRadiative.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace kavramuon;

namespace {

class PowerLaw : public ROOT::Math::IGenFunction {
public:
   explicit PowerLaw(double n) : fN(n) {}
   ROOT::Math::IGenFunction *Clone() const override { return new PowerLaw(fN); }

private:
   double DoEval(double v) const override { return std::pow(v, fN); }
   double fN;
};

TEST(IntegralStatus, CountsEachIntegralThatMissesItsTolerance)
{
   const struct {
      const char *what;
      double n, lo, hi;
      unsigned long long failures;
   } cases[] = {
      {"v^2 on [0, 1]", 2, 0, 1, 0},
      {"1/v on [1e-3, 1]", -1, 1e-3, 1, 0},
      {"1/sqrt(v) from 0", -0.5, 0, 1, 0},
      {"1/v from 0, divergent", -1, 0, 1, 1},
      {"1/v^2 from 0, divergent", -2, 0, 0.5, 1},
      {"empty range", -1, 0.5, 0.1, 0},
   };
   KavraIntegralStatus all;
   unsigned long long expected = 0;
   for (const auto &c : cases) {
      KavraIntegralStatus status;
      RadiativeIntegral(PowerLaw(c.n), c.lo, c.hi, RadiativeVariable::kLog, 0, &status);
      EXPECT_EQ(status.failed, c.failures) << c.what;
      RadiativeIntegral(PowerLaw(c.n), c.lo, c.hi, RadiativeVariable::kLog, 0, &all);
      expected += c.failures;
   }
   EXPECT_EQ(all.failed, expected) << "a status adds up the integrals it is handed to";
}

TEST(IntegralStatus, EachCallerCountsItsOwnOnAnyThread)
{
   std::vector<KavraIntegralStatus> counted(3);
   std::vector<std::thread> threads;
   for (std::size_t t = 0; t < counted.size(); ++t)
      threads.emplace_back([&counted, t] {
         for (std::size_t i = 0; i <= t; ++i)
            RadiativeIntegral(PowerLaw(-1), 0, 1, RadiativeVariable::kLog, 0, &counted[t]);
      });
   for (std::thread &t : threads) t.join();
   for (std::size_t t = 0; t < counted.size(); ++t) EXPECT_EQ(counted[t].failed, t + 1);
}

// A cross section c / v from v = 0: its integral diverges (and misses its
// tolerance), its energy moment c v / v is flat (and converges).
struct InverseVFromZero {
   double Eval(double v) const { return 1e-26 / v; }
};
struct InverseVFromZeroProcess {
   double VLo(double) const { return 0; }
   double Integral(double, double, double, double lo, double hi, int power, KavraIntegralStatus *status) const
   {
      return RadiativeKernelIntegral(InverseVFromZero(), lo, hi, power, RadiativeVariable::kLinear, 0, status);
   }
};

TEST(IntegralStatus, TheFrameCountsEveryIntegralOfAnOperationOverAComposition)
{
   const std::map<int, double> water = {{1000010010, 0.111894}, {1000080160, 0.888106}};
   KavraIntegralStatus status;
   const KavraRadiative<InverseVFromZeroProcess> frame(InverseVFromZeroProcess(), &status);
   frame.SigmaTot(10, water);
   EXPECT_EQ(status.failed, 2u) << "one divergent integral per element";
   frame.BCoeff(10, water, 0, 0.5);
   EXPECT_EQ(status.failed, 2u) << "the energy moment converges";
   frame.Lambda(10, 8, 16, 0, 0.5);
   EXPECT_EQ(status.failed, 3u);
   // Without a status the same operations give the same values.
   const KavraRadiative<InverseVFromZeroProcess> quiet{InverseVFromZeroProcess()};
   EXPECT_EQ(quiet.SigmaTot(10, water), frame.SigmaTot(10, water));
}

TEST(TableIntegrals, AllConvergeForThePresetsOverTheDefaultRange)
{
   for (const std::string &name : MediumPresetNames()) {
      const KavraMedium medium = MediumPreset(name);
      const KavraLogCapture log;
      const KavraMuon muon(medium.composition, medium.density);
      const std::string output = log.Text();
      EXPECT_EQ(muon.GetFailedIntegrals(), 0u) << name;
      EXPECT_EQ(output, "Initialization of KavraMuon... done.\n") << name;
      EXPECT_EQ(muon.Replicate()->GetFailedIntegrals(), muon.GetFailedIntegrals()) << name;
   }
}

} // namespace
