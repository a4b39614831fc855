// Muons underground: the sea-level flux models, the overburden's geometry,
// the fold of a surface flux with the propagation (against an independent
// quadrature over the library's survival tables and against the published
// depth-intensity relation), and the muons sampled from it.
#include "KavraEnergyProposal.h"
#include "KavraFlux.h"
#include "KavraFluxSampling.h"
#include "KavraMedia.h"
#include "KavraSurvival.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace kavramuon;

constexpr double kPiTest = 3.14159265358979323846;
constexpr double kDeg = kPiTest / 180;
// GeV: the tables and surface energies of these tests; above it the flux
// that reaches 6 km.w.e. is below 1e-5 of what does.
constexpr double kTopEnergy = 1e6;

// One standard-rock propagator for the whole file, with the flux's default
// physics, the precise set (the flux copies its tables for every thread).
class Flux : public ::testing::Test {
protected:
   static void SetUpTestSuite()
   {
      const KavraMedium rock = MediumPreset("standard-rock");
      fRock = new KavraMuon(rock.composition, rock.density, kTopEnergy, KavraPhysics::Precise());
   }
   static void TearDownTestSuite()
   {
      delete fRock;
      fRock = nullptr;
   }
   static KavraFluxSettings Settings(std::vector<double> depths, double precision)
   {
      KavraFluxSettings s;
      s.depths = std::move(depths);
      s.precision = precision;
      s.maxEnergy = kTopEnergy;
      return s;
   }
   static KavraRunOptions Threads(unsigned n = 4)
   {
      KavraRunOptions o;
      o.threads = n;
      return o;
   }
   static const KavraMuon &Rock() { return *fRock; }

private:
   static KavraMuon *fRock;
};

KavraMuon *Flux::fRock = nullptr;

// The standard-rock column density of a path length, m.w.e.
double Mwe(double metres) { return metres * MediumPreset("standard-rock").density; }

// ---- surface flux -----------------------------------------------------------

TEST(SurfaceFlux, ModelsFollowThePublishedIntensitiesAndTheCurvedAtmosphere)
{
   // cos theta* is the zenith cosine at the production height: above the
   // detector's everywhere (the atmosphere curves away), the same near the
   // vertical, about 0.1 at the horizon (Chirkin's fit gives 0.103).
   for (double theta = 0; theta <= 90; theta += 5) {
      const double c = std::cos(theta * kDeg), star = KavraCosThetaStar(c);
      EXPECT_GE(star, c - 5e-5) << theta; // the fit's own wobble near the vertical
      if (theta <= 60) {
         EXPECT_NEAR(star / c, 1, 0.012) << theta;
      }
   }
   EXPECT_NEAR(KavraCosThetaStar(0), 0.103, 0.001);

   // The vertical intensity above 1 GeV at sea level is about 70 m^-2 s^-1
   // sr^-1 (PDG cosmic-ray review); Guan's form is made to follow the data
   // there. Gaisser's, valid above 100 GeV / cos theta, overshoots at low
   // energy; at 1 TeV the two agree (Guan's low-energy term is 0.36 %).
   const KavraSurfaceFlux guan = KavraSurfaceFlux::Guan(), gaisser = KavraSurfaceFlux::Gaisser();
   double above1GeV = 0;
   const int steps = 4000;
   const double lo = std::log(1.0), hi = std::log(1e6), h = (hi - lo) / steps;
   for (int i = 0; i < steps; ++i) {
      const double e = std::exp(lo + (i + 0.5) * h);
      above1GeV += guan.Intensity(e, 1) * e * h;
   }
   EXPECT_NEAR(above1GeV * 1e4, 70, 10);
   EXPECT_GT(gaisser.Intensity(3, 1), 1.5 * guan.Intensity(3, 1));
   EXPECT_NEAR(gaisser.Intensity(1000, 1) / guan.Intensity(1000, 1), 1, 0.012);
   // More high-energy muons come from inclined directions (their parents
   // decay before interacting in the thinner air), fewer low-energy ones.
   EXPECT_GT(guan.Intensity(1e4, 0.3), guan.Intensity(1e4, 1));
   EXPECT_LT(guan.Intensity(5, 0.3), guan.Intensity(5, 1));
}

