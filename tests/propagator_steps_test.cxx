// One step at a time: the continuous step (closed form against a numerical
// solution of the loss equation, stopping, pull-back, time), the stochastic
// interaction (process, target and v draws) and the deflections (scattering
// widths, interaction angles, frame rotations).
#include "KavraMuonTester.h"

#include "KavraBrem.h"
#include "KavraNucl.h"
#include "KavraPair.h"
#include "TH2D.h"
#include "TMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using kavramuon::kMuonMass;
using T = KavraMuonTester;

namespace {

KavraMuon &Water() { return WaterTo10TeV(); }

// Puts a member back when the test ends, also on failure.
template <class V>
struct Restore {
   V &ref;
   V saved;
   explicit Restore(V &r) : ref(r), saved(r) {}
   ~Restore() { ref = saved; }
};

// Energy after a path x for dE/dx = -(a + b E), by fourth-order Runge-Kutta.
double SolveLoss(double E0, double a, double b, double x)
{
   const int n = 2000;
   const double h = x / n;
   double E = E0;
   auto f = [&](double e) { return -(a + b * e); };
   for (int i = 0; i < n; ++i) {
      const double k1 = f(E), k2 = f(E + h / 2 * k1), k3 = f(E + h / 2 * k2), k4 = f(E + h * k3);
      E += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
   }
   return E;
}

// Path over which the energy falls from E0 to the muon mass: the integral of
// dE / (a + b E), by Simpson's rule.
double PathToRest(double E0, double a, double b)
{
   const int n = 2000;
   const double h = (E0 - kMuonMass) / n;
   double sum = 0;
   for (int i = 0; i <= n; ++i) {
      const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
      sum += w / (a + b * (kMuonMass + i * h));
   }
   return sum * h / 3;
}

struct Coefficients {
   double a, b;
};
Coefficients At(KavraMuon &m, double E)
{
   return {m.GetGraphA()->Eval(E), E > m.GetEmin() ? m.GetGraphB()->Eval(E) : 0.};
}

// ---------------------------------------------------------------- continuous

TEST(ContinuousStep, EnergyAfterAStepSolvesTheLossEquation)
{
   KavraMuon &m = Water();
   Restore<double> step(T::Step(m));
   const struct {
      double E0, x;
   } cases[] = {{0.3, 0.5}, {1.0, 1.0}, {1.5, 2.0}, {100, 50}, {1e4, 300}, {1e4, 3000}};
   for (const auto &c : cases) {
      const Coefficients k = At(m, c.E0);
      T::Step(m) = c.x;
      const double E = m.ContinuousEnergyLosses(c.E0);
      EXPECT_EQ(T::Step(m), c.x) << "E0 " << c.E0; // not a stopping step
      if (c.E0 <= 1) {
         EXPECT_EQ(E, c.E0 - c.x * k.a) << "E0 " << c.E0; // only a at or below 1 GeV
      } else {
         EXPECT_NEAR(E, SolveLoss(c.E0, k.a, k.b, c.x), 1e-9 * c.E0) << "E0 " << c.E0;
      }
   }
}

TEST(ContinuousStep, ShortStepLosesAPlusBEPerMetre)
{
   KavraMuon &m = Water();
   Restore<double> step(T::Step(m));
   for (const double E0 : {2., 300., 9000.}) {
      const Coefficients k = At(m, E0);
      const double x = 1e-3;
      T::Step(m) = x;
      const double linear = E0 - (k.a + k.b * E0) * x;
      // The first neglected term is (a + b E0) b x^2 / 2. The closed form
      // (exp(-b x) (b E0 + a) - a) / b subtracts a from a number of size
      // b E0 + a and divides by b: each rounding there (the product, the sum,
      // the exponential, the subtraction) costs up to half a unit in the last
      // place of E0 + a / b, about 8e4 GeV at 2 GeV in water.
      const double rounding = 4 * std::numeric_limits<double>::epsilon() * (E0 + k.a / k.b);
      EXPECT_NEAR(m.ContinuousEnergyLosses(E0), linear, (k.a + k.b * E0) * k.b * x * x + rounding) << E0;
   }
}

TEST(ContinuousStep, StepReachingThePathToStopEndsExactlyAtRest)
{
   KavraMuon &m = Water();
   Restore<double> step(T::Step(m));
   for (const double E0 : {0.2, 0.9, 1.0, 30., 5000.}) {
      const Coefficients k = At(m, E0);
      const double R = m.PathOnlyContinuous(E0);
      if (E0 <= 1)
         EXPECT_EQ(R, (E0 - kMuonMass) / k.a) << E0;
      else
         EXPECT_NEAR(R, PathToRest(E0, k.a, k.b), 1e-8 * R) << E0;
      for (const double factor : {1., 3.}) {
         T::Step(m) = factor * R;
         EXPECT_EQ(m.ContinuousEnergyLosses(E0), kMuonMass) << E0;
         EXPECT_EQ(T::Step(m), R) << E0; // the step ends where the muon stops
      }
      T::Step(m) = R * (1 - 1e-9);
      EXPECT_GT(m.ContinuousEnergyLosses(E0), kMuonMass) << E0;
   }
}

KavraTrack Labelled(double energy)
{
   KavraTrack t;
   t.label1 = 17;
   t.label2 = -4;
   t.aux = 2.5;
   t.time = 7;
   t.x = 1;
   t.y = -2;
   t.z = 3;
   t.energy = energy;
   return t;
}

TEST(ContinuousStep, CarriesLabelsAndAdvancesTimeByPathOverVelocity)
{
   KavraMuon &m = Water();
   Restore<double> step(T::Step(m)), left(T::DistanceLeft(m)), path(T::TotPath(m));
   const KavraTrack in = Labelled(10);
   T::Step(m) = 1;
   T::DistanceLeft(m) = 100;
   T::TotPath(m) = 4;
   const KavraTrack out = m.ContinuousLosses(in);
   EXPECT_EQ(out.label1, in.label1);
   EXPECT_EQ(out.label2, in.label2);
   EXPECT_EQ(out.aux, in.aux);
   EXPECT_EQ(T::TotPath(m), 5);
   EXPECT_LT(out.energy, in.energy);
   EXPECT_NEAR(in.energy - out.energy, At(m, 10).a + At(m, 10).b * 10, 1e-3);
   EXPECT_NEAR(Norm(out.ux, out.uy, out.uz), 1, 1e-12);
   EXPECT_NEAR(Norm(out.x - in.x, out.y - in.y, out.z - in.z), 1, 1e-9);
   // Lorentz factor of the mean energy of the step.
   const double gamma = (in.energy + out.energy) / 2 / kMuonMass;
   const double beta = std::sqrt(1 - 1 / (gamma * gamma));
   const double flight = out.time - in.time;
   EXPECT_NEAR(flight, 1 / (beta * 0.299792458), 1e-9);
   EXPECT_GT(flight, 1 / 0.299792458);
   EXPECT_LT(flight, 1.0001 / 0.299792458);
}

TEST(ContinuousStep, OvershootIsPulledBackAlongTheNewDirection)
{
   KavraMuon &m = Water();
   Restore<double> step(T::Step(m)), left(T::DistanceLeft(m)), path(T::TotPath(m));
   const KavraTrack in = Labelled(100);
   T::Step(m) = 10;
   T::DistanceLeft(m) = 4;
   T::TotPath(m) = 0;
   const KavraTrack out = m.ContinuousLosses(in);
   const double shortened = T::Step(m);
   // Pulled back by the excess depth: the step now ends about the distance
   // left along the first direction (exactly, up to the small turn).
   EXPECT_NEAR(shortened, 4, 1e-3);
   EXPECT_NEAR((out.z - in.z), 4, 1e-3);
   EXPECT_NEAR(Norm(out.x - in.x, out.y - in.y, out.z - in.z), shortened, 1e-3);
   EXPECT_EQ(T::TotPath(m), shortened);
   // The energy is that of the shortened step.
   T::Step(m) = shortened;
   EXPECT_EQ(out.energy, m.ContinuousEnergyLosses(in.energy));
   EXPECT_EQ(T::Step(m), shortened);
}

// ------------------------------------------------------------ scattering

TEST(MultipleScattering, StepOfNoLengthScattersNothing)
{
   KavraMuon &m = Water();
   Restore<double> step(T::Step(m));
   T::Step(m) = 0;
   const KavraTrack in = Labelled(50);
   const unsigned int before = T::GeneratorState(m);
   EXPECT_TRUE(SameTrack(m.MultipleScattering(in), in));
   EXPECT_EQ(T::GeneratorState(m), before);
}

TEST(MultipleScattering, WidthsFollowTheHighlandFormula)
{
   KavraMuon &m = Water();
   Restore<double> step(T::Step(m));
   const double E = 10, x = 1;
   T::Step(m) = x;
   const double p = std::sqrt(E * E - kMuonMass * kMuonMass), beta = p / E, r = x / m.GetX0();
   const double theta0 = 0.0136 / (beta * p) * std::sqrt(r) * (1 + 0.088 * std::log10(r));

   KavraTrack in;
   in.energy = E; // along +z from the origin: the scattering frame is the lab frame
   const int n = 40000;
   double sum[2][3] = {}; // per plane: angle^2, offset^2, angle * offset
   for (int i = 0; i < n; ++i) {
      const KavraTrack out = m.MultipleScattering(in);
      ASSERT_NEAR(Norm(out.ux, out.uy, out.uz), 1, 1e-12);
      const double angle[2] = {out.ux, out.uy}, offset[2] = {out.x, out.y};
      for (int k = 0; k < 2; ++k) {
         sum[k][0] += angle[k] * angle[k];
         sum[k][1] += offset[k] * offset[k];
         sum[k][2] += angle[k] * offset[k];
      }
   }
   for (int k = 0; k < 2; ++k) {
      const double rmsAngle = std::sqrt(sum[k][0] / n), rmsOffset = std::sqrt(sum[k][1] / n);
      EXPECT_NEAR(rmsAngle, theta0, 0.015 * theta0) << "plane " << k;
      // Offset theta0 x (z1/sqrt 12 + z2/2): rms theta0 x / sqrt 3, correlation sqrt 3 / 2.
      EXPECT_NEAR(rmsOffset, theta0 * x / std::sqrt(3.), 0.015 * theta0 * x / std::sqrt(3.)) << "plane " << k;
      EXPECT_NEAR(sum[k][2] / n / (rmsAngle * rmsOffset), std::sqrt(3.) / 2, 0.01) << "plane " << k;
   }
}

TEST(MultipleScattering, KeepsAUnitDirectionCloseToTheOldOneOnEveryAxis)
{
   KavraMuon &m = Water();
   Restore<double> step(T::Step(m));
   T::Step(m) = 1;
   const double g = 1 / std::sqrt(14.);
   const double above = std::nextafter(1., 2.); // rounding can leave |uz| just above 1
   const double directions[][3] = {{1, 0, 0},  {-1, 0, 0},    {0, 1, 0},      {0, -1, 0},       {0, 0, 1},
                                   {0, 0, -1}, {0, 0, above}, {0, 0, -above}, {g, 2 * g, 3 * g}};
   for (const auto &d : directions) {
      KavraTrack in;
      in.energy = 100;
      in.ux = d[0];
      in.uy = d[1];
      in.uz = d[2];
      for (int i = 0; i < 100; ++i) {
         const KavraTrack out = m.MultipleScattering(in);
         ASSERT_NEAR(Norm(out.ux, out.uy, out.uz), 1, 1e-12) << d[0] << " " << d[1] << " " << d[2];
         EXPECT_GT(out.ux * d[0] + out.uy * d[1] + out.uz * d[2], 0.999);
         // The step advances about its length along the old direction.
         EXPECT_NEAR(out.x * d[0] + out.y * d[1] + out.z * d[2], 1, 1e-3);
      }
   }
}

TEST(MultipleScattering, WidthsBeyondOneKeepUnitDirectionsAndChordsWithinThePath)
{
   KavraMuon &m = Water();
   Restore<double> step(T::Step(m));
   const double g = 1 / std::sqrt(14.);
   const double directions[][3] = {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}, {g, 2 * g, -3 * g}};
   // Just above the muon mass a step of a centimetre has a Highland width of
   // several radians; at 0.13 GeV over 10 cm about 0.5.
   const struct {
      double E, x;
   } cases[] = {{kMuonMass * (1 + 1e-6), 0.01}, {kMuonMass * (1 + 1e-3), 0.01}, {0.13, 0.1}};
   for (const KavraContinuousModel model : {KavraContinuousModel::kFrozen, KavraContinuousModel::kIntegrated}) {
      m.SetContinuousModel(model);
      for (const auto &c : cases)
         for (const auto &d : directions) {
            KavraTrack in;
            in.energy = c.E;
            in.ux = d[0];
            in.uy = d[1];
            in.uz = d[2];
            for (int i = 0; i < 200; ++i) {
               T::Step(m) = c.x;
               const KavraTrack out = m.MultipleScattering(in);
               ASSERT_NEAR(Norm(out.ux, out.uy, out.uz), 1, 1e-12) << c.E << " model " << int(model);
               ASSERT_LE(Norm(out.x, out.y, out.z), c.x * (1 + 1e-12)) << c.E << " model " << int(model);
            }
         }
   }
   m.SetContinuousModel(KavraContinuousModel::kFrozen);
}

