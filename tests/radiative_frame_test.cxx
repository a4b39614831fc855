// The machinery shared by the radiative calculators: the upper limit of v,
// the converged integral and the composition loops (checked with recording
// stand-ins for the one-element operations), then the relations every
// calculator built on it must keep.
#include "KavraBrem.h"
#include "KavraMedia.h"
#include "KavraNucl.h"
#include "KavraRadiative.h"
#include "KavraUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

using namespace kavramuon;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr int kH1 = 1000010010, kO16 = 1000080160, kPb208 = 1000822080;
const std::map<int, double> kWater = MediumPreset("water").composition;

// A function with a known integral.
class PowerLaw : public ROOT::Math::IGenFunction {
public:
   explicit PowerLaw(double n) : fN(n) {}
   ROOT::Math::IGenFunction *Clone() const override { return new PowerLaw(fN); }

private:
   double DoEval(double v) const override { return std::pow(v, fN); }
   double fN;
};

// ---------------------------------------------------------------- limits

TEST(RadiativeVMax, ClosedFormAndZeroCrossing)
{
   const double sqrte = std::sqrt(2.7182818);
   // 1 - (3/4) sqrt(e) (m_mu / E) Z^(1/3): Z = 8 has Z^(1/3) = 2.
   EXPECT_NEAR(RadiativeVMax(1, 8), 1 - 1.5 * sqrte * 0.105658357, 1e-14);
   EXPECT_NEAR(RadiativeVMax(1, 8), 0.7387, 1e-4);
   EXPECT_NEAR(RadiativeVMax(1, 1), 1 - 0.75 * sqrte * 0.105658357, 1e-14);
   EXPECT_NEAR(RadiativeVMax(1e11, 82), 1 - 0.75 * sqrte * 0.105658357e-11 * std::cbrt(82.), 1e-15);
   for (double Z : {1., 8., 82.}) {
      const double E0 = 0.75 * sqrte * 0.105658357 * std::cbrt(Z);
      EXPECT_NEAR(RadiativeVMax(E0, Z), 0, 1e-15) << "Z " << Z;
      EXPECT_LT(RadiativeVMax(0.9 * E0, Z), 0) << "Z " << Z;
      EXPECT_LT(RadiativeVMax(10, Z + 1), RadiativeVMax(10, Z)) << "falls with Z";
   }
}

// ---------------------------------------------------------------- integral

TEST(RadiativeIntegral, ConvergesToClosedFormsWithEveryRule)
{
   struct Case {
      double n, lo, hi, exact;
   };
   const Case cases[] = {
      {-1, 1e-3, 1, std::log(1e3)},                          // the 1/v shape of the cross sections
      {-1, 0.003, 0.00336, std::log(0.00336 / 0.003)},       // one narrow sampling interval
      {2, 0, 1, 1. / 3.},                                    // from 0, in v
      {-0.5, 0, 0.25, 1.},                                   // integrable singularity at 0
      {-1, 1e-12, 1 - 1e-12, std::log((1 - 1e-12) / 1e-12)}, // wide range in ln v
   };
   for (const Case &c : cases)
      for (int rule = 0; rule <= 6; ++rule)
         for (RadiativeVariable variable : {RadiativeVariable::kLog, RadiativeVariable::kLinear}) {
            const double value = RadiativeIntegral(PowerLaw(c.n), c.lo, c.hi, variable, rule);
            EXPECT_NEAR(value / c.exact, 1, 1e-4) << "n " << c.n << " [" << c.lo << ", " << c.hi << "] rule " << rule
                                                  << (variable == RadiativeVariable::kLog ? " ln v" : " v");
         }
}

TEST(RadiativeIntegral, EmptyOrCrossedRangeIsZero)
{
   const PowerLaw f(-1);
   EXPECT_EQ(RadiativeIntegral(f, 0.5, 0.5), 0);
   EXPECT_EQ(RadiativeIntegral(f, 0.5, 0.1), 0) << "never integrates backwards";
   EXPECT_EQ(RadiativeIntegral(f, 0.5, -1), 0);
   EXPECT_EQ(RadiativeIntegral(f, kNaN, 1), 0);
   EXPECT_EQ(RadiativeIntegral(f, 0.1, kNaN), 0);
}

