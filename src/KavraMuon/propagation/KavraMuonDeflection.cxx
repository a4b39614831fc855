// Deflections: multiple Coulomb scattering along a step (Highland width,
// correlated Gaussian angle and lateral offset in two planes), the angle of
// a bremsstrahlung, pair, photonuclear or knock-on interaction, and the
// rotation from the muon's own frame into the lab frame.
#include "KavraMuon.h"

#include "KavraDirectionFrame.h"
#include "KavraGaussianQuantile.h"
#include "KavraKnockOn.h"
#include "KavraProcessRegistry.h"
#include "KavraTables.h"
#include "KavraUniformDraws.h"
#include "TMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

using namespace kavramuon;

namespace {

using Angles = KavraDirectionFrame;

// Local frame of MultipleScattering: local z along (Θ, Φ), local x towards
// growing Θ, local y towards growing Φ.
inline void ToLab(const Angles &f, double w1, double w2, double w3, double &X, double &Y, double &Z)
{
   X = f.sT * f.cP * w3 + f.cT * f.cP * w1 - f.sP * w2;
   Y = f.sT * f.sP * w3 + f.cT * f.sP * w1 + f.cP * w2;
   Z = f.cT * w3 - f.sT * w1;
}

// The rotation of RotoTranslation: by Theta about the horizontal axis
// (-sin Phi, cos Phi, 0), with Theta = ACos(uz) (clamped) and Phi =
// ATan2(uy, ux) (0 on the z axis) of the reference direction, or the
// angles of its frame; it takes the local z axis to that direction.
struct Rotation {
   double R[3][3];
   explicit Rotation(const KavraTrack &reference) : Rotation(Angles::Of(reference.ux, reference.uy, reference.uz, 1.))
   {
   }
   explicit Rotation(const Angles &f)
   {
      const double sT = f.sT, cT = f.cT, sP = f.sP, cP = f.cP;
      const double rows[3][3] = {{cT * cP * cP + sP * sP, cT * cP * sP - cP * sP, sT * cP},
                                 {cT * cP * sP - cP * sP, cT * sP * sP + cP * cP, sT * sP},
                                 {-sT * cP, -sT * sP, cT}};
      for (int i = 0; i < 3; ++i)
         for (int j = 0; j < 3; ++j) R[i][j] = rows[i][j];
   }
   // R w, into (X, Y, Z).
   void Turn(const double (&w)[3], double &X, double &Y, double &Z) const
   {
      X = R[0][0] * w[0] + R[0][1] * w[1] + R[0][2] * w[2];
      Y = R[1][0] * w[0] + R[1][1] * w[1] + R[1][2] * w[2];
      Z = R[2][0] * w[0] + R[2][1] * w[1] + R[2][2] * w[2];
   }
};

// R w of Rotation for the direction of a deflection, from the frame of the
// reference direction: the z component as R forms it, the transverse ones
// as w + (cos Phi, sin Phi) ((cos Theta - 1) (cos Phi w_x + sin Phi w_y) +
// sin Theta w_z), R's rows to rounding (cos^2 Phi + sin^2 Phi = 1).
inline void TurnDirection(const Angles &f, const double (&w)[3], double &X, double &Y, double &Z)
{
   const double k = (f.cT - 1) * (f.cP * w[0] + f.sP * w[1]) + f.sT * w[2];
   X = w[0] + f.cP * k;
   Y = w[1] + f.sP * k;
   Z = -f.sT * f.cP * w[0] + -f.sT * f.sP * w[1] + f.cT * w[2];
}

// Highland's plane-angle width (rad) after r radiation lengths for a
// particle of momentum times velocity beta p (GeV), given as 1 / (beta p):
// 13.6 MeV / (beta p) sqrt(r) (1 + 0.088 log10 r), with 0.088 log10 r
// formed as (0.088 / ln 10) ln r (the natural logarithm costs less).
inline double HighlandWidth(double inverseBetaP, double r)
{
   constexpr double kLogSlope = 0.088 / kLn10;
   return kHighland * inverseBetaP * std::sqrt(r) * (1 + kLogSlope * std::log(r));
}

// Scales (a, b) back to length 1 when it is longer; shorter pairs are left
// exactly as they are.
inline void BoundToUnitDisc(double &a, double &b)
{
   const double length2 = a * a + b * b;
   if (length2 <= 1) return;
   const double length = std::sqrt(length2);
   a /= length;
   b /= length;
}

} // namespace

