// Internal: the sines and cosines of the polar angle Theta and the azimuth
// Phi of a direction, the frame in which the deflections of a step are drawn.
// The multiple scattering of a step leaves the frame of the direction it
// gives, so that the interaction at the end of the step need not take it
// from the components again.
#ifndef KAVRADIRECTIONFRAME_H
#define KAVRADIRECTIONFRAME_H

#include <algorithm>
#include <cmath>

namespace kavramuon {

struct KavraDirectionFrame {
   double sT = 0, cT = 1, sP = 0, cP = 1;

   // How far from 1 the squared length of a direction may lie for it to be
   // taken as a unit vector as it is: some hundreds of units of rounding.
   static constexpr double kUnitToRounding = 1e-13;

   // From the components, with rho the transverse length and n the length:
   // cos Theta = uz / n, sin Theta = rho / n, cos Phi = ux / rho and sin Phi =
   // uy / rho. sin Theta from rho keeps its precision near the axis, where
   // sqrt(1 - uz^2) would lose it (uz rounds to 1 below some 1e-8 rad), and
   // dividing by n makes the frame orthonormal for a direction that is a unit
   // vector only to a tolerance. A direction along the z axis (rho = 0) takes
   // the azimuth the caller gives (that of atan2 of two zeros).
   static KavraDirectionFrame Of(double ux, double uy, double uz, double cPhiOnAxis)
   {
      KavraDirectionFrame f;
      const double rho2 = ux * ux + uy * uy;
      const double rho = std::sqrt(rho2);
      const double length2 = rho2 + uz * uz;
      // Directions of the loop are unit vectors to rounding already.
      const double inverseLength = std::fabs(length2 - 1) <= kUnitToRounding ? 1. : 1 / std::sqrt(length2);
      f.cT = std::min(1., std::max(-1., uz * inverseLength));
      f.sT = std::min(1., rho * inverseLength);
      if (rho > 0) {
         const double inverse = 1 / rho;
         f.cP = ux * inverse;
         f.sP = uy * inverse;
      } else {
         f.cP = cPhiOnAxis;
         f.sP = 0;
      }
      return f;
   }
};

// sin theta and cos theta; below 1e-3, where interaction angles mostly lie,
// by their series theta (1 - theta^2 / 6 (1 - theta^2 / 20)) and
// 1 - theta^2 / 2 (1 - theta^2 / 12), whose next terms are below 1e-21 of
// the sine and of the cosine there.
inline void SmallAngleSinCos(double theta, double &sinTheta, double &cosTheta)
{
   if (!(theta < 1e-3)) {
      sinTheta = std::sin(theta);
      cosTheta = std::cos(theta);
      return;
   }
   const double theta2 = theta * theta;
   sinTheta = theta * (1 - theta2 / 6 * (1 - theta2 / 20));
   cosTheta = 1 - theta2 / 2 * (1 - theta2 / 12);
}

} // namespace kavramuon

#endif