// ------------------------------------------------------ interaction angles

// Rms angle of a bremsstrahlung or pair interaction.
double BremWidth(double E, double v, double Z)
{
   const double A1 = 0.092 * std::pow(E, -1. / 3), B1 = 0.052 / E / std::pow(Z, 0.25), C1 = 0.22 * std::pow(E, -0.92);
   if (v <= 0.5) return std::max(std::min(A1 * std::sqrt(v), B1), C1 * v);
   const double D1 = 0.26 * std::pow(E, -0.91), G = 0.81 * std::sqrt(E) / (std::sqrt(E) + 1.8);
   const double theta2 = D1 * std::pow(v, 1 + G) / std::pow(1 - v, G);
   return theta2 < 0.2 ? theta2 : D1 * 0.5 * std::sqrt(0.5) / std::sqrt(1 - v);
}
// Van Ginneken's rms angle of the muon in pair production (Nucl. Instrum.
// Meth. A251 (1986) 21), E in GeV.
double PairWidth(double E, double v)
{
   const double electrons = 1 - 2 * 0.0005109989 / (v * E);
   const double scale = 0.00089 * std::pow(v, 0.25) * (1 + 1.5e-5 * E) + 0.032 * v / (1 + v);
   return (2.3 + std::log(E)) * electrons * electrons / ((1 - v) * E) * std::min(scale, 0.1);
}