KavraTrack KavraMuon::MultipleScattering(KavraTrack track)
{
   const KavraContinuousStep continuous = fContinuousModel == KavraContinuousModel::kIntegrated && fState.length > 0
                                             ? fTables->Range().Advance(track.energy, fState.length)
                                             : KavraContinuousStep{};
   KavraDirectionFrame after;
   KavraStep step = fState;
   step.track = track;
   WithDraws(fEngine, *fRandom, fMersenne, [&](auto &draw) { Scatter(step, continuous, after, draw); });
   return step.track;
}

template <class Draw>
void KavraMuon::Scatter(KavraStep &step, const KavraContinuousStep &continuous, KavraDirectionFrame &after,
                        Draw &draw) const
{
   KavraTrack &track = step.track;
   const double length = step.length;
   // A step of no length scatters nothing (and log r would be -inf).
   if (!(length > 0)) {
      after = Angles::Of(track.ux, track.uy, track.uz, 1.);
      return;
   }

   const double r = length * fTables->InverseX0();
   // Offsets per unit path and angles in the two planes, from four draws.
   double dx, thetaX, dy, thetaY;
   if (fContinuousModel == KavraContinuousModel::kFrozen) {
      // Highland's width at the momentum of the start of the step; the
      // offset is theta0 (z1 / sqrt 12 + z2 / 2), the angle theta0 z2.
      // Four draws in turn, the quantiles written out (not a loop) so that
      // their independent polynomials overlap, also with the width's
      // logarithm.
      const double u0 = draw(), u1 = draw(), u2 = draw(), u3 = draw();
      const double z[4] = {GaussianQuantile(u0), GaussianQuantile(u1), GaussianQuantile(u2), GaussianQuantile(u3)};
      const double E = track.energy;
      const double theta0 = HighlandWidth(E / (E * E - kMuonMass2), r); // beta p = p^2 / E
      const double g[4] = {theta0 * z[0], theta0 * z[1], theta0 * z[2], theta0 * z[3]};
      dx = (g[0] * kInverseSqrt3 + g[1]) / 2;
      thetaX = g[1];
      dy = (g[2] * kInverseSqrt3 + g[3]) / 2;
      thetaY = g[3];
   } else {
      // Fermi-Eyges moments along the continuous solution: with k(s) ds the
      // plane-angle variance gained over ds (Highland's factor of the whole
      // step times ds / (beta p)^2), the angle variance is the integral of k,
      // the angle-offset covariance that of (x - s) k and the offset
      // variance that of (x - s)^2 k. For a constant momentum they give the
      // frozen form above.
      const std::array<double, 3> A = fTables->Range().ScatteringMoments(continuous);
      const double w = HighlandWidth(1., r); // per sqrt(metre / (beta p)^2) ...
      const double perPath = 1 / length;
      const double k = w * w * perPath; // ... of the step
      const double sigmaAngle = std::sqrt(k * A[0]);
      const double along = sigmaAngle > 0 ? k * A[1] * perPath / sigmaAngle : 0.;
      const double sigmaOffset = std::sqrt(std::max(k * A[2] * perPath * perPath - along * along, 0.));
      const double u0 = draw(), u1 = draw(), u2 = draw(), u3 = draw();
      const double z[4] = {GaussianQuantile(u0), GaussianQuantile(u1), GaussianQuantile(u2), GaussianQuantile(u3)};
      dx = sigmaOffset * z[0] + along * z[1];
      thetaX = sigmaAngle * z[1];
      dy = sigmaOffset * z[2] + along * z[3];
      thetaY = sigmaAngle * z[3];
   }
   // Near the end of the range the Highland width reaches 1 and more: a
   // transverse pair longer than 1 is cut back to length 1 (a turn, or an
   // offset per unit path, of 90 degrees), so that the direction stays a
   // unit vector and the step's chord is never longer than its path.
   BoundToUnitDisc(dx, dy);
   BoundToUnitDisc(thetaX, thetaY);
   const double dz = std::sqrt(std::max(1 - (dx * dx + dy * dy), 0.));
   const double wz = std::sqrt(std::max(1 - (thetaX * thetaX + thetaY * thetaY), 0.));

   // Rounding can leave |uz| a hair above 1: clamped, as acos needs. On the
   // z axis atan2(+-0, +-0) is 0 or +-pi, whose cosine follows the sign of ux.
   const Angles frame = Angles::Of(track.ux, track.uy, track.uz, std::copysign(1., track.ux));

   double X, Y, Z;
   ToLab(frame, dx, dy, dz, X, Y, Z);
   track.x += length * X;
   track.y += length * Y;
   track.z += length * Z;

   double Ux, Uy, Uz;
   ToLab(frame, thetaX, thetaY, wz, Ux, Uy, Uz);
   // The orthonormal frame turns a unit vector: the new direction is one to
   // rounding, its components as they come (a polar angle taken from Uz
   // alone would be lost near the axis, where Uz rounds to 1).
   track.ux = Ux;
   track.uy = Uy;
   track.uz = Uz;
   // The frame of the new direction, for the interaction at the end of the
   // step.
   after = Angles::Of(track.ux, track.uy, track.uz, 1.);
}

