// Internal: the geometry of a step shared by the propagation loop and the
// named operations: the chord between two points and the advance along a
// direction.
#ifndef KAVRASTEPGEOMETRY_H
#define KAVRASTEPGEOMETRY_H

#include "KavraUtils.h"

#include <cmath>

namespace kavramuon {

// Straight-line distance from (x, y, z) to the position of `to`. Where the
// sum of the squares nears the ends of the range of doubles (a chord below
// 1e-150 m, as in a medium of 1e300 g/cm3, or above 1e150 m) the components
// are scaled by the largest first, so that the distance neither underflows
// to 0 nor overflows; elsewhere the plain sum, to the last bit.
inline double Distance(double x, double y, double z, const KavraTrack &to)
{
   const double dx = to.x - x;
   const double dy = to.y - y;
   const double dz = to.z - z;
   const double squares = dx * dx + dy * dy + dz * dz;
   if (squares >= 1e-300 && squares <= 1e300) return std::sqrt(squares);
   const double scale = std::fmax(std::fabs(dx), std::fmax(std::fabs(dy), std::fabs(dz)));
   if (!(scale > 0) || !std::isfinite(scale)) return std::sqrt(squares);
   const double sx = dx / scale, sy = dy / scale, sz = dz / scale;
   return scale * std::sqrt(sx * sx + sy * sy + sz * sz);
}

// How far the position of `to` lies from (x, y, z) along the direction
// (ux, uy, uz), in either sense.
inline double Depth(double x, double y, double z, double ux, double uy, double uz, const KavraTrack &to)
{
   return std::fabs(ux * (to.x - x) + uy * (to.y - y) + uz * (to.z - z));
}

} // namespace kavramuon

#endif