TEST(InteractionAngle, FollowsTheWidthOfItsProcess)
{
   KavraMuon &m = Water();
   const struct {
      const char *process;
      double E, v;
      int pdg;
      double width;
   } cases[] = {
      {"Brem", 100, 0.01, 1000080160, BremWidth(100, 0.01, 8)},
      {"Brem", 100, 0.5, 1000080160, BremWidth(100, 0.5, 8)},
      {"Brem", 100, 0.8, 1000010010, BremWidth(100, 0.8, 1)},
      {"Brem", 3, 0.9, 1000080160, BremWidth(3, 0.9, 8)}, // theta3 branch
      {"Brem", 1000, 0.2, 0, BremWidth(1000, 0.2, 0)},    // no target: Z = 0
      {"Pair", 100, 0.05, 1000080160, PairWidth(100, 0.05)},
      {"Pair", 2, 0.3, 1000080160, PairWidth(2, 0.3)},
   };
   for (const auto &c : cases) {
      const int n = 20000;
      double sum2 = 0, sumPhi = 0;
      for (int i = 0; i < n; ++i) {
         const std::pair<double, double> a = m.BremPairScattering(c.E, StochasOut{c.v, c.pdg}, c.process);
         ASSERT_GE(a.first, 0);
         ASSERT_LE(a.first, kavramuon::kPi);
         ASSERT_GE(a.second, 0);
         ASSERT_LT(a.second, 2 * kavramuon::kPi);
         sum2 += a.first * a.first;
         sumPhi += a.second;
      }
      // <theta^2> of (2 theta / w^2) exp(-theta^2 / w^2) cut at pi.
      const double w2 = c.width * c.width, cut = std::exp(-kavramuon::kPi * kavramuon::kPi / w2);
      const double expected = w2 * (1 - (1 + kavramuon::kPi * kavramuon::kPi / w2) * cut) / (1 - cut);
      EXPECT_NEAR(sum2 / n, expected, 0.04 * expected) << c.process << " E " << c.E << " v " << c.v;
      EXPECT_NEAR(sumPhi / n, kavramuon::kPi, 0.05) << c.process << " E " << c.E << " v " << c.v;
   }
}

