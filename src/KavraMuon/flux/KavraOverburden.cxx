// Overburden geometry: slant paths through horizontal layers on a spherical
// or flat Earth, and a mountain's map.
#include "KavraOverburden.h"

#include "KavraCsvFields.h"
#include "KavraText.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace kavramuon {

namespace {

constexpr double kFullTurn = 360;

void CheckAscending(const std::vector<double> &grid, const std::string &what)
{
   if (grid.empty()) throw std::invalid_argument("mountain map: no " + what);
   for (std::size_t i = 0; i < grid.size(); ++i) {
      if (!std::isfinite(grid[i])) throw std::invalid_argument("mountain map: a " + what + " is not finite");
      if (i > 0 && !(grid[i] > grid[i - 1]))
         throw std::invalid_argument("mountain map: the " + what + "s must increase (" + KavraNumberText(grid[i]) +
                                     " follows " + KavraNumberText(grid[i - 1]) + ")");
   }
}

// The path length from radius rd to the sphere of radius r = rd + z (z >= 0)
// along a direction of cos theta c, written without the cancellation of
// sqrt(r^2 - rd^2 sin^2) - rd c near the vertical.
double ToSphere(double rd, double z, double c)
{
   const double q = z * (2 * rd + z); // r^2 - rd^2
   return q / (std::sqrt(q + rd * rd * c * c) + rd * c);
}

} // namespace

KavraMountain::KavraMountain(std::vector<double> zeniths, std::vector<double> azimuths, std::vector<double> values,
                             Quantity quantity, std::string name)
   : fZeniths(std::move(zeniths)), fAzimuths(std::move(azimuths)), fValues(std::move(values)), fQuantity(quantity),
     fName(std::move(name))
{
   CheckAscending(fZeniths, "zenith angle");
   CheckAscending(fAzimuths, "azimuth");
   if (fZeniths.front() != 0) throw std::invalid_argument("mountain map: the zenith angles must start at 0");
   if (fZeniths.back() > 90) throw std::invalid_argument("mountain map: zenith angles beyond 90 degrees");
   if (fAzimuths.front() < 0 || fAzimuths.back() >= kFullTurn)
      throw std::invalid_argument("mountain map: azimuths must lie in [0, 360) degrees");
   if (fValues.size() != fZeniths.size() * fAzimuths.size())
      throw std::invalid_argument("mountain map: " + std::to_string(fValues.size()) + " values for a grid of " +
                                  std::to_string(fZeniths.size()) + " x " + std::to_string(fAzimuths.size()));
   for (double v : fValues)
      if (!std::isfinite(v) || !(v > 0))
         throw std::invalid_argument("mountain map: value " + KavraNumberText(v) + " is not a finite positive number");
}

KavraMountain KavraMountain::ReadCsv(const std::string &path)
{
   int zenith = -1, azimuth = -1, value = -1;
   Quantity quantity = Quantity::kSlantDepth;
   std::map<std::pair<double, double>, double> grid;
   std::vector<double> zeniths, azimuths;
   auto header = [&](const std::vector<std::string> &row, const std::string &where) {
      for (std::size_t i = 0; i < row.size(); ++i) {
         const int index = static_cast<int>(i);
         if (row[i] == "zenith") zenith = index;
         if (row[i] == "azimuth") azimuth = index;
         if (row[i] == "slant_depth" || row[i] == "rock_length") {
            if (value >= 0) throw std::invalid_argument(where + "both slant_depth and rock_length given");
            value = index;
            quantity = row[i] == "slant_depth" ? Quantity::kSlantDepth : Quantity::kRockLength;
         }
      }
      if (zenith < 0 || azimuth < 0 || value < 0)
         throw std::invalid_argument(where + "the header must name zenith, azimuth and slant_depth or rock_length");
   };
   auto point = [&](const std::vector<std::string> &row, const std::string &where) {
      auto read = [&](int column) { return KavraCsvNumber(row[static_cast<std::size_t>(column)], where); };
      const double z = read(zenith), a = read(azimuth);
      if (!grid.emplace(std::make_pair(z, a), read(value)).second)
         throw std::invalid_argument(where + "the direction " + KavraNumberText(z) + ", " + KavraNumberText(a) +
                                     " is given twice");
      zeniths.push_back(z);
      azimuths.push_back(a);
   };
   KavraReadCsvTable(path, "mountain map", header, point);
   for (std::vector<double> *axis : {&zeniths, &azimuths}) {
      std::sort(axis->begin(), axis->end());
      axis->erase(std::unique(axis->begin(), axis->end()), axis->end());
   }
   std::vector<double> values;
   for (double z : zeniths)
      for (double a : azimuths) {
         const auto found = grid.find({z, a});
         if (found == grid.end())
            throw std::invalid_argument("mountain map " + path + ": the grid point zenith " + KavraNumberText(z) +
                                        ", azimuth " + KavraNumberText(a) + " is missing");
         values.push_back(found->second);
      }
   try {
      return KavraMountain(zeniths, azimuths, values, quantity, path);
   } catch (const std::invalid_argument &e) {
      throw std::invalid_argument(path + ": " + e.what());
   }
}