TEST(RadiativeIntegral, DivergentFromZeroIsFiniteEstimate)
{
   // 1/v and ln^2(v)/v from 0 have no value; the estimate must stay finite
   // and exceed the integral over any range above 0 that it covers.
   const PowerLaw f(-1);
   const double value = RadiativeIntegral(f, 0, 1);
   EXPECT_TRUE(std::isfinite(value));
   EXPECT_GT(value, std::log(1e20));
}

TEST(RadiativeIntegral, CountsEvaluations)
{
   const unsigned long long before = RadiativeEvaluations();
   RadiativeIntegral(PowerLaw(-1), 1e-3, 1, RadiativeVariable::kLog, 1);
   const unsigned long long used = RadiativeEvaluations() - before;
   EXPECT_GE(used, 15u);
   EXPECT_EQ(used % 15, 0u) << "whole 15-point rule applications";
   RadiativeIntegral(PowerLaw(-1), 0.5, 0.1);
   EXPECT_EQ(RadiativeEvaluations() - before, used) << "an empty range evaluates nothing";
}

// ---------------------------------------------------------------- composition loops

struct Call {
   double Z, A, lo, hi;
};

// A one-element stand-in that records its arguments and returns Z * 1000 + A.
struct Recorder {
   std::vector<Call> calls;
   double operator()(double Z, double A, double lo, double hi)
   {
      calls.push_back({Z, A, lo, hi});
      return Z * 1000 + A;
   }
};

TEST(RadiativeComposition, FormsWithoutLimitsUseEachEntrysOwnRange)
{
   const double E = 1;
   const std::map<int, double> medium = {{kPb208, 0.25}, {kH1, 0.5}, {kO16, 2}};
   Recorder one;
   const double sum = RadiativeSum(E, medium, 0.002, one);
   ASSERT_EQ(one.calls.size(), 3u);
   const double Zs[] = {1, 8, 82}, As[] = {1, 16, 208};
   for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(one.calls[i].Z, Zs[i]) << "ascending nuclide code";
      EXPECT_EQ(one.calls[i].A, As[i]);
      EXPECT_EQ(one.calls[i].lo, 0.002);
      EXPECT_EQ(one.calls[i].hi, RadiativeVMax(E, Zs[i]));
   }
   EXPECT_DOUBLE_EQ(sum, 0.5 * 1001 + 2 * 8016 + 0.25 * 82208);

   Recorder sigma;
   const double lambda = RadiativeLambda(E, medium, 0.002, sigma);
   EXPECT_DOUBLE_EQ(lambda, 1 / (kNA * (0.5 * 1001 / 1 + 2 * 8016 / 16. + 0.25 * 82208 / 208.)));
}

TEST(RadiativeComposition, FormsWithLimitsClampOnceAndCarryTheNarrowing)
{
   const double E = 1;
   const std::map<int, double> medium = {{kH1, 1}, {kO16, 1}, {kPb208, 1}};
   struct Case {
      double vmin, vmax;
   };
   // vmin below the process limit, inside, above some upper limits; vmax
   // above every upper limit, between them, below all of them.
   const Case cases[] = {{-1, 2}, {0.1, 0.8}, {0.5, 1}, {0.001, 0.3}, {0.9, 0.95}};
   for (const Case &c : cases) {
      Recorder one;
      RadiativeSum(E, medium, 0.002, c.vmin, c.vmax, one);
      ASSERT_EQ(one.calls.size(), 3u);
      for (const Call &call : one.calls) {
         EXPECT_EQ(call.lo, std::max(c.vmin, 0.002)) << "vmin " << c.vmin;
         // For ascending Z the carried narrowing equals clamping each entry.
         EXPECT_EQ(call.hi, std::min(c.vmax, RadiativeVMax(E, call.Z))) << "vmax " << c.vmax << " Z " << call.Z;
      }
   }

   // The narrowing is carried along the key order even where a later entry
   // would allow more: a hydrogen code with the strangeness digit set
   // (1010010010) sorts after lead and inherits lead's limit.
   const std::map<int, double> unusual = {{kPb208, 1}, {1010010010, 1}};
   Recorder carried;
   RadiativeSum(E, unusual, 0, 0, 1, carried);
   ASSERT_EQ(carried.calls.size(), 2u);
   EXPECT_EQ(carried.calls[1].Z, 1);
   EXPECT_EQ(carried.calls[1].hi, RadiativeVMax(E, 82));
}