// The first uniform number a draw will use, from the generator's state.
double NextUniform(KavraMuon &m)
{
   TRandom replica(T::GeneratorState(m));
   return replica.Rndm();
}

TEST(InteractionAngle, PairWidthIsVanGinnekensAtEveryEnergy)
{
   KavraMuon &m = Water();
   // theta = width sqrt(-ln u) for the first u when it is at most pi: the
   // width of each call is recovered from its draw.
   for (const double E : {1., 10., 1e3, 1e5, 1e7, 1e9}) {
      for (const double v : {0.003, 0.01, 0.1, 0.5, 0.9}) {
         const double u = NextUniform(m);
         const double theta = m.BremPairScattering(E, StochasOut{v, 1000080160}, "Pair").first;
         ASSERT_LE(theta, kavramuon::kPi);
         const double width = PairWidth(E, v);
         EXPECT_NEAR(theta / std::sqrt(-std::log(u)), width, 1e-12 * width) << "E " << E << " v " << v;
      }
   }
   // The width falls with energy: a 1e7 GeV muon is turned by ~1e-7 rad.
   EXPECT_LT(PairWidth(1e7, 0.01), 1e-6);
}

// Q^2 of the muon vertex from its energies and the angle between the
// momenta: 2 (E E' - p p' cos theta - m^2), written as
// Q^2_min + 4 p p' sin^2(theta / 2) with the exact
// Q^2_min = 2 m^2 (E - E')^2 / (E E' - m^2 + p p').
double VertexQ2(double E, double Eprime, double theta)
{
   const double m2 = kMuonMass * kMuonMass;
   const double p = std::sqrt(E * E - m2), pp = std::sqrt(Eprime * Eprime - m2);
   const double q2min = 2 * m2 * (E - Eprime) * (E - Eprime) / (E * Eprime - m2 + p * pp);
   const double half = std::sin(theta / 2);
   return q2min + 4 * p * pp * half * half;
}