double KavraMountain::ValueAt(double zenithDeg, double azimuthDeg) const
{
   if (!(zenithDeg >= 0 && zenithDeg <= MaxZenith()) || !std::isfinite(azimuthDeg))
      throw std::invalid_argument("mountain map " + fName + ": zenith " + KavraNumberText(zenithDeg) +
                                  " degrees lies outside the map's [0, " + KavraNumberText(MaxZenith()) + "]");
   const std::size_t na = fAzimuths.size();
   std::size_t iz = 0;
   double tz = 0;
   if (fZeniths.size() > 1) {
      iz = static_cast<std::size_t>(std::upper_bound(fZeniths.begin(), fZeniths.end(), zenithDeg) - fZeniths.begin());
      iz = std::min(std::max<std::size_t>(iz, 1), fZeniths.size() - 1) - 1;
      tz = (zenithDeg - fZeniths[iz]) / (fZeniths[iz + 1] - fZeniths[iz]);
   }
   const std::size_t iz1 = fZeniths.size() > 1 ? iz + 1 : iz;
   auto along = [&](std::size_t z) {
      if (na == 1) return fValues[z];
      double a = std::fmod(azimuthDeg, kFullTurn);
      if (a < 0) a += kFullTurn;
      // Below the first azimuth or beyond the last: between the last and the first + 360.
      std::size_t j =
         static_cast<std::size_t>(std::upper_bound(fAzimuths.begin(), fAzimuths.end(), a) - fAzimuths.begin());
      std::size_t lo, hi;
      double alo, ahi;
      if (j == 0 || j == na) {
         lo = na - 1;
         hi = 0;
         alo = fAzimuths[lo];
         ahi = fAzimuths[0] + kFullTurn;
         if (j == 0) a += kFullTurn;
      } else {
         lo = j - 1;
         hi = j;
         alo = fAzimuths[lo];
         ahi = fAzimuths[hi];
      }
      const double t = (a - alo) / (ahi - alo);
      return fValues[z * na + lo] + t * (fValues[z * na + hi] - fValues[z * na + lo]);
   };
   const double a = along(iz), b = along(iz1);
   return a + tz * (b - a);
}

double KavraMountain::Lowest(double zlo, double zhi, double alo, double ahi) const
{
   zhi = std::min(zhi, MaxZenith());
   std::vector<double> zs = {zlo, zhi}, as = {alo, ahi};
   for (double z : fZeniths)
      if (z > zlo && z < zhi) zs.push_back(z);
   for (double a : fAzimuths)
      for (double turn : {-kFullTurn, 0.0, kFullTurn})
         if (a + turn > alo && a + turn < ahi) as.push_back(a + turn);
   double lowest = ValueAt(zlo, alo);
   for (double z : zs)
      for (double a : as) lowest = std::min(lowest, ValueAt(z, a));
   return lowest;
}

