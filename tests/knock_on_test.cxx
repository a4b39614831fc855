// Knock-on electrons: the spin-1/2 cross section and its radiative
// correction against the formulas written out here from the PDG review and
// Kelner, Kokoulin and Petrukhin; the two-body limits and the muon's angle
// against closed-form kinematics; the split of the Bethe-Bloch loss at a cut
// (restricted loss + the knock-on loss above the cut, integrated here by an
// independent quadrature = the full loss); and the precise ionization loss,
// alone and with the radiative losses, against the PDG muon tables for
// water and standard rock.
#include "KavraBrem.h"
#include "KavraIon.h"
#include "KavraKnockOn.h"
#include "KavraMedia.h"
#include "KavraNucl.h"
#include "KavraPair.h"
#include "pdg_water_table.h"
#include "reference_integral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

const double kMuon = 0.105658357, kElectron = 0.0005109989, kAlpha = 0.007297352533285885;
const double kAvogadro = 6.02214179e23;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The largest transfer in the PDG review's form,
// W = 2 m_e beta^2 gamma^2 / (1 + 2 gamma m_e / M + (m_e / M)^2).
double WMax(double E)
{
   const double gamma = E / kMuon, bg2 = gamma * gamma - 1;
   return 2 * kElectron * bg2 / (1 + 2 * gamma * kElectron / kMuon + std::pow(kElectron / kMuon, 2));
}

// The PDG review's spin-1/2 knock-on spectrum per electron, d sigma / dT =
// 2 pi r_e^2 m_e / beta^2 / T^2 [1 - beta^2 T / W + T^2 / (2 E^2)] (cm2/GeV),
// times Kelner, Kokoulin and Petrukhin's radiative factor when asked.
double Spectrum(double E, double T, bool radiative)
{
   const double re = kAlpha * 3.8616e-11; // alpha times the reduced Compton wavelength
   const double gamma = E / kMuon, beta2 = 1 - 1 / (gamma * gamma), W = WMax(E);
   double value = 2 * 3.1415927 * re * re * kElectron / beta2 / (T * T) * (1 - beta2 * T / W + T * T / (2 * E * E));
   if (radiative)
      value *= 1 + kAlpha / (2 * 3.1415927) * std::log(1 + 2 * T / kElectron) *
                      std::log(4 * kElectron * E * (E - T) / (kMuon * kMuon * (2 * T + kElectron)));
   return value;
}

struct Element {
   double Z, A;
};
const Element kElements[] = {{1, 1}, {8, 16}, {26, 56}, {11, 22}};

// The loss above vcut by the Simpson rules of reference_integral.h,
// GeV cm2/g: N_A / A times E times the integral of v dsigma/dv.
double KnockOnLossAbove(double E, double Z, double A, double vcut, bool radiative)
{
   const double vmax = KnockOnVMax(E);
   if (vcut >= vmax) return 0;
   const auto f = [&](double v) { return v * KnockOnXSecDiff(E, Z, v, radiative); };
   return kAvogadro / A * E * reference::IntegralOverV(f, vcut, vmax, 20000);
}

TEST(KnockOnCrossSection, IsThePublishedSpectrumUpToTheTwoBodyMaximum)
{
   for (double E : {0.2, 1., 10., 1e3, 1e5, 1e9}) {
      // The two-body maximum, in two arrangements.
      EXPECT_NEAR(KnockOnVMax(E) * E / WMax(E), 1, 1e-12) << "E " << E;
      for (bool radiative : {false, true})
         for (const Element &e : kElements)
            for (double f : {1e-6, 1e-3, 0.1, 0.5, 0.9, 1.}) {
               const double v = f * KnockOnVMax(E), T = v * E;
               if (T < 1e-6) continue;
               const double expected = e.Z * E * Spectrum(E, T, radiative);
               EXPECT_NEAR(KnockOnXSecDiff(E, e.Z, v, radiative) / expected, 1, 1e-12)
                  << "E " << E << " Z " << e.Z << " v/vmax " << f << (radiative ? " with" : " without")
                  << " the radiative factor";
            }
   }
   // At high energy the muon keeps about (m_mu^2 + m_e^2) / (2 m_e) (10.9 GeV):
   // 1 - v_max ~ (m_mu^2 + m_e^2) / (2 m_e E).
   EXPECT_NEAR((1 - KnockOnVMax(1e9)) / ((kMuon * kMuon + kElectron * kElectron) / (2 * kElectron * 1e9)), 1, 1e-6);
}