TEST(SurfaceFlux, ATableInterpolatesLogLogInEnergyAndLinearlyInCosineAndRefusesOutsideIt)
{
   // A power law in energy times a linear law in cos theta: the table
   // reproduces both exactly between its points.
   auto law = [](double e, double c) { return 0.2 * std::pow(e, -2.7) * (0.5 + c); };
   std::vector<KavraFluxPoint> points;
   for (double e : {10., 1e3, 1e5})
      for (double c : {0., 0.5, 1.}) points.push_back({e, c, law(e, c)});
   const KavraSurfaceFlux table = KavraSurfaceFlux::Table(points);
   for (double e : {10., 37., 420., 1e3, 8e4, 1e5})
      for (double c : {0., 0.1, 0.5, 0.77, 1.})
         EXPECT_NEAR(table.Intensity(e, c) / law(e, c), 1, 1e-12) << e << " " << c;
   EXPECT_EQ(table.MinEnergy(), 10);
   EXPECT_EQ(table.MaxEnergy(), 1e5);
   EXPECT_THROW(table.Intensity(9.9, 1), std::invalid_argument);
   EXPECT_THROW(table.Intensity(1.1e5, 1), std::invalid_argument);
   EXPECT_THROW(table.Intensity(100, 1.01), std::invalid_argument);

   // From CSV: any column order, comments and further columns.
   char name[] = "/tmp/kavramuon-flux-table-XXXXXX";
   const int fd = mkstemp(name);
   ASSERT_GE(fd, 0);
   close(fd);
   {
      std::ofstream out(name);
      out.precision(17);
      out << "# a cascade code's flux\nflux,note,energy,cos_zenith\n";
      for (const KavraFluxPoint &p : points) out << p.flux << ",x," << p.energy << "," << p.cosZenith << "\n";
   }
   EXPECT_NEAR(KavraSurfaceFlux::ReadCsv(name).Intensity(420, 0.77) / law(420, 0.77), 1, 1e-9);
   {
      std::ofstream out(name);
      out << "energy,cos_zenith,flux\n10,1,1e-3\n100,1,oops\n";
   }
   EXPECT_THROW(KavraSurfaceFlux::ReadCsv(name), std::invalid_argument);
   unlink(name);

   // A grid with a hole, a point given twice, a negative flux.
   std::vector<KavraFluxPoint> holed(points.begin(), points.end() - 1);
   EXPECT_THROW(KavraSurfaceFlux::Table(holed), std::invalid_argument);
   std::vector<KavraFluxPoint> doubled = points;
   doubled.push_back(points.front());
   EXPECT_THROW(KavraSurfaceFlux::Table(doubled), std::invalid_argument);
   std::vector<KavraFluxPoint> negative = points;
   negative[3].flux = -1;
   EXPECT_THROW(KavraSurfaceFlux::Table(negative), std::invalid_argument);
}

// ---- geometry -----------------------------------------------------------------

TEST(Overburden, SlantPathsFollowTheSphereAndThePlane)
{
   // From a detector at radius r = R - H the path along zenith theta meets
   // the sphere of radius rho where rho^2 = r^2 + L^2 + 2 r L cos theta (law
   // of cosines), and leaves it at the angle with rho sin theta_s = r sin theta.
   const double R = kEarthRadius;
   const KavraOverburden sphere = KavraOverburden::Spherical(), flat = KavraOverburden::Flat();
   KavraLayer water = KavraPresetLayer("water", 1000), rock = KavraPresetLayer("standard-rock", 2000);
   const std::vector<KavraLayer> stack = {water, rock};
   const double r = R - 3000;
   auto cosines = [](double r, double rho, double c) { return -r * c + std::sqrt(r * r * c * c + rho * rho - r * r); };
   for (double theta : {0., 30., 70., 85., 89., 90.}) {
      SCOPED_TRACE(theta);
      const double c = std::cos(theta * kDeg);
      const KavraOverburden::Path p = sphere.At(stack, c, 0.3);
      ASSERT_EQ(p.lengths.size(), 2u);
      const double total = cosines(r, R, c), inRock = cosines(r, R - 1000, c);
      EXPECT_NEAR(p.lengths[1], inRock, 1e-9 * total + 1e-6);
      EXPECT_NEAR(p.lengths[0] + p.lengths[1], total, 1e-9 * total + 1e-6);
      EXPECT_NEAR(std::sqrt(1 - p.surfaceCos * p.surfaceCos), r / R * std::sin(theta * kDeg), 1e-12);
      if (theta < 90) {
         const KavraOverburden::Path q = flat.At(stack, c, 0.3);
         EXPECT_DOUBLE_EQ(q.lengths[0], 1000 / c);
         EXPECT_DOUBLE_EQ(q.lengths[1], 2000 / c);
         EXPECT_EQ(q.surfaceCos, c);
         // Near the vertical the two agree; towards the horizon the sphere
         // gives the shorter path.
         if (theta <= 30) {
            EXPECT_NEAR(p.lengths[1] / q.lengths[1], 1, 2e-4); // H tan^2 / 2R
         }
         EXPECT_LE(total, 3000 / c * (1 + 1e-12));
      }
   }
   // At the horizon the slant is finite on the sphere: sqrt(H (2 r + H)),
   // 195.5 km for 3 km; a flat Earth has no such path.
   EXPECT_NEAR(sphere.At(stack, 0, 0).lengths[0] + sphere.At(stack, 0, 0).lengths[1], std::sqrt(3000 * (2 * r + 3000)),
               1e-6);
   EXPECT_THROW(flat.At(stack, 0, 0), std::invalid_argument);
   EXPECT_THROW(sphere.At(stack, 1.2, 0), std::invalid_argument);
}