template void KavraMuon::Scatter(KavraStep &, const KavraContinuousStep &, KavraDirectionFrame &,
                                 KavraBasicDraws &) const;
template void KavraMuon::Scatter(KavraStep &, const KavraContinuousStep &, KavraDirectionFrame &,
                                 KavraMersenneDraws &) const;

namespace {

// Interaction angles (theta, phi) of bremsstrahlung (`brem`) or pair
// production for a muon of `energy` (lnEnergy its natural logarithm) losing
// the fraction out.v.
template <class Draw>
std::pair<double, double> BremPairAngles(double energy, double lnEnergy, const StochasOut &out, bool brem, Draw &draw)
{
   const double E = energy;
   const double v = out.v;
   double thetaR;
   if (brem) {
      // The powers of E as exponentials of ln E, Z^(-1/4) as two square
      // roots: the same to a few units in the last place, at a fraction of
      // the cost of pow.
      const double Z = PdgToZ(out.pdg);
      const double A1 = 0.092 * std::exp(lnEnergy * (-1. / 3.));
      const double B1 = (0.052 / E) / std::sqrt(std::sqrt(Z));
      const double C1 = 0.22 * std::exp(lnEnergy * -0.92);
      const double theta1 = std::max(std::min(A1 * std::sqrt(v), B1), C1 * v);
      if (v <= 0.5) {
         thetaR = theta1;
      } else {
         const double D1 = 0.26 * std::exp(lnEnergy * -0.91);
         const double G = 0.81 * std::sqrt(E) / (std::sqrt(E) + 1.8);
         const double theta2 = D1 * std::pow(v, 1 + G) * std::pow(1 - v, -G);
         if (theta2 < 0.2) {
            thetaR = theta2;
         } else {
            // theta2's value at v = 0.5, continued as (1 - v)^(-1/2).
            thetaR = D1 * std::pow(0.5, 1 + G) * std::pow(0.5, -G) / std::pow(0.5, -0.5) * std::pow(1 - v, -0.5);
         }
      }
   } else {
      // Van Ginneken, Nucl. Instrum. Meth. A251 (1986) 21, for a muon (E in GeV):
      // (2.3 + ln E) / ((1 - v) E) ((v - 2 m_e / E) / v)^2
      //    min(0.00089 v^(1/4) (1 + 1.5e-5 E) + 0.032 v / (1 + v), 0.1),
      // over one denominator: with w = E v and the min taken times 1 + v,
      // (2.3 + ln E) (w - 2 m_e)^2
      //    min(0.00089 v^(1/4) (1 + 1.5e-5 E) (1 + v) + 0.032 v, 0.1 (1 + v))
      //    / ((1 - v) E (1 + v) w^2).
      const double w = E * v;
      const double d = w - kTwoElectronMass;
      const double onePlusV = 1 + v;
      const double m =
         std::min(0.00089 * std::sqrt(std::sqrt(v)) * (1 + 1.5e-05 * E) * onePlusV + 0.032 * v, 0.1 * onePlusV);
      thetaR = (2.3 + lnEnergy) * (d * d) * m / ((1 - v) * E * onePlusV * (w * w));
   }

   // Density (2 theta / thetaR^2) exp(-theta^2 / thetaR^2), cut at pi.
   double theta;
   do {
      theta = std::sqrt(-thetaR * thetaR * std::log(draw()));
   } while (theta > kPi);
   const double phi = kTwoPi * draw();
   return {theta, phi};
}

// Interaction angles (theta, phi) of a photonuclear interaction.
template <class Draw>
std::pair<double, double> NuclAngles(double energy, const StochasOut &out, Draw &draw)
{
   // Two-body kinematics of the muon vertex, v the fraction of the energy
   // lost: E' = (1 - v) E, photon energy nu = v E, Q^2 from
   // Q^2_min = (m v)^2 / (1 - v) up to 2 M_p nu, and
   // sin^2(theta / 2) = (Q^2 - Q^2_min) / (4 p p') with
   // 4 p p' = 4 ((1 - v) E^2 - m^2) - 2 Q^2_min.
   const double E = energy;
   const double v = out.v;
   const double nu = v * E;
   const double t1 = std::min(nu * nu, 0.4); // GeV^2
   const double a = (v * kMuonMass) * (v * kMuonMass) / (1 - v);
   const double b = kTwoProtonMass * nu;
   // Inverse of the distribution with density ~ 1/t - 1/(t + t1) on [a, b].
   const double u = draw();
   const double q = ((a + t1) * b) / ((b + t1) * a);
   const double t = b * t1 / (std::pow(q, u) * (b + t1) - b);
   double s = (t - a) / (4 * ((1 - v) * E * E - kMuonMass2) - 2 * a);
   if (s < 0) s = -s;
   const double theta = 2 * TMath::ASin(std::sqrt(s));
   const double phi = kTwoPi * draw();
   return {theta, phi};
}

} // namespace