TEST(KnockOnCrossSection, ZeroOutsideItsDomainAndNeverNaN)
{
   const double vmax = KnockOnVMax(100);
   for (bool radiative : {false, true}) {
      EXPECT_EQ(KnockOnXSecDiff(100, 8, 0, radiative), 0);
      EXPECT_EQ(KnockOnXSecDiff(100, 8, -0.1, radiative), 0);
      EXPECT_EQ(KnockOnXSecDiff(100, 8, std::nextafter(vmax, 1.), radiative), 0);
      EXPECT_GT(KnockOnXSecDiff(100, 8, vmax, radiative), 0);
      EXPECT_EQ(KnockOnXSecDiff(kMuon, 8, 1e-3, radiative), 0) << "at rest";
      EXPECT_EQ(KnockOnXSecDiff(0.05, 8, 1e-3, radiative), 0) << "below the muon mass";
      EXPECT_EQ(KnockOnXSecDiff(100, 0.5, 1e-3, radiative), 0) << "no electrons";
      EXPECT_EQ(KnockOnXSecDiff(100, 8, kNaN, radiative), 0);
      EXPECT_EQ(KnockOnXSecDiff(kInf, 8, 0.5, radiative), 0);
      for (double E : {0.1057, 0.11, 1., 1e4, 1e11})
         for (double v = 1e-12; v <= 1; v *= 1.7) {
            const double value = KnockOnXSecDiff(E, 82, v, radiative);
            EXPECT_TRUE(value >= 0 && std::isfinite(value)) << "E " << E << " v " << v << ": " << value;
         }
   }
   EXPECT_EQ(KnockOnVMax(kMuon), 0);
   EXPECT_EQ(KnockOnVMax(0.01), 0);
   // The integrals stay finite where there is nothing to integrate.
   const KavraKnockOn knockOn(true);
   for (double E : {kMuon, kInf, kNaN}) {
      EXPECT_EQ(knockOn.SigmaTot(E, 8, 16, 0.003, 1), 0) << E;
      EXPECT_EQ(knockOn.BCoeff(E, 8, 16), 0) << E;
      EXPECT_EQ(knockOn.Lambda(E, 8, 16), kInf) << E;
   }
   EXPECT_EQ(knockOn.dE_dx(kMuon, 8, 16), 0);
}

TEST(KnockOnCrossSection, IntegralsAreTheClosedForms)
{
   // Without the radiative factor, the spectrum integrates in closed form:
   // sigma = C [1/Tc - 1/W - beta^2 / W ln(W / Tc) + (W - Tc) / (2 E^2)],
   // loss = C [ln(W / Tc) - beta^2 (W - Tc) / W + (W^2 - Tc^2) / (4 E^2)],
   // C = 2 pi r_e^2 m_e Z / beta^2; the library converges to 1e-4.
   const KavraKnockOn knockOn;
   const double re = kAlpha * 3.8616e-11;
   for (double E : {1., 10., 1e3, 1e6})
      for (double vcut : {1e-4, 0.003, 0.05}) {
         const double W = WMax(E), Tc = vcut * E;
         if (Tc >= W) continue;
         const double beta2 = 1 - kMuon * kMuon / (E * E), C = 2 * 3.1415927 * re * re * kElectron * 8 / beta2;
         const double sigma = C * (1 / Tc - 1 / W - beta2 / W * std::log(W / Tc) + (W - Tc) / (2 * E * E));
         const double loss = C * (std::log(W / Tc) - beta2 * (W - Tc) / W + (W * W - Tc * Tc) / (4 * E * E));
         EXPECT_NEAR(knockOn.SigmaTot(E, 8, 16, vcut, 1) / sigma, 1, 2e-4) << "E " << E << " vcut " << vcut;
         EXPECT_NEAR(knockOn.dE_dx(E, 8, 16, vcut, 1) / (kAvogadro / 16 * loss), 1, 2e-4)
            << "E " << E << " vcut " << vcut;
         EXPECT_NEAR(knockOn.Lambda(E, 8, 16, vcut, 1) * kAvogadro / 16 * sigma, 1, 2e-4);
      }
   // The composition forms weight the elements by mass fraction.
   const std::map<int, double> water = kavramuon::MediumPreset("water").composition;
   const double wH = water.at(1000010010), wO = water.at(1000080160);
   EXPECT_NEAR(knockOn.BCoeff(1e3, water, 0.003, 1),
               wH * knockOn.BCoeff(1e3, 1, 1, 0.003, 1) + wO * knockOn.BCoeff(1e3, 8, 16, 0.003, 1), 1e-15);
   EXPECT_NEAR(1 / knockOn.Lambda(1e3, water, 0.003, 1),
               wH / knockOn.Lambda(1e3, 1, 1, 0.003, 1) + wO / knockOn.Lambda(1e3, 8, 16, 0.003, 1), 1e-9);
   // Above the two-body maximum there is nothing to interact with.
   EXPECT_EQ(knockOn.SigmaTot(10, 8, 16, 0.9, 1), 0);
   EXPECT_EQ(knockOn.Lambda(10, water, 0.9, 1), kInf);
}