TEST(RadiativeComposition, EmptyCompositionAndEmptyRanges)
{
   Recorder one;
   EXPECT_EQ(RadiativeSum(10, {}, 0, one), 0);
   EXPECT_EQ(RadiativeSum(10, {}, 0, 0.1, 1, one), 0);
   EXPECT_EQ(RadiativeLambda(10, {}, 0, one), kInf);
   EXPECT_EQ(RadiativeLambda(10, {}, 0, 0.1, 1, one), kInf);
   EXPECT_TRUE(one.calls.empty());
   // A code without mass-number digits (A = 0) whose range is empty adds nothing, not 0/0.
   const auto zero = [](double, double, double, double) { return 0.; };
   EXPECT_EQ(RadiativeLambda(10, {{1000080000, 1}}, 0, 0.1, 1, zero), kInf);
}

// ---------------------------------------------------------------- the operations over a process

// A process with the closed-form cross section c / v above v_lo = 0.01:
// its formula, its lower limit and its integration variables are all that
// KavraRadiative needs for the named operations.
constexpr double kC = 1e-26; // cm2
struct InverseV {
   double Eval(double v) const { return kC / v; }
};
struct InverseVProcess {
   double VLo(double) const { return 0.01; }
   double Integral(double, double, double, double lo, double hi, int power, KavraIntegralStatus *status) const
   {
      return RadiativeKernelIntegral(InverseV(), lo, hi, power, RadiativeVariable::kLog, kGaussKronrod15, status);
   }
};

TEST(KavraRadiative, ANewProcessGetsEveryOperationFromItsFormulaAndLimits)
{
   const KavraRadiative<InverseVProcess> calc{InverseVProcess()};
   const double E = 10, Z = 8, A = 16;
   const double vhi = RadiativeVMax(E, Z);
   // sigma = c ln(hi / lo) and the v moment c (hi - lo) over the clamped range.
   EXPECT_NEAR(calc.SigmaTot(E, Z, A) / (kC * std::log(vhi / 0.01)), 1, 1e-10);
   EXPECT_NEAR(calc.SigmaTot(E, Z, A, 0.1, 0.5) / (kC * std::log(5.)), 1, 1e-10);
   EXPECT_EQ(calc.SigmaTot(E, Z, A, -1, 2), calc.SigmaTot(E, Z, A)) << "limits clamped to [v_lo, v_hi]";
   EXPECT_NEAR(calc.BCoeff(E, Z, A, 0, 0.5) / (kNA / A * kC * (0.5 - 0.01)), 1, 1e-10);
   EXPECT_EQ(calc.dE_dx(E, Z, A), E * calc.BCoeff(E, Z, A));
   EXPECT_NEAR(calc.Lambda(E, Z, A, 0.1, 0.5) * (kNA / A * kC * std::log(5.)), 1, 1e-10);
   // Nothing between the limits: no loss and no interaction.
   EXPECT_EQ(calc.BCoeff(E, Z, A, 0.001, 0.005), 0);
   EXPECT_EQ(calc.Lambda(E, Z, A, 0.001, 0.005), kInf);
   // Water: weight-fraction sums, each element up to its own upper limit.
   const double wH = kWater.at(1000010010), wO = kWater.at(1000080160), vH = RadiativeVMax(E, 1),
                vO = RadiativeVMax(E, 8);
   EXPECT_NEAR(calc.BCoeff(E, kWater) / (kNA * kC * (wH * (vH - 0.01) + wO / 16 * (vO - 0.01))), 1, 1e-10);
   EXPECT_NEAR(calc.Lambda(E, kWater, 0.1, 1) * kNA * kC * (wH * std::log(vH / 0.1) + wO / 16 * std::log(vO / 0.1)), 1,
               1e-10);
   EXPECT_EQ(calc.Lambda(E, {}), kInf);
}

// ---------------------------------------------------------------- calculator relations