TEST(Overburden, AMountainMapIsInterpolatedRoundTheAzimuthAndBoundedBelowOverARange)
{
   // Slant depths (m.w.e.) at zenith 0, 30, 60 and azimuth 0, 90, 180, 270.
   const std::vector<double> z = {0, 30, 60}, a = {0, 90, 180, 270};
   const std::vector<double> v = {1000, 1000, 1000, 1000, 1200, 2000, 3000, 1600, 2000, 4000, 6000, 2400};
   const KavraMountain map(z, a, v, KavraMountain::Quantity::kSlantDepth);
   EXPECT_DOUBLE_EQ(map.ValueAt(30, 90), 2000);
   EXPECT_DOUBLE_EQ(map.ValueAt(45, 90), 3000);
   EXPECT_DOUBLE_EQ(map.ValueAt(30, 45), 1600);
   // Between the last azimuth and the first, round through 360.
   EXPECT_DOUBLE_EQ(map.ValueAt(30, 315), 1400);
   EXPECT_DOUBLE_EQ(map.ValueAt(30, -45), 1400);
   // The lowest over a range is no more than any value inside it.
   const double lowest = map.Lowest(20, 50, 100, 300);
   for (double zz = 20; zz <= 50; zz += 2.5)
      for (double aa = 100; aa <= 300; aa += 10) EXPECT_LE(lowest, map.ValueAt(zz, aa) + 1e-9);
   EXPECT_THROW(map.ValueAt(61, 0), std::invalid_argument);
   // The path of a medium's map: its density turns m.w.e. into metres.
   const KavraOverburden mountain = KavraOverburden::Mountain(map);
   const KavraLayer rock = KavraPresetLayer("standard-rock", 1);
   EXPECT_NEAR(mountain.At({rock}, std::cos(30 * kDeg), 90 * kDeg).lengths[0] / (2000 / 2.65), 1, 1e-7);
   EXPECT_THROW(mountain.At({rock, rock}, 1, 0), std::invalid_argument);
   EXPECT_THROW(KavraMountain({10, 30}, a, v, KavraMountain::Quantity::kSlantDepth), std::invalid_argument);
   EXPECT_THROW(KavraMountain(z, a, std::vector<double>(v.begin(), v.end() - 1), KavraMountain::Quantity::kSlantDepth),
                std::invalid_argument);
}

// The two tables a user hands the flux (a surface flux, a mountain map) are
// read alike: comments and blank lines skipped, a header naming the columns,
// every row as wide as the header; each refusal names the file's kind and
// the line.
TEST(FluxTables, BadFilesAreRefusedNamingTheirLine)
{
   char name[] = "/tmp/kavramuon-flux-csv-XXXXXX";
   const int fd = mkstemp(name);
   ASSERT_GE(fd, 0);
   close(fd);
   const std::string path = name;
   auto message = [](auto read) -> std::string {
      try {
         read();
      } catch (const std::invalid_argument &e) {
         return e.what();
      }
      return "";
   };
   auto refusal = [&](const std::string &text, bool mountain) {
      {
         std::ofstream out(path, std::ios::trunc);
         out << text;
      }
      return mountain ? message([&] { KavraMountain::ReadCsv(path); })
                      : message([&] { KavraSurfaceFlux::ReadCsv(path); });
   };
   const std::string flux = "surface flux table " + path, map = "mountain map " + path;
   const struct {
      const char *text;
      bool mountain;
      std::string message;
   } cases[] = {
      {"# only a comment\n\n", false, flux + ": no header line"},
      {"", true, map + ": no header line"},
      {"energy,cos_zenith\n10,1\n", false,
       flux + ", line 1: the header must name the columns energy, cos_zenith and flux"},
      {"# c\n\nenergy,cos_zenith,flux\n10,1,1e-3\n100,1\n", false, flux + ", line 5: 2 fields where the header has 3"},
      {"energy,cos_zenith,flux\n10,1,oops\n", false, flux + ", line 2: 'oops' is not a finite number"},
      {"zenith,azimuth\n0,0\n", true,
       map + ", line 1: the header must name zenith, azimuth and slant_depth or rock_length"},
      {"zenith,azimuth,slant_depth,rock_length\n", true, map + ", line 1: both slant_depth and rock_length given"},
      {"zenith,azimuth,slant_depth\n0,0,1000\n  # a comment\n0,0,2000\n", true,
       map + ", line 4: the direction 0, 0 is given twice"},
      {"zenith,azimuth,slant_depth\n0,0,1000,7\n", true, map + ", line 2: 4 fields where the header has 3"},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(refusal(c.text, c.mountain), c.message);
   }
   unlink(name);
   EXPECT_EQ(message([&] { KavraSurfaceFlux::ReadCsv(path); }), flux + ": cannot be read");
   EXPECT_EQ(message([&] { KavraMountain::ReadCsv(path); }), map + ": cannot be read");
}

