// Sea-level muon flux models: the two parameterisations and the
// interpolated table (sources and validity in the header).
#include "KavraSurfaceFlux.h"

#include "KavraCsvFields.h"
#include "KavraText.h"
#include "KavraUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

namespace kavramuon {

namespace {

// Gaisser's constants (PDG cosmic-ray review): normalisation in
// cm^-2 s^-1 sr^-1 GeV^-1, spectral index, the critical energies of pions
// and kaons (GeV) and the kaon term's weight.
constexpr double kGaisserNorm = 0.14;
constexpr double kGaisserIndex = 2.7;
constexpr double kPionCritical = 115;
constexpr double kKaonCritical = 850;
constexpr double kKaonWeight = 0.054;
constexpr double kEnergyFactor = 1.1;
// Guan et al. (2015), eq. (3): the low-energy term, GeV, and its power of cos theta*.
constexpr double kGuanEnergy = 3.64;
constexpr double kGuanPower = 1.29;
// Chirkin (2004), cos theta*.
constexpr double kStarP1 = 0.102573, kStarP2 = -0.068287, kStarP3 = 0.958633, kStarP4 = 0.0407253, kStarP5 = 0.817285;

void CheckCos(double cosZenith, double lo, double hi, const std::string &model)
{
   if (!(cosZenith >= lo && cosZenith <= hi))
      throw std::invalid_argument("surface flux " + model + ": cos(zenith) " + KavraNumberText(cosZenith) +
                                  " lies outside [" + KavraNumberText(lo) + ", " + KavraNumberText(hi) + "]");
}

// The bracket of `x` in the ascending `grid`: the index i with grid[i] <= x
// <= grid[i + 1] and the fraction of the way from grid[i] (a one-point grid:
// index 0, fraction 0).
std::pair<std::size_t, double> Bracket(const std::vector<double> &grid, double x)
{
   if (grid.size() == 1) return {0, 0};
   std::size_t i = static_cast<std::size_t>(std::upper_bound(grid.begin(), grid.end(), x) - grid.begin());
   i = std::min(std::max<std::size_t>(i, 1), grid.size() - 1) - 1;
   return {i, (x - grid[i]) / (grid[i + 1] - grid[i])};
}

// Between two table values: in ln flux when both are positive, else linearly
// in the flux (a zero flux has no logarithm).
double Between(double logA, double logB, double t)
{
   if (std::isfinite(logA) && std::isfinite(logB)) return std::exp(logA + t * (logB - logA));
   const double a = std::isfinite(logA) ? std::exp(logA) : 0, b = std::isfinite(logB) ? std::exp(logB) : 0;
   return a + t * (b - a);
}

} // namespace

double KavraCosThetaStar(double cosZenith)
{
   const double c = std::min(1.0, std::max(0.0, cosZenith));
   const double norm = 1 + kStarP1 * kStarP1 + kStarP2 + kStarP4;
   const double value =
      (c * c + kStarP1 * kStarP1 + kStarP2 * std::pow(c, kStarP3) + kStarP4 * std::pow(c, kStarP5)) / norm;
   return std::sqrt(std::max(0.0, value));
}

KavraSurfaceFlux KavraSurfaceFlux::Gaisser()
{
   KavraSurfaceFlux flux;
   flux.fModel = Model::kGaisser;
   flux.fName = "gaisser";
   return flux;
}

KavraSurfaceFlux KavraSurfaceFlux::Guan()
{
   KavraSurfaceFlux flux;
   flux.fModel = Model::kGuan;
   flux.fName = "guan";
   return flux;
}

KavraSurfaceFlux KavraSurfaceFlux::Table(const std::vector<KavraFluxPoint> &points, std::string name)
{
   const std::string what = "surface flux table " + name + ": ";
   std::map<std::pair<double, double>, double> grid;
   std::vector<double> energies, cosines;
   for (const KavraFluxPoint &p : points) {
      if (!std::isfinite(p.energy) || !std::isfinite(p.cosZenith) || !std::isfinite(p.flux))
         throw std::invalid_argument(what + "a point is not finite");
      if (!(p.energy > kMuonMass))
         throw std::invalid_argument(what + "energy " + KavraNumberText(p.energy) + " GeV is not above the muon mass");
      if (!(p.cosZenith >= 0 && p.cosZenith <= 1))
         throw std::invalid_argument(what + "cos(zenith) " + KavraNumberText(p.cosZenith) + " lies outside [0, 1]");
      if (p.flux < 0) throw std::invalid_argument(what + "flux " + KavraNumberText(p.flux) + " is negative");
      if (!grid.emplace(std::make_pair(p.energy, p.cosZenith), p.flux).second)
         throw std::invalid_argument(what + "the point at " + KavraNumberText(p.energy) + " GeV, cos(zenith) " +
                                     KavraNumberText(p.cosZenith) + " is given twice");
      energies.push_back(p.energy);
      cosines.push_back(p.cosZenith);
   }
   for (std::vector<double> *axis : {&energies, &cosines}) {
      std::sort(axis->begin(), axis->end());
      axis->erase(std::unique(axis->begin(), axis->end()), axis->end());
   }
   if (energies.size() < 2) throw std::invalid_argument(what + "needs at least two energies");
   if (grid.size() != energies.size() * cosines.size())
      throw std::invalid_argument(what + "the points do not fill the grid of its " + std::to_string(energies.size()) +
                                  " energies x " + std::to_string(cosines.size()) + " cosines");
   KavraSurfaceFlux flux;
   flux.fModel = Model::kTable;
   flux.fName = std::move(name);
   flux.fCosines = cosines;
   for (double e : energies) flux.fLogEnergies.push_back(std::log(e));
   flux.fEnergyRange = {energies.front(), energies.back()};
   for (double e : energies)
      for (double c : cosines) {
         const double value = grid.at({e, c});
         flux.fLogFlux.push_back(value > 0 ? std::log(value) : -std::numeric_limits<double>::infinity());
      }
   return flux;
}

KavraSurfaceFlux KavraSurfaceFlux::ReadCsv(const std::string &path)
{
   int energy = -1, cosine = -1, value = -1;
   std::vector<KavraFluxPoint> points;
   auto header = [&](const std::vector<std::string> &row, const std::string &where) {
      for (std::size_t i = 0; i < row.size(); ++i) {
         if (row[i] == "energy") energy = static_cast<int>(i);
         if (row[i] == "cos_zenith") cosine = static_cast<int>(i);
         if (row[i] == "flux") value = static_cast<int>(i);
      }
      if (energy < 0 || cosine < 0 || value < 0)
         throw std::invalid_argument(where + "the header must name the columns energy, cos_zenith and flux");
   };
   auto point = [&](const std::vector<std::string> &row, const std::string &where) {
      auto read = [&](int column) { return KavraCsvNumber(row[static_cast<std::size_t>(column)], where); };
      points.push_back({read(energy), read(cosine), read(value)});
   };
   KavraReadCsvTable(path, "surface flux table", header, point);
   return Table(points, path);
}

double KavraSurfaceFlux::MinEnergy() const { return fModel == Model::kTable ? fEnergyRange.first : kMuonMass; }

double KavraSurfaceFlux::MaxEnergy() const
{
   return fModel == Model::kTable ? fEnergyRange.second : std::numeric_limits<double>::infinity();
}

double KavraSurfaceFlux::MinCos() const { return fModel == Model::kTable ? fCosines.front() : 0; }
double KavraSurfaceFlux::MaxCos() const { return fModel == Model::kTable ? fCosines.back() : 1; }

double KavraSurfaceFlux::Intensity(double energy, double cosZenith) const
{
   if (fModel == Model::kTable) return TableIntensity(energy, cosZenith);
   if (!(energy > kMuonMass) || !std::isfinite(energy))
      throw std::invalid_argument("surface flux " + fName + ": energy " + KavraNumberText(energy) +
                                  " GeV is not a finite number above the muon mass");
   CheckCos(cosZenith, 0, 1, fName);
   const double c = KavraCosThetaStar(cosZenith);
   const double spectrum =
      fModel == Model::kGuan ? energy * (1 + kGuanEnergy / (energy * std::pow(c, kGuanPower))) : energy;
   return kGaisserNorm * std::pow(spectrum, -kGaisserIndex) *
          (1 / (1 + kEnergyFactor * energy * c / kPionCritical) +
           kKaonWeight / (1 + kEnergyFactor * energy * c / kKaonCritical));
}

double KavraSurfaceFlux::TableIntensity(double energy, double cosZenith) const
{
   const double lo = MinEnergy(), hi = MaxEnergy();
   if (!(energy >= lo && energy <= hi))
      throw std::invalid_argument("surface flux table " + fName + ": energy " + KavraNumberText(energy) +
                                  " GeV lies outside its range [" + KavraNumberText(lo) + ", " + KavraNumberText(hi) +
                                  "] GeV");
   CheckCos(cosZenith, MinCos(), MaxCos(), "table " + fName);
   const double logEnergy = std::min(fLogEnergies.back(), std::max(fLogEnergies.front(), std::log(energy)));
   const auto [ie, te] = Bracket(fLogEnergies, logEnergy);
   const auto [ic, tc] = Bracket(fCosines, cosZenith);
   const std::size_t nc = fCosines.size();
   auto at = [&](std::size_t e, std::size_t c) { return fLogFlux[e * nc + c]; };
   auto alongEnergy = [&](std::size_t c) { return Between(at(ie, c), at(ie + 1, c), te); };
   if (nc == 1) return alongEnergy(0);
   const double a = alongEnergy(ic), b = alongEnergy(ic + 1);
   return a + tc * (b - a);
}

} // namespace kavramuon