// Q^2 of the photonuclear draw u: density 1/t - 1/(t + t1) on
// [(m v)^2 / (1 - v), 2 M_p v E], t1 = min((v E)^2, 0.4 GeV^2), u = 1 at the
// lower end; the cumulative ln(t / (t + t1)) solved by bisection in ln t.
double PhotonuclearQ2(double E, double v, double u)
{
   const double nu = v * E, t1 = std::min(nu * nu, 0.4);
   const double lo = std::pow(v * kMuonMass, 2) / (1 - v), hi = 2 * 0.938272 * nu;
   auto F = [&](double t) { return std::log(t / (t + t1)); };
   const double target = F(hi) - u * (F(hi) - F(lo));
   double a = std::log(lo), b = std::log(hi);
   for (int i = 0; i < 200; ++i) {
      const double mid = (a + b) / 2;
      (F(std::exp(mid)) < target ? a : b) = mid;
   }
   return std::exp((a + b) / 2);
}

TEST(InteractionAngle, PhotonuclearAngleAndEnergiesGiveBackTheSampledQ2)
{
   KavraMuon &m = Water();
   struct Case {
      double E, v;
   };
   std::vector<Case> cases{{3, 0.003}, {3, 0.05}, {3, 0.5}, {10, 0.01}, {100, 0.2}, {1e3, 0.5}, {1e5, 0.9}};
   for (const double E : {2., 5., 100., 1e4}) // fractions as the tables draw them
      for (int i = 0; i < 30; ++i) cases.push_back({E, m.ComputeV("Nucl", E).v});
   int backwards = 0;
   for (const Case &c : cases) {
      const double Eprime = (1 - c.v) * c.E;
      const double q2 = PhotonuclearQ2(c.E, c.v, NextUniform(m));
      const double theta = m.NuclScattering(c.E, StochasOut{c.v, 1000080160}).first;
      if (theta == TMath::Pi()) {
         // Only a Q^2 beyond what the two energies allow turns the muon back.
         EXPECT_GT(q2, VertexQ2(c.E, Eprime, TMath::Pi()) * (1 - 1e-3)) << "E " << c.E << " v " << c.v;
         ++backwards;
         continue;
      }
      // The kinematics drop terms of order m^2 / (E E') against 1.
      const double tolerance = 4 * kMuonMass * kMuonMass / (c.E * Eprime) * q2 + 1e-12 * q2;
      EXPECT_NEAR(VertexQ2(c.E, Eprime, theta), q2, tolerance) << "E " << c.E << " v " << c.v;
   }
   EXPECT_LT(backwards, 3); // the sampled range reaches beyond kinematics only near v = 1 at low energy
}

TEST(InteractionAngle, PolarLoopRedrawsUntilTheAngleIsBelowPi)
{
   KavraMuon &m = Water();
   // A narrow width takes one draw for theta and one for phi.
   unsigned int before = T::GeneratorState(m);
   m.BremPairScattering(100, StochasOut{0.01, 1000080160}, "Brem");
   EXPECT_EQ(DrawsBetween(before, T::GeneratorState(m)), 2);

   // Near v = 1 the width is ~90 rad: most theta draws exceed pi.
   const double width = BremWidth(1, 0.999999, 8);
   ASSERT_GT(width, 50);
   const double accept = 1 - std::exp(-kavramuon::kPi * kavramuon::kPi / (width * width));
   const int calls = 400;
   long draws = 0;
   for (int i = 0; i < calls; ++i) {
      before = T::GeneratorState(m);
      const double theta = m.BremPairScattering(1, StochasOut{0.999999, 1000080160}, "Brem").first;
      EXPECT_LE(theta, kavramuon::kPi);
      draws += DrawsBetween(before, T::GeneratorState(m));
   }
   const double expected = 1 / accept + 1; // geometric number of theta draws, then phi
   EXPECT_NEAR(double(draws) / calls, expected, 0.15 * expected);
}

