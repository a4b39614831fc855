// Muon flux at sea level: the differential intensity dN/(dE dOmega dA dt) of
// muons of both charges, in cm^-2 s^-1 sr^-1 GeV^-1, as a function of the
// muon's total energy E (GeV) and the cosine of its zenith angle at the
// surface.
//
// Models:
//  - Gaisser's parameterisation, as in the cosmic-ray review of the Particle
//    Data Group (eq. "dN/dE dOmega" of the section on muons at sea level):
//      0.14 E^-2.7 [1 / (1 + 1.1 E c / 115 GeV) + 0.054 / (1 + 1.1 E c / 850 GeV)]
//    with c the cosine of the zenith angle. The review gives it for muon
//    decay negligible (E > 100 GeV / cos theta) and the Earth's curvature
//    neglected (theta < 70 degrees); here c is the effective cos theta* of
//    the curved atmosphere (below), which extends it to the horizon. Below
//    about 100 GeV it overestimates the flux.
//  - Guan et al., "A parametrization of the cosmic-ray muon flux at
//    sea-level", arXiv:1509.06176 (2015), eq. (3): Gaisser's form with E^-2.7
//    replaced by [E (1 + 3.64 GeV / (E c^1.29))]^-2.7 and c = cos theta*
//    throughout, which follows the data down to a few GeV and out to large
//    zenith angles. The default.
//  - A table (energy, cos theta, flux) read from a user's CSV file, for
//    example from a cascade code: interpolated linearly in ln E for ln flux
//    and linearly in cos theta, refused outside its energy and cos theta
//    ranges (FluxOutsideTable).
//
// cos theta* is the cosine of the zenith angle at the height where the
// muons are produced on a spherical Earth, parameterised by D. Chirkin,
// hep-ph/0407078 (2004), from a cascade simulation of the standard
// atmosphere:
//   cos theta* = sqrt[(c^2 + P1^2 + P2 c^P3 + P4 c^P5) / (1 + P1^2 + P2 + P4)]
// with P1..P5 = 0.102573, -0.068287, 0.958633, 0.0407253, 0.817285. It is 1
// at the vertical and 0.10 at the horizon.
#ifndef KAVRASURFACEFLUX_H
#define KAVRASURFACEFLUX_H

#include <string>
#include <utility>
#include <vector>

namespace kavramuon {

// Chirkin's cos theta* for cos theta in [0, 1] (see above).
double KavraCosThetaStar(double cosZenith);

// One point of a tabulated surface flux.
struct KavraFluxPoint {
   double energy = 0;    // total energy, GeV
   double cosZenith = 0; // cos theta at the surface
   double flux = 0;      // cm^-2 s^-1 sr^-1 GeV^-1, >= 0
};

class KavraSurfaceFlux {
public:
   enum class Model { kGaisser, kGuan, kTable };

   static KavraSurfaceFlux Gaisser();
   static KavraSurfaceFlux Guan();
   // A table on a full grid of energies x cos theta (any order, each pair
   // once, at least 2 energies and, unless the table is for one direction
   // only, 2 cosines). Throws std::invalid_argument for a point that is not
   // finite, an energy that is not above the muon mass, a cosine outside
   // [0, 1], a negative flux, a missing or doubled grid point.
   static KavraSurfaceFlux Table(const std::vector<KavraFluxPoint> &points, std::string name = "table");
   // The table of a CSV file: a header line naming the columns energy,
   // cos_zenith and flux (in any order; further columns are ignored), then
   // one point per line; blank lines and lines starting with '#' are skipped.
   // Throws std::invalid_argument naming the file and line.
   static KavraSurfaceFlux ReadCsv(const std::string &path);

   Model GetModel() const { return fModel; }
   // "guan", "gaisser", or the table's name (its file).
   const std::string &Name() const { return fName; }
   // Where the model may be evaluated: energies in [MinEnergy, MaxEnergy]
   // (GeV) and cos theta in [MinCos, MaxCos]. The formulas take any energy
   // above the muon mass and cos theta in [0, 1].
   double MinEnergy() const;
   double MaxEnergy() const;
   double MinCos() const;
   double MaxCos() const;
   // cm^-2 s^-1 sr^-1 GeV^-1 at total energy E (GeV) and cos theta at the
   // surface. Throws std::invalid_argument outside the ranges above.
   double Intensity(double energy, double cosZenith) const;

private:
   KavraSurfaceFlux() = default;
   double TableIntensity(double energy, double cosZenith) const;

   Model fModel = Model::kGuan;
   std::string fName;
   // The table: ln E ascending, cos theta ascending, ln flux (or -inf for a
   // zero flux) energy-major.
   std::vector<double> fLogEnergies, fCosines, fLogFlux;
   std::pair<double, double> fEnergyRange; // the lowest and highest energy, GeV
};

} // namespace kavramuon

#endif