// The relations hold for every calculator on the frame; the pair
// calculator, whose SigmaTot takes no A, has its own tests.
template <class T>
T MakeCalculator();
template <>
KavraBrem MakeCalculator<KavraBrem>()
{
   return KavraBrem(2);
}
template <>
KavraNucl MakeCalculator<KavraNucl>()
{
   return KavraNucl();
}
// Bremsstrahlung with the atomic electrons' own term, as a type of its own.
struct KavraBremKkp : KavraBrem {
   KavraBremKkp() : KavraBrem(KavraBremModel::kKelnerKokoulinPetrukhin) {}
};
template <>
KavraBremKkp MakeCalculator<KavraBremKkp>()
{
   return KavraBremKkp();
}

template <class T>
class CalculatorRelations : public ::testing::Test {
protected:
   T calc = MakeCalculator<T>();
};
using Calculators = ::testing::Types<KavraBrem, KavraNucl, KavraBremKkp>;
TYPED_TEST_SUITE(CalculatorRelations, Calculators);

const double kEnergies[] = {1, 1e3, 1e11};

TYPED_TEST(CalculatorRelations, OneEntryCompositionEqualsTheElement)
{
   auto &c = this->calc;
   for (double E : kEnergies) {
      const std::map<int, double> oxygen = {{kO16, 1}};
      EXPECT_EQ(c.BCoeff(E, oxygen), c.BCoeff(E, 8, 16)) << E;
      EXPECT_EQ(c.BCoeff(E, oxygen, 0, 0.003), c.BCoeff(E, 8, 16, 0, 0.003)) << E;
      EXPECT_EQ(c.SigmaTot(E, oxygen, 0.003, 1), c.SigmaTot(E, 8, 16, 0.003, 1)) << E;
      EXPECT_DOUBLE_EQ(c.Lambda(E, oxygen, 0.003, 1), c.Lambda(E, 8, 16, 0.003, 1)) << E;
   }
}

TYPED_TEST(CalculatorRelations, DoublingWeightsDoublesSumsAndHalvesLambda)
{
   auto &c = this->calc;
   std::map<int, double> doubled = kWater;
   for (auto &entry : doubled) entry.second *= 2;
   for (double E : kEnergies) {
      EXPECT_DOUBLE_EQ(c.BCoeff(E, doubled), 2 * c.BCoeff(E, kWater)) << E;
      EXPECT_DOUBLE_EQ(c.BCoeff(E, doubled, 0, 0.003), 2 * c.BCoeff(E, kWater, 0, 0.003)) << E;
      EXPECT_DOUBLE_EQ(c.dE_dx(E, doubled, 0, 0.003), 2 * c.dE_dx(E, kWater, 0, 0.003)) << E;
      EXPECT_DOUBLE_EQ(c.SigmaTot(E, doubled, 0.01, 0.5), 2 * c.SigmaTot(E, kWater, 0.01, 0.5)) << E;
      EXPECT_DOUBLE_EQ(c.Lambda(E, doubled, 0.003, 1), 0.5 * c.Lambda(E, kWater, 0.003, 1)) << E;
   }
}

TYPED_TEST(CalculatorRelations, EnergyLossIsEnergyTimesBCoeffToTheLastBit)
{
   auto &c = this->calc;
   for (double E : kEnergies) {
      EXPECT_EQ(c.dE_dx(E, 8, 16), E * c.BCoeff(E, 8, 16)) << E;
      EXPECT_EQ(c.dE_dx(E, 8, 16, 0.01, 0.2), E * c.BCoeff(E, 8, 16, 0.01, 0.2)) << E;
      EXPECT_EQ(c.dE_dx(E, kWater), E * c.BCoeff(E, kWater)) << E;
      EXPECT_EQ(c.dE_dx(E, kWater, 0, 0.003), E * c.BCoeff(E, kWater, 0, 0.003)) << E;
   }
}

TYPED_TEST(CalculatorRelations, LambdaIsTheInverseOfTheMacroscopicCrossSection)
{
   auto &c = this->calc;
   const double ranges[][2] = {{0.003, 1}, {0.1, 0.2}, {1e-4, 0.5}};
   for (double E : kEnergies)
      for (const auto &r : ranges) {
         const double product = c.Lambda(E, 82, 208, r[0], r[1]) * (kNA / 208) * c.SigmaTot(E, 82, 208, r[0], r[1]);
         EXPECT_NEAR(product, 1, 1e-15) << E << " [" << r[0] << ", " << r[1] << "]";
      }
}