TEST(InteractionAngle, PhotonuclearBeyondKinematicsTurnsTheMuonBack)
{
   KavraMuon &m = Water();
   // With v = 0.5 and E chosen so that 4 (v E^2 - m^2) - 2 a is tiny, s > 1
   // for practically every draw and theta = 2 asin(1) = pi.
   const double v = 0.5, a = std::pow((1 - v) * kMuonMass, 2) / v;
   const double E = std::sqrt((a / 2 + kMuonMass * kMuonMass) / v) * (1 + 1e-9);
   for (int i = 0; i < 20; ++i) {
      const unsigned int before = T::GeneratorState(m);
      const std::pair<double, double> angles = m.NuclScattering(E, StochasOut{v, 1000080160});
      EXPECT_EQ(angles.first, TMath::Pi());
      EXPECT_EQ(DrawsBetween(before, T::GeneratorState(m)), 2);
   }
   // Ordinary interactions: angles within range, two draws each.
   for (int i = 0; i < 100; ++i) {
      const unsigned int before = T::GeneratorState(m);
      const std::pair<double, double> angles = m.NuclScattering(100, StochasOut{0.01 + 0.009 * i, 1000080160});
      EXPECT_EQ(DrawsBetween(before, T::GeneratorState(m)), 2);
      EXPECT_GE(angles.first, 0);
      EXPECT_LE(angles.first, TMath::Pi());
      EXPECT_GE(angles.second, 0);
      EXPECT_LT(angles.second, 2 * kavramuon::kPi);
   }
}

// Rodrigues' rotation of w by angle about the unit axis k.
void Rotate(const double k[3], double angle, const double w[3], double out[3])
{
   const double c = std::cos(angle), s = std::sin(angle);
   const double kw = k[0] * w[0] + k[1] * w[1] + k[2] * w[2];
   const double cross[3] = {k[1] * w[2] - k[2] * w[1], k[2] * w[0] - k[0] * w[2], k[0] * w[1] - k[1] * w[0]};
   for (int i = 0; i < 3; ++i) out[i] = w[i] * c + cross[i] * s + k[i] * kw * (1 - c);
}

TEST(RotoTranslation, TurnsTheLocalFrameOntoTheReferenceDirection)
{
   KavraMuon &m = Water();
   const double g = 1 / std::sqrt(14.);
   // Reference directions, and the image of the local x axis where it is
   // simple to state.
   const struct {
      double u[3];
   } references[] = {{{0, 0, 1}}, {{0, 0, -1}}, {{1, 0, 0}},         {{-1, 0, 0}},
                     {{0, 1, 0}}, {{0, -1, 0}}, {{g, -2 * g, 3 * g}}};
   const double local[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.48, -0.6, 0.64}};
   for (const auto &ref : references) {
      KavraTrack track0 = Labelled(1);
      track0.ux = ref.u[0];
      track0.uy = ref.u[1];
      track0.uz = ref.u[2];
      // Rotation by Theta = acos(uz) about the horizontal axis (-sin Phi, cos Phi, 0).
      const double Phi = (ref.u[0] == 0 && ref.u[1] == 0) ? 0 : std::atan2(ref.u[1], ref.u[0]);
      const double axis[3] = {-std::sin(Phi), std::cos(Phi), 0};
      const double Theta = std::acos(ref.u[2]);
      for (const auto &w : local) {
         KavraTrack track = Labelled(5);
         track.label1 = 99;
         track.x = track.y = track.z = 0;
         track.ux = w[0];
         track.uy = w[1];
         track.uz = w[2];
         const KavraTrack out = m.RotoTranslation(track0, track);
         double expected[3];
         Rotate(axis, Theta, w, expected);
         EXPECT_NEAR(out.ux, expected[0], 1e-15);
         EXPECT_NEAR(out.uy, expected[1], 1e-15);
         EXPECT_NEAR(out.uz, expected[2], 1e-15);
         // A zero offset lands exactly on the reference position.
         EXPECT_EQ(out.x, track0.x);
         EXPECT_EQ(out.y, track0.y);
         EXPECT_EQ(out.z, track0.z);
         EXPECT_EQ(out.label1, 99);
         EXPECT_EQ(out.energy, 5);
      }
      // Local z goes onto the reference direction.
      KavraTrack z = Labelled(5);
      z.x = z.y = z.z = 0;
      const KavraTrack out = m.RotoTranslation(track0, z);
      EXPECT_NEAR(out.ux, ref.u[0], 1e-15);
      EXPECT_NEAR(out.uy, ref.u[1], 1e-15);
      EXPECT_NEAR(out.uz, ref.u[2], 1e-15);
   }
   // An offset turns with the frame: along local z it ends along the reference.
   KavraTrack track0 = Labelled(1);
   track0.ux = 1;
   track0.uz = 0;
   KavraTrack offset = Labelled(1);
   offset.x = 0;
   offset.y = 0;
   offset.z = 2;
   const KavraTrack moved = m.RotoTranslation(track0, offset);
   EXPECT_NEAR(moved.x, track0.x + 2, 1e-15);
   EXPECT_NEAR(moved.y, track0.y, 1e-15);
   EXPECT_NEAR(moved.z, track0.z, 1e-15);
}