TEST(EnergyProposal, DrawsFollowTheDensityThatWeighsThem)
{
   const KavraEnergyProposal q({10, 30, 100, 300, 1000}, {1, 0.4, 0.05, 0.02, 0.001});
   // Its density integrates to 1; the mean of f / q over its draws is the
   // integral of f (here f = E^-1 on [10, 1000]: ln 100).
   double norm = 0;
   const int steps = 100000;
   for (int i = 0; i < steps; ++i) {
      const double e = 10 * std::pow(100., (i + 0.5) / steps);
      norm += q.Density(e) * e * std::log(100.) / steps;
   }
   EXPECT_NEAR(norm, 1, 1e-6);
   std::mt19937_64 engine(7);
   std::uniform_real_distribution<double> u(0, 1);
   double sum = 0, sum2 = 0;
   const int n = 200000;
   for (int i = 0; i < n; ++i) {
      const double e = q.Sample(u(engine));
      ASSERT_GE(e, 10);
      ASSERT_LE(e, 1000);
      const double w = 1 / e / q.Density(e);
      sum += w;
      sum2 += w * w;
   }
   const double mean = sum / n, error = std::sqrt((sum2 / n - mean * mean) / n);
   EXPECT_NEAR(mean, std::log(100.), 4 * error);
}

// ---- the fold -------------------------------------------------------------------

TEST_F(Flux, TheVerticalIntensityOfAPowerLawIsTheQuadratureOfItsSurvival)
{
   // Surface flux 0.14 E^-2.7 (a table: log-log interpolation keeps a power
   // law exact), 1000 m.w.e. of standard rock, the precise physics set in
   // both.
   const double gamma = 2.7, norm = 0.14, depth = 1000;
   std::vector<KavraFluxPoint> points;
   for (double e : {1., kTopEnergy})
      for (double c : {0., 1.}) points.push_back({e, c, norm * std::pow(e, -gamma)});
   KavraFluxSettings s = Settings({depth}, 0.01);
   s.surface = KavraSurfaceFlux::Table(points, "power law");
   s.angular = false;
   const KavraFluxTable flux = KavraFlux(Rock(), s, Threads());
   ASSERT_TRUE(flux.converged[0]);

   // The fold by hand: survival P(E) from the library's survival table on a
   // log grid from 150 GeV (which stops within 1000 m.w.e.) to the top, and
   // the integral of norm E^-gamma P(E) dE = norm int e^(-(gamma-1) x) P dx
   // over x = ln E with P linear in x between the points, done in closed
   // form on each interval. P rises from 0 to 0.8 between 220 and 320 GeV
   // (the end of the range): the grid is fine there (a grid of 48 points
   // over the whole range cuts that corner by 2.8 %).
   std::unique_ptr<KavraMuon> rock = Rock().Replicate();
   KavraSurvivalSettings table;
   table.energies = KavraLogGrid(150, 2000, 64).Values();
   for (double e : KavraLogGrid(2000, kTopEnergy, 25).Values())
      if (e > table.energies.back()) table.energies.push_back(e);
   table.thicknesses = {depth};
   table.scale = KavraDepthScale::kMwe;
   table.muons = 2000;
   table.seed = 11;
   const KavraSurvivalTable survival = KavraSurvival(*rock, table, Threads());
   const double a = gamma - 1;
   std::vector<double> x, weight(table.energies.size(), 0);
   for (double e : table.energies) x.push_back(std::log(e));
   for (std::size_t i = 0; i + 1 < x.size(); ++i) {
      const double h = x[i + 1] - x[i], e0 = std::exp(-a * x[i]), e1 = std::exp(-a * x[i + 1]);
      const double whole = (e0 - e1) / a;                                    // int e^(-a x) dx
      const double rising = (e0 / (a * a) - e1 * (h / a + 1 / (a * a))) / h; // int e^(-a x) (x - x_i) / h dx
      weight[i] += whole - rising;
      weight[i + 1] += rising;
   }
   double fold = 0, variance = 0;
   for (std::size_t i = 0; i < x.size(); ++i) {
      const KavraSurvivalCell &cell = survival.At(i, 0);
      fold += norm * weight[i] * cell.survival;
      variance += std::pow(norm * weight[i] * cell.survivalError, 2);
   }
   EXPECT_EQ(survival.At(0, 0).survival, 0); // the grid starts where nothing gets through
   const double sigma = std::sqrt(variance + std::pow(flux.verticalIntensityError[0], 2));
   std::printf("fold of E^-2.7 at 1000 m.w.e.: flux %.5g +- %.2g, quadrature %.5g +- %.2g (ratio %.4f)\n",
               flux.verticalIntensity[0], flux.verticalIntensityError[0], fold, std::sqrt(variance),
               flux.verticalIntensity[0] / fold);
   // Three standard errors, and 0.3 % for P drawn straight between grid points.
   EXPECT_NEAR(flux.verticalIntensity[0], fold, 3 * sigma + 0.003 * fold);
   EXPECT_LE(flux.verticalIntensityError[0], 0.01 * flux.verticalIntensity[0]);
}

