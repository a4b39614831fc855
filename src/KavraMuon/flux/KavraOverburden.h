// What lies between the sky and an underground detector along a direction:
// the path length in each layer of the overburden and the zenith angle at
// which the path leaves the ground (where the sea-level flux is taken).
//
// Directions are those the muons come from, at the detector: zenith angle
// theta (cos theta = 1 straight up) and azimuth phi, the unit vector
// (sin theta cos phi, sin theta sin phi, cos theta) in the detector's frame
// (x and y horizontal, z up); the muons move along minus that vector.
//
// Shapes:
//  - spherical (the default): horizontal layers on a spherical Earth of
//    radius R (kEarthRadius), the ground at radius R and the detector at
//    R - H below the vertical thickness H of the layers. From the detector at
//    radius r_d the path reaches the sphere of radius r after
//      s(r) = sqrt(r^2 - r_d^2 sin^2 theta) - r_d cos theta,
//    so layer i between the radii r_i > r_(i+1) holds s(r_i) - s(r_(i+1)),
//    and the path meets the ground at sin theta_s = (r_d / R) sin theta.
//    Near the horizon the slant is finite: sqrt(H (2 r_d + H)) for one layer.
//  - flat: horizontal layers on a flat Earth, thickness / cos theta each,
//    the ground met at theta itself; no path below the horizon reaches it.
//  - mountain: one medium whose slant thickness along each direction is read
//    from a map over (zenith, azimuth) (KavraMountain), the ground met at
//    theta itself (the mountain's extent is small against the Earth's).
#ifndef KAVRAOVERBURDEN_H
#define KAVRAOVERBURDEN_H

#include "KavraLayers.h"

#include <string>
#include <vector>

namespace kavramuon {

// m: the mean radius of the Earth.
constexpr double kEarthRadius = 6371e3;

// The angles of the flux's geometry (directions, solid angles, bin edges,
// sampling surfaces): pi to a double's precision (the library's kPi is a
// rounded value that the deflections keep), a full turn, and radians per
// degree, also for the degrees the command line and Python write.
constexpr double kFluxPi = 3.14159265358979323846;
constexpr double kFluxTwoPi = 2 * kFluxPi;
constexpr double kFluxDegree = kFluxPi / 180;

// A map of a mountain's slant thickness seen from the detector: on a grid
// of zenith angles (degrees, ascending, the first 0) and azimuths (degrees,
// ascending within [0, 360); one azimuth for a map that does not depend on
// it), either the column density in m.w.e. along the path or the length of
// rock in metres. Between the points it is interpolated bilinearly, the
// azimuth going round (from the last back to the first + 360).
class KavraMountain {
public:
   enum class Quantity { kSlantDepth, kRockLength };

   // values[i * azimuths.size() + j] at zenith i and azimuth j, each finite
   // and positive. Throws std::invalid_argument for grids that are empty,
   // not ascending, a first zenith other than 0, zeniths beyond 90 degrees,
   // azimuths outside [0, 360), or a value count that does not match.
   KavraMountain(std::vector<double> zeniths, std::vector<double> azimuths, std::vector<double> values,
                 Quantity quantity, std::string name = "mountain");
   // A CSV file with a header line naming zenith, azimuth and one of
   // slant_depth (m.w.e.) or rock_length (m), one point per line (any order,
   // every grid point once); '#' lines and blank lines are skipped. Throws
   // std::invalid_argument naming the file and line.
   static KavraMountain ReadCsv(const std::string &path);

   Quantity GetQuantity() const { return fQuantity; }
   const std::string &Name() const { return fName; }
   // The largest zenith angle of the map, degrees.
   double MaxZenith() const { return fZeniths.back(); }
   const std::vector<double> &Zeniths() const { return fZeniths; }
   const std::vector<double> &Azimuths() const { return fAzimuths; }
   // The map's value (m.w.e. or m) along a direction (degrees); throws
   // std::invalid_argument beyond MaxZenith.
   double ValueAt(double zenithDeg, double azimuthDeg) const;
   // The lowest value over the zenith range [zlo, zhi] and azimuth range
   // [alo, ahi] (degrees): the lowest of the grid points inside and of the
   // interpolated corners and edge crossings, which bound a bilinear map.
   double Lowest(double zlo, double zhi, double alo, double ahi) const;

private:
   std::vector<double> fZeniths, fAzimuths, fValues;
   Quantity fQuantity;
   std::string fName;
};

class KavraOverburden {
public:
   enum class Shape { kSpherical, kFlat, kMountain };

   // Throws std::invalid_argument for a radius that is not finite positive.
   static KavraOverburden Spherical(double radius = kEarthRadius);
   static KavraOverburden Flat();
   static KavraOverburden Mountain(KavraMountain mountain);

   Shape GetShape() const { return fShape; }
   double Radius() const { return fRadius; }
   // The mountain (only for that shape; std::logic_error otherwise).
   const KavraMountain &GetMountain() const;
   // "spherical", "flat" or "mountain:NAME".
   std::string Describe() const;

   struct Path {
      std::vector<double> lengths; // m in each layer, top layer first
      double surfaceCos = 1;       // cos of the zenith angle where the path leaves the ground
   };
   // The path from a detector under `column` (the layers above it, top
   // first, with their vertical thicknesses; a mountain takes one layer,
   // whose medium it is made of, and ignores its thickness) along the
   // direction (cos theta in [0, 1] for spherical and mountain, (0, 1] for
   // flat; azimuth in radians). Throws std::invalid_argument outside those
   // ranges or, for a mountain, beyond its map or for more than one layer.
   Path At(const std::vector<KavraLayer> &column, double cosZenith, double azimuth) const;
   // The shortest path over the zenith range [cos theta_lo, cos theta_hi] and
   // azimuth range [alo, ahi] (radians): lengths no longer than those of any
   // direction in it (straight up for the horizontal layers, the map's lowest
   // value for a mountain).
   Path Shortest(const std::vector<KavraLayer> &column, double cosLo, double cosHi, double alo, double ahi) const;

private:
   KavraOverburden() = default;

   Shape fShape = Shape::kSpherical;
   double fRadius = kEarthRadius;
   std::vector<KavraMountain> fMountain; // one for a mountain
};

} // namespace kavramuon

#endif