TEST(KnockOnLoss, RestrictedPlusKnockOnAboveTheCutIsTheFullLoss)
{
   // The restricted Bethe-Bloch loss below v_cut E and the loss of the
   // knock-on electrons above it, integrated here by Simpson's rule, add up
   // to the full loss of KavraIon (within 0.1 %; measured below 1e-6).
   const KavraIon ion;
   for (bool radiative : {false, true}) {
      const KavraKnockOn knockOn(radiative);
      for (const Element &e : kElements)
         for (double E : {0.3, 1., 10., 1e3, 1e5, 1e8})
            for (double vcut : {1e-4, 0.003, 0.05, 0.3}) {
               const double full = radiative ? knockOn.IonizationLoss(E, e.Z, e.A) : KavraIon().ACoeff(E, e.Z, e.A);
               const double split =
                  knockOn.RestrictedLoss(E, e.Z, e.A, vcut) + KnockOnLossAbove(E, e.Z, e.A, vcut, radiative);
               EXPECT_NEAR(split / full, 1, 1e-3) << "Z " << e.Z << " E " << E << " vcut " << vcut
                                                  << (radiative ? " with" : " without") << " radiative corrections";
            }
   }
   // No cut inside the spectrum: the full loss, to the last bit without the
   // radiative correction.
   const KavraKnockOn born;
   for (const Element &e : kElements)
      for (double E : {0.3, 10., 1e4}) {
         EXPECT_EQ(born.RestrictedLoss(E, e.Z, e.A, 1), KavraIon().ACoeff(E, e.Z, e.A));
         EXPECT_EQ(born.IonizationLoss(E, e.Z, e.A), KavraIon().ACoeff(E, e.Z, e.A));
      }
   const std::map<int, double> water = kavramuon::MediumPreset("water").composition;
   EXPECT_EQ(born.IonizationLoss(10, water), KavraIon().ACoeff(10, water));
}

TEST(KnockOnLoss, RadiativeCorrectionIsThePdgLeadingLogarithm)
{
   // The integral of the corrected spectrum over all transfers adds to the
   // loss what the PDG review gives in the leading-logarithm approximation,
   // (K / 4 pi) (Z / A) alpha [ln(2E / m_mu) - ln(2 W / m_e) / 3] ln^2(2 W / m_e),
   // K = 4 pi N_A r_e^2 m_e: within 5 % of the correction from 100 GeV on
   // (measured 3 to 4 %; the approximation drops terms of order one
   // against its logarithms).
   const double re = kAlpha * 3.8616e-11, K = 4 * 3.1415927 * kAvogadro * re * re * kElectron;
   const KavraKnockOn born(false), radiative(true);
   for (double E : {1e2, 1e3, 1e4, 1e5}) {
      const double W = WMax(E), U = std::log(2 * W / kElectron);
      const double pdg = K / (4 * 3.1415927) * 0.5 * kAlpha * (std::log(2 * E / kMuon) - U / 3) * U * U;
      const double correction = radiative.IonizationLoss(E, 8, 16) - born.IonizationLoss(E, 8, 16);
      EXPECT_NEAR(correction / pdg, 1, 0.05) << "E " << E;
   }
}