std::pair<double, double> KavraMuon::BremPairScattering(double energy, StochasOut out, std::string process)
{
   const KavraProcess p = KavraProcessFromName(process);
   if (p == KavraProcess::kIon)
      throw std::invalid_argument("KavraMuon: BremPairScattering takes \"Brem\", \"Pair\" or \"Nucl\", not \"Ion\"");
   const bool brem = p == KavraProcess::kBrem;
   return WithDraws(fEngine, *fRandom, fMersenne,
                    [&](auto &draw) { return BremPairAngles(energy, std::log(energy), out, brem, draw); });
}

std::pair<double, double> KavraMuon::NuclScattering(double energy, StochasOut out)
{
   return WithDraws(fEngine, *fRandom, fMersenne, [&](auto &draw) { return NuclAngles(energy, out, draw); });
}

template <class Draw>
void KavraMuon::Deflect(KavraTrack &track, const KavraDirectionFrame *frame, KavraProcess process, double energy,
                        double lnEnergy, const StochasOut &out, Draw &draw)
{
   const KavraDeflection deflection = KavraProcessEntryOf(process).deflection;
   std::pair<double, double> angles;
   switch (deflection) {
   case KavraDeflection::kNuclAngle: angles = NuclAngles(energy, out, draw); break;
   case KavraDeflection::kKnockOnAngle: {
      // Two-body kinematics on an electron at rest gives the sine itself;
      // the azimuth is uniform.
      const double sinTheta = KnockOnMuonSine(energy, out.v);
      const double phi = kTwoPi * draw();
      const double local[3] = {sinTheta * std::cos(phi), sinTheta * std::sin(phi),
                               std::sqrt((1 - sinTheta) * (1 + sinTheta))};
      TurnDirection(frame ? *frame : Angles::Of(track.ux, track.uy, track.uz, 1.), local, track.ux, track.uy, track.uz);
      return;
   }
   case KavraDeflection::kBremAngle:
   case KavraDeflection::kPairAngle:
      angles = BremPairAngles(energy, lnEnergy, out, deflection == KavraDeflection::kBremAngle, draw);
      break;
   }
   const double theta = angles.first;
   const double phi = angles.second;
   // New direction in the muon's own frame, then turned into the lab frame.
   double sinTheta, cosTheta;
   SmallAngleSinCos(theta, sinTheta, cosTheta);
   const double local[3] = {sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
   TurnDirection(frame ? *frame : Angles::Of(track.ux, track.uy, track.uz, 1.), local, track.ux, track.uy, track.uz);
}

template void KavraMuon::Deflect(KavraTrack &, const KavraDirectionFrame *, KavraProcess, double, double,
                                 const StochasOut &, KavraBasicDraws &);
template void KavraMuon::Deflect(KavraTrack &, const KavraDirectionFrame *, KavraProcess, double, double,
                                 const StochasOut &, KavraMersenneDraws &);

KavraTrack KavraMuon::RotoTranslation(KavraTrack track0, KavraTrack track)
{
   const Rotation R(track0);
   KavraTrack out = track;
   const double position[3] = {track.x, track.y, track.z}, direction[3] = {track.ux, track.uy, track.uz};
   R.Turn(position, out.x, out.y, out.z);
   out.x += track0.x;
   out.y += track0.y;
   out.z += track0.z;
   R.Turn(direction, out.ux, out.uy, out.uz);
   return out;
}