// -------------------------------------------------------- stochastic step

TEST(ProcessChoice, InfiniteFreePathsLeaveOneProcess)
{
   KavraMuon &m = Water();
   // Curves of infinite free paths on the same grid; read at a grid energy,
   // where the curves give their point values.
   const TGraph *grid = m.GetLambdaTot();
   const double E = grid->GetX()[25];
   const char *const names[3] = {"Brem", "Pair", "Nucl"};
   for (int only = 0; only < 3; ++only) {
      Restore<std::shared_ptr<const kavramuon::KavraTables>> tables(T::Tables(m));
      for (int p = 0; p < 3; ++p)
         if (p != only) T::NeverInteractBy(m, static_cast<KavraProcess>(p));
      for (int i = 0; i < 2000; ++i) ASSERT_EQ(m.SelectProcess(E), names[only]);
   }
}

TEST(ProcessChoice, FrequenciesFollowTheInverseFreePaths)
{
   KavraMuon &m = Water();
   const double E = 1000;
   const double inverse[3] = {1 / m.GetLambdaBrem()->Eval(E), 1 / m.GetLambdaPair()->Eval(E),
                              1 / m.GetLambdaNucl()->Eval(E)};
   const double total = inverse[0] + inverse[1] + inverse[2];
   const int n = 60000;
   int count[3] = {};
   for (int i = 0; i < n; ++i) {
      const std::string p = m.SelectProcess(E);
      count[p == "Brem" ? 0 : p == "Pair" ? 1 : 2]++;
   }
   for (int k = 0; k < 3; ++k) {
      const double expected = inverse[k] / total;
      EXPECT_NEAR(double(count[k]) / n, expected, 4 * std::sqrt(expected * (1 - expected) / n)) << k;
   }
}

TEST(TargetChoice, RunningSumOfTheWeightsPicksTheNuclide)
{
   KavraMuon &m = Water();
   struct RestoreComposition {
      KavraMuon &m;
      const std::map<int, double> saved;
      ~RestoreComposition() { T::SetComposition(m, saved); }
   } restore{m, m.GetComposition()};
   const int H = 1000010010, O = 1000080160;
   const struct {
      double wH, wO;
      double fH, fO; // expected fractions; the rest draws no nuclide (pdg 0)
   } cases[] = {
      {0.3, 0.4, 0.3, 0.4}, // below 1: 30 % draw nothing
      {0.6, 0.7, 0.6, 0.4}, // above 1: oxygen only gets what is left below 1
      {1.2, 0.5, 1.0, 0.0}, // an entry beyond 1 in the running sum is never drawn
      {0.0, 1.0, 0.0, 1.0},
   };
   for (const auto &c : cases) {
      T::SetComposition(m, {{H, c.wH}, {O, c.wO}});
      const int n = 20000;
      int nH = 0, nO = 0, none = 0;
      for (int i = 0; i < n; ++i) {
         const unsigned int before = T::GeneratorState(m);
         const StochasOut s = m.ComputeV("Brem", 100);
         ASSERT_EQ(DrawsBetween(before, T::GeneratorState(m)), 2);
         nH += s.pdg == H;
         nO += s.pdg == O;
         none += s.pdg == 0;
      }
      ASSERT_EQ(nH + nO + none, n);
      const double fNone = 1 - c.fH - c.fO;
      const double f[3] = {c.fH, c.fO, fNone}, got[3] = {double(nH) / n, double(nO) / n, double(none) / n};
      for (int k = 0; k < 3; ++k) {
         if (f[k] == 0)
            EXPECT_EQ(got[k], 0) << c.wH << " " << c.wO << " outcome " << k;
         else
            EXPECT_NEAR(got[k], f[k], 4 * std::sqrt(f[k] * (1 - f[k]) / n) + 1e-12) << c.wH << " " << c.wO << " " << k;
      }
   }
}