TEST_F(Flux, StandardRockFollowsTheMeiHimeDepthIntensityRelation)
{
   // Mei and Hime, Phys. Rev. D 73 (2006) 053004, eq. (4): the vertical
   // intensity fitted to the world's data, I(h) = 8.60e-6 e^(-h/0.45) +
   // 0.44e-6 e^(-h/0.87) cm^-2 s^-1 sr^-1, h in km.w.e. The data come from
   // several rocks and the sea-level parameterisations differ by 10-20 %:
   // within 30 % from 1 to 6 km.w.e.
   KavraFluxSettings s = Settings({1000, 2000, 3000, 4000, 5000, 6000}, 0.01);
   s.angular = false;
   const KavraFluxTable t = KavraFlux(Rock(), s, Threads());
   for (std::size_t i = 0; i < t.Size(); ++i) {
      const double h = t.depth[i] / 1000;
      const double fit = 8.60e-6 * std::exp(-h / 0.45) + 0.44e-6 * std::exp(-h / 0.87);
      std::printf("%g km.w.e.: I = %.4g +- %.2g, Mei-Hime %.4g, ratio %.3f\n", h, t.verticalIntensity[i],
                  t.verticalIntensityError[i], fit, t.verticalIntensity[i] / fit);
      EXPECT_NEAR(t.verticalIntensity[i] / fit, 1, 0.30) << h << " km.w.e.";
      EXPECT_LE(t.verticalIntensityError[i], 0.01 * t.verticalIntensity[i]);
      EXPECT_TRUE(t.converged[i]);
   }
}

TEST_F(Flux, SphereAndPlaneAgreeNearTheVerticalAndAPathIsWhatItsColumnAndSurfaceAngleMake)
{
   // A small sphere (R = 20 km) makes the curvature plain at 80 degrees:
   // the path is shorter than on the plane and meets the ground at a
   // steeper angle. The same column met at the same surface angle is the same
   // physics, so the sphere's intensity equals the plane's for a depth
   // h' = L cos theta_s at theta_s.
   const double depth = 500;
   KavraFluxSettings sphere = Settings({depth}, 0.03), plane = sphere;
   sphere.overburden = KavraOverburden::Spherical(20e3);
   plane.overburden = KavraOverburden::Flat();
   sphere.seed = 3;
   plane.seed = 4;
   auto close = [](const KavraFluxValue &a, const KavraFluxValue &b) {
      return std::fabs(a.value - b.value) < 3 * std::hypot(a.error, b.error);
   };
   const double c20 = std::cos(20 * kDeg), c80 = std::cos(80 * kDeg);
   const KavraFluxValue s20 = KavraIntensityAt(Rock(), sphere, c20, 0, Threads());
   const KavraFluxValue p20 = KavraIntensityAt(Rock(), plane, c20, 0, Threads());
   EXPECT_TRUE(close(s20, p20)) << s20.value << " +- " << s20.error << " vs " << p20.value << " +- " << p20.error;

   const KavraLayer rock = KavraPresetLayer("standard-rock", depth / 2.65);
   const KavraOverburden::Path path = sphere.overburden.At({rock}, c80, 0);
   KavraFluxSettings same = plane;
   same.depths = {Mwe(path.lengths[0]) * path.surfaceCos};
   const KavraFluxValue s80 = KavraIntensityAt(Rock(), sphere, c80, 0, Threads());
   const KavraFluxValue p80 = KavraIntensityAt(Rock(), plane, c80, 0, Threads());
   const KavraFluxValue q80 = KavraIntensityAt(Rock(), same, path.surfaceCos, 0, Threads());
   EXPECT_TRUE(close(s80, q80)) << s80.value << " +- " << s80.error << " vs " << q80.value << " +- " << q80.error;
   // 958 m of rock against the plane's 1087 m (e^0.45 in the column), partly undone by
   // the surface flux at 77.3 degrees, lower than at 80 above a few hundred GeV.
   EXPECT_GT(s80.value, 1.25 * p80.value);
}

