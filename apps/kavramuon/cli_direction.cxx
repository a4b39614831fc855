#include "cli_direction.h"

#include "KavraText.h"
#include "cli_rows.h"

#include <cmath>
#include <sstream>

namespace kavracli {

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

double KavraDirection::Slant() const { return kavramuon::KavraSlantFactor(zenith); }

std::vector<kavramuon::KavraLayer> KavraDirection::Slanted(const std::vector<kavramuon::KavraLayer> &layers) const
{
   return given ? kavramuon::KavraAtZenith(layers, zenith) : layers;
}

void KavraDirectionOptions::Add(CLI::App &command)
{
   zenith.Add(command, "--zenith", "DEG",
              "zenith angle of the muons' flight, degrees, 0 <= DEG < 90\n"
              "(towards +x): layers and depths are vertical and crossed\n"
              "along thickness / cos(zenith); --distance(s) stay paths",
              FiniteNumber());
   direction.Add(command, "--direction", "UX,UY,UZ",
                 "direction of flight instead of --zenith (scaled to unit\nlength, UZ > 0)", Text());
   zenith.Option()->excludes(direction.Option());
}

KavraDirection KavraDirectionOptions::Read() const
{
   KavraDirection d;
   if (zenith.Given()) {
      const double degrees = zenith.Number();
      if (!(degrees >= 0 && degrees < 90))
         throw KavraUsageError("--zenith: must lie from 0 to below 90 degrees (the muons cross the slab downwards), "
                               "not " +
                               zenith.Text());
      d.zenith = degrees * kPi / 180;
      d.ux = std::sin(d.zenith);
      d.uy = 0;
      d.uz = std::cos(d.zenith);
      d.given = true;
      d.text = "zenith " + FormatNumber(degrees) + " deg";
      return d;
   }
   if (!direction.Given()) return d;
   std::vector<double> u;
   std::istringstream in(direction.Text());
   for (std::string field; std::getline(in, field, ',');) {
      double value = 0;
      if (!kavramuon::KavraParseNumber(field, value)) {
         u.clear();
         break;
      }
      u.push_back(value);
   }
   if (u.size() != 3 || direction.Text().back() == ',')
      throw KavraUsageError("--direction: '" + direction.Text() + "' is not UX,UY,UZ (three numbers, e.g. 0.6,0,0.8)");
   const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
   if (!(u[2] > 0) || !std::isfinite(length))
      throw KavraUsageError("--direction " + direction.Text() +
                            ": UZ must be positive, the muons crossing the slab downwards");
   d.ux = u[0] / length;
   d.uy = u[1] / length;
   d.uz = u[2] / length;
   d.zenith = std::acos(std::fmin(d.uz, 1.0));
   d.given = true;
   d.text = "direction " + FormatNumber(d.ux) + "," + FormatNumber(d.uy) + "," + FormatNumber(d.uz);
   return d;
}

} // namespace kavracli
