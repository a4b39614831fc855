// Internal: the geometry of a step shared by the propagation loop and the
// named operations: the chord between two points and the advance along a
// direction.
#ifndef KAVRASTEPGEOMETRY_H
#define KAVRASTEPGEOMETRY_H

#include "KavraUtils.h"

#include <cmath>

namespace kavramuon {

// Straight-line distance from (x, y, z) to the position of `to`.
inline double Distance(double x, double y, double z, const KavraTrack &to)
{
   const double dx = to.x - x;
   const double dy = to.y - y;
   const double dz = to.z - z;
   return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// How far the position of `to` lies from (x, y, z) along the direction
// (ux, uy, uz), in either sense.
inline double Depth(double x, double y, double z, double ux, double uy, double uz, const KavraTrack &to)
{
   return std::fabs(ux * (to.x - x) + uy * (to.y - y) + uz * (to.z - z));
}

} // namespace kavramuon

#endif