TEST_F(Flux, TheFluxesAreTheQuadratureOfTheIntensityOverTheZenith)
{
   // Phi = 2 pi int I(c) dc and the horizontal flux 2 pi int I(c) c dc over
   // [cos 60 deg, 1], by 6-point Gauss-Legendre quadrature of the intensity
   // along single directions (each to 2 %, seeds of their own) against the
   // table's stratified integrals.
   KavraFluxSettings s = Settings({1000}, 0.02);
   s.overburden = KavraOverburden::Flat();
   s.zenithMax = 60;
   s.zenithBins = 5;
   const KavraFluxTable t = KavraFlux(Rock(), s, Threads());
   const double x[] = {-0.9324695142, -0.6612093865, -0.2386191861, 0.2386191861, 0.6612093865, 0.9324695142};
   const double w[] = {0.1713244924, 0.3607615730, 0.4679139346, 0.4679139346, 0.3607615730, 0.1713244924};
   const double lo = 0.5, half = 0.25;
   double total = 0, totalVar = 0, horizontal = 0, horizontalVar = 0;
   for (int i = 0; i < 6; ++i) {
      const double c = lo + half * (1 + x[i]);
      KavraFluxSettings one = s;
      one.seed = 100 + i;
      const KavraFluxValue v = KavraIntensityAt(Rock(), one, c, 0, Threads());
      const double weight = 2 * kPiTest * half * w[i];
      total += weight * v.value;
      totalVar += std::pow(weight * v.error, 2);
      horizontal += weight * c * v.value;
      horizontalVar += std::pow(weight * c * v.error, 2);
   }
   std::printf("total flux %.5g +- %.2g against %.5g +- %.2g; horizontal %.5g +- %.2g against %.5g +- %.2g\n",
               t.totalFlux[0], t.totalFluxError[0], total, std::sqrt(totalVar), t.horizontalFlux[0],
               t.horizontalFluxError[0], horizontal, std::sqrt(horizontalVar));
   EXPECT_NEAR(t.totalFlux[0], total, 3 * std::hypot(t.totalFluxError[0], std::sqrt(totalVar)));
   EXPECT_NEAR(t.horizontalFlux[0], horizontal, 3 * std::hypot(t.horizontalFluxError[0], std::sqrt(horizontalVar)));
}

TEST_F(Flux, TheTableIsTheSameOnAnyNumberOfThreadsAndItsFluxesAreConsistent)
{
   KavraFluxSettings s = Settings({800, 3000}, 0.1);
   s.zenithBins = 6;
   const KavraFluxTable one = KavraFlux(Rock(), s, Threads(1));
   const KavraFluxTable many = KavraFlux(Rock(), s, Threads(5));
   ASSERT_EQ(one.Size(), 2u);
   for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(one.verticalIntensity[i], many.verticalIntensity[i]);
      EXPECT_EQ(one.totalFlux[i], many.totalFlux[i]);
      EXPECT_EQ(one.meanEnergy[i], many.meanEnergy[i]);
      EXPECT_EQ(one.muons[i], many.muons[i]);
      // The horizontal flux weighs every direction by cos theta <= 1; both
      // integrate I over at most 2 pi, and I falls away from the vertical.
      EXPECT_LT(one.horizontalFlux[i], one.totalFlux[i]);
      EXPECT_LT(one.totalFlux[i], 2 * kPiTest * one.verticalIntensity[i]);
      // The zenith bins add up to the total flux, the spectrum integrates to it.
      double bins = 0, spectrum = 0;
      for (double f : one.zenithFlux[i].value) bins += f;
      const KavraFluxHistogram &sp = one.spectrum[i];
      for (std::size_t b = 0; b < sp.value.size(); ++b) spectrum += sp.value[b] * (sp.edges[b + 1] - sp.edges[b]);
      EXPECT_NEAR(bins / one.totalFlux[i], 1, 1e-9);
      EXPECT_NEAR(spectrum / one.totalFlux[i], 1, 1e-9);
   }
   // Deeper: fewer muons, of higher mean energy.
   EXPECT_LT(one.verticalIntensity[1], 0.1 * one.verticalIntensity[0]);
   EXPECT_GT(one.meanEnergy[1], one.meanEnergy[0]);
}