TYPED_TEST(CalculatorRelations, LimitsAreClampedToTheKinematicRange)
{
   auto &c = this->calc;
   for (double E : kEnergies) {
      const double vhi = RadiativeVMax(E, 8);
      EXPECT_EQ(c.BCoeff(E, 8, 16), c.BCoeff(E, 8, 16, -1, 2)) << E;
      EXPECT_EQ(c.BCoeff(E, 8, 16, -1, 0.003), c.BCoeff(E, 8, 16, 0, 0.003)) << E;
      EXPECT_EQ(c.SigmaTot(E, 8, 16, 0.003, 2), c.SigmaTot(E, 8, 16, 0.003, vhi)) << E;
      EXPECT_EQ(c.Lambda(E, 8, 16, 0.003, 2), c.Lambda(E, 8, 16, 0.003, vhi)) << E;
      EXPECT_GT(c.SigmaTot(E, 8, 16, 0.003, 1), 0) << E;
   }
}

TYPED_TEST(CalculatorRelations, NothingIsIntegratedOutsideTheKinematicRange)
{
   auto &c = this->calc;
   const double E = 1; // v_hi(1 GeV) is 0.87 for H, 0.74 for O
   // vmin above the upper limit: the range is empty, not run backwards.
   EXPECT_EQ(c.SigmaTot(E, 8, 16, 0.8, 1), 0);
   EXPECT_EQ(c.BCoeff(E, 8, 16, 0.8, 1), 0);
   EXPECT_EQ(c.Lambda(E, 8, 16, 0.8, 1), kInf);
   EXPECT_EQ(c.SigmaTot(E, 8, 16, 0.3, 0.3), 0);
   EXPECT_EQ(c.Lambda(E, 8, 16, 0.3, 0.3), kInf);
   // Only hydrogen is left in water between the two limits.
   EXPECT_EQ(c.SigmaTot(E, kWater, 0.8, 1), kWater.at(kH1) * c.SigmaTot(E, 1, 1, 0.8, 1));
   EXPECT_EQ(c.Lambda(E, kWater, 0.9, 1), kInf);
   // Below the energy where v_hi reaches 0 nothing is kinematically allowed.
   EXPECT_EQ(c.BCoeff(0.2, 8, 16), 0);
   EXPECT_EQ(c.SigmaTot(0.125, kWater, 0.003, 1), 0); // v_hi(E, 1) reaches 0 at 0.1307 GeV
   // The sampling curve of the propagator, SigmaTot(E, medium, v, 1), falls with v.
   double previous = kInf;
   for (double v = 0.003; v < 1; v *= 1.5) {
      const double s = c.SigmaTot(E, kWater, v, 1);
      EXPECT_LE(s, previous) << v;
      EXPECT_GE(s, 0) << v;
      previous = s;
   }
}

TYPED_TEST(CalculatorRelations, EmptyCompositionGivesZeroAndInfinity)
{
   auto &c = this->calc;
   EXPECT_EQ(c.BCoeff(100, {}), 0);
   EXPECT_EQ(c.dE_dx(100, {}, 0, 0.003), 0);
   EXPECT_EQ(c.SigmaTot(100, {}, 0.003, 1), 0);
   EXPECT_EQ(c.Lambda(100, {}), kInf);
   EXPECT_EQ(c.Lambda(100, {}, 0.003, 1), kInf);
}

TYPED_TEST(CalculatorRelations, DivergentFormsFromZeroStayFinite)
{
   // From v = 0 the cross section grows like 1/v or faster: there is no
   // integral, and the estimate must be finite, positive and above the
   // converged value over any part of the range.
   auto &c = this->calc;
   for (double E : kEnergies) {
      const double sigma = c.SigmaTot(E, 8, 16);
      EXPECT_TRUE(std::isfinite(sigma)) << E;
      EXPECT_GT(sigma, c.SigmaTot(E, 8, 16, 1e-6, 1)) << E;
      const double lambda = c.Lambda(E, kWater);
      EXPECT_TRUE(std::isfinite(lambda) && lambda > 0) << E;
   }
}

} // namespace
