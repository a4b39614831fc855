// Deflections: multiple Coulomb scattering along a step (Highland width,
// correlated Gaussian angle and lateral offset in two planes), the angle of
// a bremsstrahlung, pair or photonuclear interaction, and the rotation from
// the muon's own frame into the lab frame.
#include "KavraMuon.h"

#include "KavraRangeTable.h"
#include "TMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

using namespace kavramuon;

namespace {

// Sines and cosines of the polar angle Θ = acos(uz) (uz clamped to [-1, 1])
// and of the azimuth Φ of a direction, taken straight from its components:
// sin Θ = sqrt(1 - uz^2), cos Φ = ux / rho, sin Φ = uy / rho with rho the
// transverse length. A direction along the z axis has rho = 0; its azimuth
// is then the one given by the caller (that of atan2 of two zeros).
struct Angles {
   double sT, cT, sP, cP;
   Angles(double ux, double uy, double uz, double cPhiOnAxis)
   {
      cT = std::min(1., std::max(-1., uz));
      sT = std::sqrt(1 - cT * cT);
      const double rho = std::sqrt(ux * ux + uy * uy);
      if (rho > 0) {
         cP = ux / rho;
         sP = uy / rho;
      } else {
         cP = cPhiOnAxis;
         sP = 0;
      }
   }
};

// Local frame of MultipleScattering: local z along (Θ, Φ), local x towards
// growing Θ, local y towards growing Φ.
inline void ToLab(const Angles &f, double w1, double w2, double w3, double &X, double &Y, double &Z)
{
   X = f.sT * f.cP * w3 + f.cT * f.cP * w1 - f.sP * w2;
   Y = f.sT * f.sP * w3 + f.cT * f.sP * w1 + f.cP * w2;
   Z = f.cT * w3 - f.sT * w1;
}

// Highland's plane-angle width (rad) after r radiation lengths for a
// particle of momentum times velocity betaP (GeV):
// 13.6 MeV / (beta p) sqrt(r) (1 + 0.088 log10 r).
inline double HighlandWidth(double betaP, double r)
{
   return kHighland / betaP * std::sqrt(r) * (1 + 0.088 * std::log10(r));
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
   if (fContinuousModel == KavraContinuousModel::kIntegrated && fStep > 0)
      return MultipleScattering(track, fRangeTable->Advance(track.energy, fStep));
   return MultipleScattering(track, KavraContinuousStep{});
}

KavraTrack KavraMuon::MultipleScattering(const KavraTrack &track, const KavraContinuousStep &step)
{
   // A step of no length scatters nothing (and log10 r would be -inf).
   if (!(fStep > 0)) return track;

   const double r = fStep / fX0;
   // Offsets per unit path and angles in the two planes, from four draws.
   double dx, thetaX, dy, thetaY;
   if (fContinuousModel == KavraContinuousModel::kFrozen) {
      // Highland's width at the momentum of the start of the step; the
      // offset is theta0 (z1 / sqrt 12 + z2 / 2), the angle theta0 z2.
      const double E = track.energy;
      const double p = std::sqrt(E * E - kMuonMass2);
      const double beta = 1 / std::sqrt(kMuonMass2 / (p * p) + 1);
      const double theta0 = HighlandWidth(beta * p, r);
      double g[4];
      for (double &gi : g) gi = std::sqrt(2.) * theta0 * TMath::ErfInverse(2 * Uniform() - 1);
      dx = (g[0] / std::sqrt(3.) + g[1]) / 2;
      thetaX = g[1];
      dy = (g[2] / std::sqrt(3.) + g[3]) / 2;
      thetaY = g[3];
   } else {
      // Fermi-Eyges moments along the continuous solution: with k(s) ds the
      // plane-angle variance gained over ds (Highland's factor of the whole
      // step times ds / (beta p)^2), the angle variance is the integral of k,
      // the angle-offset covariance that of (x - s) k and the offset
      // variance that of (x - s)^2 k. For a constant momentum they give the
      // frozen form above.
      const std::array<double, 3> A = fRangeTable->ScatteringMoments(step);
      const double w = HighlandWidth(1., r); // per sqrt(metre / (beta p)^2) ...
      const double perPath = 1 / fStep;
      const double k = w * w * perPath; // ... of the step
      const double sigmaAngle = std::sqrt(k * A[0]);
      const double along = sigmaAngle > 0 ? k * A[1] * perPath / sigmaAngle : 0.;
      const double sigmaOffset = std::sqrt(std::max(k * A[2] * perPath * perPath - along * along, 0.));
      double z[4];
      for (double &zi : z) zi = std::sqrt(2.) * TMath::ErfInverse(2 * Uniform() - 1);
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
   const Angles frame(track.ux, track.uy, track.uz, std::copysign(1., track.ux));

   KavraTrack out = track;
   double X, Y, Z;
   ToLab(frame, dx, dy, dz, X, Y, Z);
   out.x = track.x + fStep * X;
   out.y = track.y + fStep * Y;
   out.z = track.z + fStep * Z;

   double Ux, Uy, Uz;
   ToLab(frame, thetaX, thetaY, wz, Ux, Uy, Uz);
   // Polar part from Uz, azimuth from the transverse part itself: a unit
   // vector to rounding. Along the z axis the incoming azimuth is kept.
   const double s = std::sqrt(std::max(1 - Uz * Uz, 0.));
   const double rho = std::sqrt(Ux * Ux + Uy * Uy);
   out.ux = s * (rho > 0 ? Ux / rho : frame.cP);
   out.uy = s * (rho > 0 ? Uy / rho : frame.sP);
   out.uz = Uz;
   return out;
}

std::pair<double, double> KavraMuon::BremPairScattering(double energy, StochasOut out, std::string process)
{
   const double E = energy;
   const double v = out.v;
   double thetaR;
   if (std::string_view(process) == "Brem") {
      const double Z = PdgToZ(out.pdg);
      const double A1 = 0.092 * std::pow(E, -1. / 3.);
      const double B1 = (0.052 / E) * std::pow(Z, -0.25);
      const double C1 = 0.22 * std::pow(E, -0.92);
      const double theta1 = std::max(std::min(A1 * std::sqrt(v), B1), C1 * v);
      if (v <= 0.5) {
         thetaR = theta1;
      } else {
         const double D1 = 0.26 * std::pow(E, -0.91);
         const double G = 0.81 * std::sqrt(E) / (std::sqrt(E) + 1.8);
         const double theta2 = D1 * std::pow(v, 1 + G) * std::pow(1 - v, -G);
         // theta2's value at v = 0.5, continued as (1 - v)^(-1/2).
         const double theta3 =
            D1 * std::pow(0.5, 1 + G) * std::pow(0.5, -G) / std::pow(0.5, -0.5) * std::pow(1 - v, -0.5);
         thetaR = theta2 < 0.2 ? theta2 : theta3;
      }
   } else {
      // Van Ginneken, Nucl. Instrum. Meth. A251 (1986) 21, for a muon (E in GeV):
      // (2.3 + ln E) / ((1 - v) E) ((v - 2 m_e / E) / v)^2
      //    min(0.00089 v^(1/4) (1 + 1.5e-5 E) + 0.032 v / (1 + v), 0.1).
      const double x = (v - kTwoElectronMass / E) / v;
      thetaR = (2.3 + std::log(E)) / ((1 - v) * E) * (x * x) *
               std::min(0.00089 * std::sqrt(std::sqrt(v)) * (1 + 1.5e-05 * E) + 0.032 * v / (1 + v), 0.1);
   }

   // Density (2 theta / thetaR^2) exp(-theta^2 / thetaR^2), cut at pi.
   double theta;
   do {
      theta = std::sqrt(-thetaR * thetaR * std::log(Uniform()));
   } while (theta > kPi);
   const double phi = kTwoPi * Uniform();
   return {theta, phi};
}

std::pair<double, double> KavraMuon::NuclScattering(double energy, StochasOut out)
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
   const double u = Uniform();
   const double q = ((a + t1) * b) / ((b + t1) * a);
   const double t = b * t1 / (std::pow(q, u) * (b + t1) - b);
   double s = (t - a) / (4 * ((1 - v) * E * E - kMuonMass2) - 2 * a);
   if (s < 0) s = -s;
   const double theta = 2 * TMath::ASin(std::sqrt(s));
   const double phi = kTwoPi * Uniform();
   return {theta, phi};
}

KavraTrack KavraMuon::RotoTranslation(KavraTrack track0, KavraTrack track)
{
   // Θ = ACos(uz) (clamped), Φ = ATan2(uy, ux) (0 on the z axis).
   const Angles f(track0.ux, track0.uy, track0.uz, 1.);
   const double sT = f.sT, cT = f.cT, sP = f.sP, cP = f.cP;
   // Rotation by Theta about the horizontal axis (-sin Phi, cos Phi, 0).
   const double R[3][3] = {{cT * cP * cP + sP * sP, cT * cP * sP - cP * sP, sT * cP},
                           {cT * cP * sP - cP * sP, cT * sP * sP + cP * cP, sT * sP},
                           {-sT * cP, -sT * sP, cT}};
   KavraTrack out = track;
   out.x = R[0][0] * track.x + R[0][1] * track.y + R[0][2] * track.z + track0.x;
   out.y = R[1][0] * track.x + R[1][1] * track.y + R[1][2] * track.z + track0.y;
   out.z = R[2][0] * track.x + R[2][1] * track.y + R[2][2] * track.z + track0.z;
   out.ux = R[0][0] * track.ux + R[0][1] * track.uy + R[0][2] * track.uz;
   out.uy = R[1][0] * track.ux + R[1][1] * track.uy + R[1][2] * track.uz;
   out.uz = R[2][0] * track.ux + R[2][1] * track.uy + R[2][2] * track.uz;
   return out;
}