TEST_F(Flux, AMuonLimitHoldsEvenBelowOneRoundAndTheRunNamesThePrecisionItReached)
{
   // Five cells per depth (the vertical and 4 strata); a round starts with a
   // block of 256 muons each. 300 muons are less than that round, 6000 cut a
   // later one; the target 0.2 % is out of reach of both.
   KavraFluxSettings s = Settings({1000, 3000}, 0.002);
   s.zenithBins = 4;
   for (std::uint64_t limit : {300u, 6000u}) {
      SCOPED_TRACE(limit);
      s.maxMuons = limit;
      const KavraFluxTable one = KavraFlux(Rock(), s, Threads(1)), many = KavraFlux(Rock(), s, Threads(3));
      for (std::size_t i = 0; i < one.Size(); ++i) {
         EXPECT_LE(one.muons[i], limit);
         EXPECT_GE(one.muons[i], limit - 5); // what is left, shared over the cells
         EXPECT_FALSE(one.converged[i]);
         const double reached =
            std::max({one.verticalIntensityError[i] / one.verticalIntensity[i],
                      one.totalFluxError[i] / one.totalFlux[i], one.horizontalFluxError[i] / one.horizontalFlux[i]});
         EXPECT_GT(reached, s.precision);
         EXPECT_DOUBLE_EQ(one.reached[i], reached);
         EXPECT_EQ(one.verticalIntensity[i], many.verticalIntensity[i]);
         EXPECT_EQ(one.totalFlux[i], many.totalFlux[i]);
         EXPECT_EQ(one.muons[i], many.muons[i]);
      }
   }
   // Fewer than two muons per cell leave a stratum without an error: refused.
   s.maxMuons = 9;
   EXPECT_THROW(KavraFlux(Rock(), s, Threads()), std::invalid_argument);
}

TEST_F(Flux, AMountainOfFlatSlantsGivesTheFlatFlux)
{
   // A map holding h / cos theta in every direction is the flat overburden.
   const double depth = 1000;
   std::vector<double> zeniths, values;
   for (double z = 0; z <= 60.0001; z += 2.5) {
      zeniths.push_back(z);
      values.push_back(depth / std::cos(z * kDeg));
   }
   KavraFluxSettings flat = Settings({depth}, 0.04), mountain = flat;
   flat.overburden = KavraOverburden::Flat();
   flat.zenithMax = mountain.zenithMax = 60;
   flat.zenithBins = mountain.zenithBins = 6;
   mountain.azimuthBins = 3;
   mountain.overburden =
      KavraOverburden::Mountain(KavraMountain(zeniths, {0}, values, KavraMountain::Quantity::kSlantDepth, "flat"));
   mountain.seed = 9;
   const KavraFluxTable f = KavraFlux(Rock(), flat, Threads()), m = KavraFlux(Rock(), mountain, Threads());
   EXPECT_NEAR(m.verticalIntensity[0], f.verticalIntensity[0],
               3 * std::hypot(m.verticalIntensityError[0], f.verticalIntensityError[0]));
   // Bilinear h / cos between the map's points overestimates the slant a
   // little (0.1 % at 60 degrees): within the errors here.
   EXPECT_NEAR(m.totalFlux[0], f.totalFlux[0], 3 * std::hypot(m.totalFluxError[0], f.totalFluxError[0]));
   EXPECT_EQ(m.depth[0], depth);
   ASSERT_EQ(m.azimuthFlux[0].value.size(), 3u);
   for (double a : m.azimuthFlux[0].value) EXPECT_NEAR(a, m.totalFlux[0] / 3, 3 * m.totalFluxError[0]);
}

// ---- sampled muons -----------------------------------------------------------------