TEST(KnockOnLoss, RefusesACutThatIsNotAPositiveFraction)
{
   const KavraKnockOn knockOn;
   const std::map<int, double> water = kavramuon::MediumPreset("water").composition;
   for (double vcut : {0., -0.1, kNaN}) {
      EXPECT_THROW(knockOn.RestrictedLoss(10, 8, 16, vcut), std::invalid_argument) << vcut;
      EXPECT_THROW(knockOn.RestrictedLoss(10, water, vcut), std::invalid_argument) << vcut;
      EXPECT_THROW(knockOn.RestrictedLoss(10, water, *kavramuon::MediumPreset("water").ionization, vcut),
                   std::invalid_argument)
         << vcut;
   }
   EXPECT_THROW(knockOn.RestrictedLoss(10, 85, 210, 0.01), std::invalid_argument) << "element outside the table";
   kavramuon::KavraIonConstants broken = *kavramuon::MediumPreset("water").ionization;
   for (double I : {0., -75., kNaN}) {
      broken.I = I;
      EXPECT_THROW(knockOn.IonizationLoss(10, water, broken), std::invalid_argument) << "I " << I;
   }
   broken.I = 75;
   broken.a = kInf;
   EXPECT_THROW(knockOn.IonizationLoss(10, water, broken), std::invalid_argument);
   EXPECT_EQ(knockOn.RestrictedLoss(kMuon, 8, 16, 0.01), 0) << "at rest";
   // The restricted loss grows with the cut and never passes the full loss.
   double last = 0;
   for (double vcut = 1e-6; vcut < 1; vcut *= 3) {
      const double loss = knockOn.RestrictedLoss(1e3, 8, 16, vcut);
      EXPECT_GE(loss, last) << vcut;
      EXPECT_LE(loss, KavraIon().ACoeff(1e3, 8, 16)) << vcut;
      last = loss;
   }
}

TEST(KnockOnDeflection, FollowsTwoBodyKinematics)
{
   for (double E : {0.3, 1., 10., 1e3, 1e6}) {
      const double vmax = KnockOnVMax(E);
      // Fractions of v_max spaced in ln f and in ln(1 - f): at high energy
      // the muon turns most where it keeps about 10.9 GeV, close to v_max.
      std::vector<double> fractions;
      for (double f = 1e-6; f < 0.5; f *= 1.05) fractions.push_back(f);
      for (double g = 1e-9; g <= 0.5; g *= 1.05) fractions.push_back(1 - g);
      double largest = 0;
      for (double f : fractions) {
         const double v = f * vmax, theta = KnockOnMuonAngle(E, v);
         const long double e = E, m = kMuon, me = kElectron, T = static_cast<long double>(v) * e;
         const long double ef = e - T, p = std::sqrt(e * e - m * m), pf = std::sqrt(ef * ef - m * m);
         const long double pe = std::sqrt(T * (T + 2 * me));
         // The invariant momentum transfer, -2 m_e T on the electron's
         // side: cos theta = (E E' - m_mu^2 - m_e T) / (p p'), precise in
         // long double for angles above 1e-4. Within 1e-6: a v within 1e-9
         // of v_max leaves the angle only to the precision of v_max in double.
         const long double cosTheta = (e * ef - m * m - me * T) / (p * pf);
         if (theta > 1e-4) {
            EXPECT_NEAR(theta / static_cast<double>(std::acos(cosTheta)), 1, 1e-6) << E << " " << v;
         }
         // Momentum balance across the beam with the electron's angle,
         // cos theta_e = T (E + m_e) / (p_e p), where long double resolves
         // 1 - cos theta_e (the electron flies almost straight on near v_max).
         const long double cosElectron = T * (e + me) / (pe * p);
         const long double across = pe * std::sqrt(1 - cosElectron * cosElectron);
         if (1 - cosElectron > 1e-12L) {
            EXPECT_NEAR(static_cast<double>(pf * std::sin(static_cast<long double>(theta)) / across), 1, 1e-6)
               << E << " " << v;
         }
         largest = std::max(largest, theta);
      }
      // A heavy projectile on a light target turns by at most about
      // m_e / m_mu (exactly arcsin(m_e / m_mu) at rest, tan theta_max =
      // m_e / m_mu up to terms in m_e / E above).
      EXPECT_LE(largest, std::atan(kElectron / kMuon) * (1 + 1e-4)) << E;
      if (E >= 10) {
         EXPECT_NEAR(largest / std::atan(kElectron / kMuon), 1, 1e-2) << E;
      }
      EXPECT_EQ(KnockOnMuonAngle(E, vmax), 0) << "the electron takes all the transverse momentum";
      EXPECT_EQ(KnockOnMuonAngle(E, 0), 0);
      EXPECT_EQ(KnockOnMuonAngle(E, std::nextafter(vmax, 1.)), 0);
      EXPECT_EQ(KnockOnMuonAngle(E, kNaN), 0);
   }
}