KavraOverburden KavraOverburden::Spherical(double radius)
{
   if (!std::isfinite(radius) || !(radius > 0))
      throw std::invalid_argument("overburden: the Earth's radius " + KavraNumberText(radius) +
                                  " m is not a finite positive number");
   KavraOverburden o;
   o.fShape = Shape::kSpherical;
   o.fRadius = radius;
   return o;
}

KavraOverburden KavraOverburden::Flat()
{
   KavraOverburden o;
   o.fShape = Shape::kFlat;
   return o;
}

KavraOverburden KavraOverburden::Mountain(KavraMountain mountain)
{
   KavraOverburden o;
   o.fShape = Shape::kMountain;
   o.fMountain.push_back(std::move(mountain));
   return o;
}

const KavraMountain &KavraOverburden::GetMountain() const
{
   if (fMountain.empty()) throw std::logic_error("overburden: not a mountain");
   return fMountain.front();
}

std::string KavraOverburden::Describe() const
{
   switch (fShape) {
   case Shape::kSpherical: return "spherical";
   case Shape::kFlat: return "flat";
   default: return "mountain:" + GetMountain().Name();
   }
}

KavraOverburden::Path KavraOverburden::At(const std::vector<KavraLayer> &column, double cosZenith, double azimuth) const
{
   if (column.empty()) throw std::invalid_argument("overburden: no layers above the detector");
   if (!std::isfinite(azimuth)) throw std::invalid_argument("overburden: the azimuth is not finite");
   const bool flat = fShape == Shape::kFlat;
   if (!(cosZenith <= 1) || !(flat ? cosZenith > 0 : cosZenith >= 0))
      throw std::invalid_argument("overburden " + Describe() + ": cos(zenith) " + KavraNumberText(cosZenith) +
                                  " lies outside " + (flat ? "(0, 1]" : "[0, 1]"));
   Path path;
   path.surfaceCos = cosZenith;
   if (fShape == Shape::kMountain) {
      if (column.size() != 1) throw std::invalid_argument("overburden: a mountain is made of one medium");
      const KavraMountain &m = GetMountain();
      const double value = m.ValueAt(std::acos(cosZenith) / kFluxDegree, azimuth / kFluxDegree);
      path.lengths.push_back(m.GetQuantity() == KavraMountain::Quantity::kRockLength
                                ? value
                                : Metres(value * kMweColumn, column.front().medium.density));
      return path;
   }
   if (flat) {
      for (const KavraLayer &layer : column) path.lengths.push_back(layer.thickness / cosZenith);
      return path;
   }
   double below = 0; // vertical thickness between the detector and the bottom of a layer
   for (const KavraLayer &layer : column) below += layer.thickness;
   const double rd = fRadius - below;
   if (!(rd > 0)) throw std::invalid_argument("overburden: the layers are thicker than the Earth's radius");
   // From the bottom layer up: s(top) - s(bottom) each.
   path.lengths.resize(column.size());
   double inner = 0, sInner = 0;
   for (std::size_t i = column.size(); i-- > 0;) {
      const double outer = inner + column[i].thickness;
      const double sOuter = ToSphere(rd, outer, cosZenith);
      path.lengths[i] = sOuter - sInner;
      inner = outer;
      sInner = sOuter;
   }
   const double sine2 = (1 - cosZenith) * (1 + cosZenith) * (rd / fRadius) * (rd / fRadius);
   path.surfaceCos = std::sqrt(std::max(0.0, 1 - sine2));
   return path;
}

KavraOverburden::Path KavraOverburden::Shortest(const std::vector<KavraLayer> &column, double cosLo, double cosHi,
                                                double alo, double ahi) const
{
   if (fShape != Shape::kMountain) return At(column, cosHi, alo);
   Path path = At(column, cosHi, alo);
   const KavraMountain &m = GetMountain();
   const double value = m.Lowest(std::acos(std::min(1.0, cosHi)) / kFluxDegree,
                                 std::acos(std::max(0.0, cosLo)) / kFluxDegree, alo / kFluxDegree, ahi / kFluxDegree);
   path.lengths.front() = m.GetQuantity() == KavraMountain::Quantity::kRockLength
                             ? value
                             : Metres(value * kMweColumn, column.front().medium.density);
   return path;
}

} // namespace kavramuon