TEST_F(Flux, SampledMuonsFollowTheFluxsSpectrumAndAnglesAndTheirRateMatchesIt)
{
   KavraFluxSettings s = Settings({1000}, 0.02);
   s.zenithBins = 8;
   KavraSampleSettings sample;
   sample.surface = KavraSampleSettings::Surface::kSphere;
   sample.radius = 2;
   sample.muons = 20000;
   KavraFluxSampler sampler(Rock(), s, sample, Threads());
   const std::vector<KavraSampledMuon> muons = sampler.Run();
   ASSERT_EQ(muons.size(), sample.muons);
   EXPECT_EQ(sampler.Overweight(), 0u);
   const KavraFluxTable &t = sampler.Flux();
   const double N = static_cast<double>(sample.muons), F = t.totalFlux[0];

   // Pearson's chi-square of the sampled muons against the flux's own
   // histograms (bins expecting 10 muons or more; the expectation's own
   // error enters the variance). A sphere is crossed in proportion to I dOmega.
   auto chi2 = [&](const KavraFluxHistogram &h, const std::vector<double> &widths, auto key, const char *what) {
      std::vector<double> counts(h.value.size(), 0);
      for (const KavraSampledMuon &m : muons) {
         const double k = key(m);
         for (std::size_t b = 0; b < h.value.size(); ++b)
            if (k >= h.edges[b] && k < h.edges[b + 1]) counts[b] += 1;
      }
      double sum = 0;
      int dof = 0;
      for (std::size_t b = 0; b < counts.size(); ++b) {
         const double expected = N * h.value[b] * widths[b] / F, spread = N * h.error[b] * widths[b] / F;
         if (expected < 10) continue;
         sum += std::pow(counts[b] - expected, 2) / (expected + spread * spread);
         ++dof;
      }
      std::printf("%s: chi2 %.1f for %d bins\n", what, sum, dof);
      EXPECT_GT(dof, 5) << what;
      EXPECT_LT(sum, dof + 4 * std::sqrt(2.0 * dof)) << what;
   };
   const KavraFluxHistogram &spectrum = t.spectrum[0], &zenith = t.zenithFlux[0];
   std::vector<double> widths, ones(zenith.value.size(), 1);
   for (std::size_t b = 0; b < spectrum.value.size(); ++b) widths.push_back(spectrum.edges[b + 1] - spectrum.edges[b]);
   chi2(
      spectrum, widths, [](const KavraSampledMuon &m) { return m.energy; }, "energy at depth");
   chi2(
      zenith, ones, [](const KavraSampledMuon &m) { return std::cos(m.zenith); }, "cos zenith");

   // The count over the exposure: the muons within 30 degrees of the
   // vertical over the exposure time against an independent flux over
   // 0..30 degrees (its own seed), through the sphere's cross-section.
   double within = 0;
   for (const KavraSampledMuon &m : muons) within += m.zenith < 30 * kDeg;
   KavraFluxSettings cone = s;
   cone.zenithMax = 30;
   cone.seed = 21;
   const KavraFluxTable c = KavraFlux(Rock(), cone, Threads());
   const double measured = within / sampler.Exposure() / sampler.Area();
   const double p = within / N;
   const double error =
      measured * std::sqrt((1 - p) / within + std::pow(sampler.ExposureError() / sampler.Exposure(), 2));
   EXPECT_NEAR(measured, c.totalFlux[0], 3 * std::hypot(error, c.totalFluxError[0]));
   EXPECT_NEAR(N / sampler.Exposure(), sampler.Rate(), 1e-9 * sampler.Rate());

   // Every muon on the sphere and moving inwards, energy below its
   // surface energy; the same sample on one thread.
   for (const KavraSampledMuon &m : muons) {
      ASSERT_NEAR(std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z), sample.radius, 1e-9);
      ASSERT_LT(m.x * m.ux + m.y * m.uy + m.z * m.uz, 1e-9);
      ASSERT_NEAR(m.ux * m.ux + m.uy * m.uy + m.uz * m.uz, 1, 1e-12);
      ASSERT_LT(m.energy, m.surfaceEnergy);
   }
   KavraSampleSettings few = sample;
   few.muons = 300;
   KavraFluxSampler single(Rock(), s, few, Threads(1));
   const std::vector<KavraSampledMuon> again = single.Run();
   for (std::size_t i = 0; i < again.size(); ++i) {
      ASSERT_EQ(again[i].energy, muons[i].energy) << i;
      ASSERT_EQ(again[i].x, muons[i].x) << i;
   }
}

// ---- refusals -------------------------------------------------------------------------

TEST_F(Flux, SettingsItCannotHonourAreRefusedBeforeAnyMuonIsDrawn)
{
   auto refused = [&](KavraFluxSettings s) { EXPECT_THROW(KavraFlux(Rock(), s, Threads()), std::invalid_argument); };
   KavraFluxSettings s = Settings({1000}, 0.1);
   for (double bad : {0., -5., std::nan("")}) {
      KavraFluxSettings t = s;
      t.depths = {bad};
      refused(t);
   }
   KavraFluxSettings t = s;
   t.depths = {2000, 1000};
   refused(t);
   t = s;
   t.zenithMax = 91;
   refused(t);
   t = s;
   t.precision = 0;
   refused(t);
   // A surface table that starts above what reaches the depth, or that does
   // not cover the zenith range.
   t = s;
   t.surface = KavraSurfaceFlux::Table({{500, 0, 1e-9}, {500, 1, 1e-9}, {1e5, 0, 1e-14}, {1e5, 1, 1e-14}});
   refused(t);
   t = s;
   t.surface = KavraSurfaceFlux::Table({{1, 0.5, 1e-3}, {1, 1, 1e-3}, {1e5, 0.5, 1e-14}, {1e5, 1, 1e-14}});
   refused(t);
   t.zenithMax = 60;
   EXPECT_NO_THROW(KavraFlux(Rock(), t, Threads()));
   // A depth beyond the layers; a mountain of layers.
   const KavraLayers layers(Rock(), 100);
   t = s;
   EXPECT_THROW(KavraFlux(layers, t, Threads()), std::invalid_argument);
   t.overburden =
      KavraOverburden::Mountain(KavraMountain({0, 90}, {0}, {1000, 5000}, KavraMountain::Quantity::kSlantDepth));
   t.depths = {0};
   EXPECT_THROW(KavraFlux(KavraLayers(Rock(), 1000), t, Threads()), std::invalid_argument);
   KavraSampleSettings sample;
   sample.radius = -1;
   EXPECT_THROW(KavraFluxSampler(Rock(), s, sample, Threads()), std::invalid_argument);
}

} // namespace