// Ionization loss of the PDG tables against the precise ionization: the
// medium's own constants and the radiative corrections, as the tables have
// them, within 1 % from 10 GeV to 100 TeV (measured within 0.4 %).
struct TableCase {
   const char *medium;
   std::vector<pdg::Row> (*rows)();
};

class PdgIonization : public ::testing::TestWithParam<TableCase> {};

TEST_P(PdgIonization, PreciseIonizationIsOnTheTables)
{
   const kavramuon::KavraMedium medium = kavramuon::MediumPreset(GetParam().medium);
   ASSERT_TRUE(medium.ionization.has_value()) << medium.name << " has published constants";
   const std::vector<pdg::Row> rows = GetParam().rows();
   ASSERT_GE(rows.size(), 5u) << "table missing in " << KAVRAMUON_DATA_DIR;
   const KavraKnockOn precise(true);
   int compared = 0;
   for (const pdg::Row &r : rows) {
      if (r.T < 1e4 || r.T > 1e8) continue;
      const double loss = precise.IonizationLoss(r.E(), medium.composition, *medium.ionization);
      EXPECT_NEAR(loss / (r.ionization / 1000), 1, 0.01) << medium.name << " T " << r.T << " MeV";
      ++compared;
   }
   EXPECT_GE(compared, 5);
}

TEST_P(PdgIonization, PreciseTotalLossIsOnTheTables)
{
   // The whole mean loss of a precise set: this ionization, bremsstrahlung
   // with the atomic electrons' own term, pair production and photonuclear
   // interaction, against the tables' sum, within 1 % from 10 GeV to
   // 100 TeV (measured within 0.4 %).
   const kavramuon::KavraMedium medium = kavramuon::MediumPreset(GetParam().medium);
   const KavraKnockOn ionization(true);
   KavraBrem brem(KavraBremModel::kKelnerKokoulinPetrukhin);
   KavraPair pair;
   KavraNucl nucl;
   for (const pdg::Row &r : GetParam().rows()) {
      if (r.T < 1e4 || r.T > 1e8) continue;
      const double E = r.E();
      const double loss = ionization.IonizationLoss(E, medium.composition, *medium.ionization) +
                          E * (brem.BCoeff(E, medium.composition) + pair.BCoeff(E, medium.composition) +
                               nucl.BCoeff(E, medium.composition));
      const double table = (r.ionization + r.brems + r.pair + r.photonuclear) / 1000;
      EXPECT_NEAR(loss / table, 1, 0.01) << medium.name << " T " << r.T << " MeV";
   }
}

INSTANTIATE_TEST_SUITE_P(Media, PdgIonization,
                         ::testing::Values(TableCase{"water", pdg::WaterRows},
                                           TableCase{"standard-rock", pdg::StandardRockRows}),
                         [](const ::testing::TestParamInfo<TableCase> &info) {
                            return std::string(info.param.medium) == "water" ? "Water" : "StandardRock";
                         });

TEST(PdgIonization, StandardRockPresetTakesStandardRocksOwnConstants)
{
   // Its pseudo-nuclide (Z 11, A 22) is not sodium: with standard rock's own
   // constants the default loss is within 1 % of the table at 10 GeV, where
   // the radiative corrections are small (sodium's made it +2.9 %).
   const kavramuon::KavraMedium rock = kavramuon::MediumPreset("standard-rock");
   for (const pdg::Row &r : pdg::StandardRockRows())
      if (r.T == 1e4) {
         EXPECT_NEAR(KavraIon().ACoeff(r.E(), rock.composition) / (r.ionization / 1000), 1, 0.01);
      }
   // The preset's compound constants are those its pseudo-nuclide takes.
   EXPECT_EQ(KavraKnockOn().IonizationLoss(1e3, rock.composition, *rock.ionization),
             KavraIon().ACoeff(1e3, rock.composition));
   // Water has its own, ice and sea water none published.
   EXPECT_EQ(kavramuon::MediumPreset("water").ionization->I, 75.0);
   EXPECT_FALSE(kavramuon::MediumPreset("ice").ionization.has_value());
   EXPECT_FALSE(kavramuon::MediumPreset("sea-water").ionization.has_value());
}

} // namespace