TEST(FractionSampling, IonizationDrawsNothing)
{
   KavraMuon &m = Water();
   const unsigned int before = T::GeneratorState(m);
   const StochasOut s = m.ComputeV("Ion", 100);
   EXPECT_EQ(s.v, 0);
   EXPECT_EQ(s.pdg, 0);
   EXPECT_EQ(T::GeneratorState(m), before);
}

TEST(FractionSampling, DrawnFractionsFollowTheCrossSection)
{
   KavraMuon &m = Water();
   const std::map<int, double> &water = WaterComposition();
   const double E = 100, vcut = m.GetVcut();
   const char *const names[3] = {"Brem", "Pair", "Nucl"};
   // Fractions above thresholds that the 100 cells in u resolve (pair
   // production falls steeply with v).
   const double thresholdsOf[3][3] = {{0.01, 0.1, 0.5}, {0.005, 0.01, 0.03}, {0.01, 0.1, 0.5}};
   for (int p = 0; p < 3; ++p) {
      const double *thresholds = thresholdsOf[p];
      auto sigma = [&](double v) {
         return p == 0   ? KavraBrem(2).SigmaTot(E, water, v, 1)
                : p == 1 ? KavraPair().SigmaTot(E, water, v, 1)
                         : KavraNucl().SigmaTot(E, water, v, 1);
      };
      const double above = sigma(vcut);
      const int n = 40000;
      int count[3] = {};
      for (int i = 0; i < n; ++i) {
         const double v = m.ComputeV(names[p], E).v;
         ASSERT_GE(v, vcut * (1 - 1e-12)) << names[p];
         ASSERT_LT(v, 1) << names[p];
         for (int k = 0; k < 3; ++k) count[k] += v > thresholds[k];
      }
      for (int k = 0; k < 3; ++k) {
         const double expected = sigma(thresholds[k]) / above;
         // Sampling noise plus the resolution of the table (steps of 0.05 in log10 v).
         const double tolerance = 4 * std::sqrt(expected * (1 - expected) / n) + 0.03 * expected;
         EXPECT_NEAR(double(count[k]) / n, expected, tolerance) << names[p] << " above " << thresholds[k];
      }
   }
}

TEST(StochasticStep, KeepsThePositionAndTakesTheFractionV)
{
   KavraMuon &m = Water();
   RecordingOff off{m};
   m.SetRecordLosses(true);
   KavraTrack in = Labelled(1000);
   const double g = 1 / std::sqrt(14.);
   in.ux = -g;
   in.uy = 2 * g;
   in.uz = 3 * g;
   for (int i = 0; i < 500; ++i) {
      const std::size_t before = m.GetStochasticLosses().size();
      const KavraTrack out = m.StochasticLosses(in);
      EXPECT_EQ(out.x, in.x);
      EXPECT_EQ(out.y, in.y);
      EXPECT_EQ(out.z, in.z);
      EXPECT_EQ(out.time, in.time);
      EXPECT_EQ(out.label1, in.label1);
      EXPECT_EQ(out.label2, in.label2);
      EXPECT_EQ(out.aux, in.aux);
      EXPECT_NEAR(Norm(out.ux, out.uy, out.uz), 1, 1e-12);
      ASSERT_EQ(m.GetStochasticLosses().size(), before + 1);
      const KavraStochasticLoss &loss = m.GetStochasticLosses().back();
      EXPECT_EQ(out.energy, in.energy - loss.lost);
      EXPECT_GE(loss.lost / in.energy, m.GetVcut() * (1 - 1e-12));
      EXPECT_EQ(loss.energy, in.energy);
      EXPECT_EQ(loss.x, in.x);
      EXPECT_EQ(loss.z, in.z);
      EXPECT_EQ(loss.time, in.time);
      EXPECT_TRUE(loss.process == KavraProcess::kBrem || loss.process == KavraProcess::kPair ||
                  loss.process == KavraProcess::kNucl)
         << int(loss.process);
      EXPECT_TRUE(loss.pdg == 1000010010 || loss.pdg == 1000080160) << loss.pdg;
   }
}

} // namespace
