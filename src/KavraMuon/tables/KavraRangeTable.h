// The continuous-slowing-down solution of a medium, for the integrated
// continuous model: the path to stop R(E) = integral from the muon mass to E
// of dE' / (a(E') + b(E') E') over the tabulated a and b (b only above the
// lowest radiative energy), its inverse, and the integrals of 1 / (beta p)^2
// along it from which the multiple-scattering moments of a step follow.
//
// R is tabulated at the break points of a and b (where the loss changes
// slope) and at equal ratios between them; on each interval the loss
// a + b E is a quadratic in E, its exact integral goes into the node values,
// and R between nodes is the quintic through the values and the first and
// second derivatives 1 / L and -L' / L^2 (L = a + b E) at both ends. The
// table is built once with the other tables, is immutable afterwards and can
// be shared between threads. The step and its scattering moments, read at
// every step of the integrated model, are defined below the class, so that
// the propagation loop has them without a call.
#ifndef KAVRARANGETABLE_H
#define KAVRARANGETABLE_H

#include "KavraLogCells.h"
#include "KavraUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

class TGraph;

namespace kavramuon {

namespace rangetable {

// Cells of the interval index: 32 per octave (2.2 % wide), narrower than
// the intervals, so that the interval of an energy follows from its cell in
// a comparison or two.
using Cells = KavraLogCells<5>;

// A step that keeps at least this fraction of its energy takes its
// scattering integrals from the values and slopes of 1 / (beta p)^2 at its
// two ends (a cubic in the path, right to a few 1e-5 there); a longer step,
// and a stop, from the integrals tabulated along the whole solution.
constexpr double kShortStepEnergyRatio = 0.9;

// 1 / (beta p)^2 = E^2 / p^4 and its derivative -2 E (E^2 + m^2) / p^6
// (p^2 = (E - m)(E + m)), with one division: {g, g'}.
inline std::array<double, 2> InverseBetaP2AndSlope(double E)
{
   const double inverse = 1 / ((E - kMuonMass) * (E + kMuonMass)), inverse2 = inverse * inverse;
   return {E * E * inverse2, -2 * E * (E * E + kMuonMass2) * inverse2 * inverse};
}

} // namespace rangetable

// One continuous step along the continuous solution.
struct KavraContinuousStep {
   double path = 0;         // m: the step, shortened to the path to stop when the muon stops within it
   double energyBefore = 0; // GeV
   double energyAfter = 0;  // GeV: the muon mass after a stop
   double lossBefore = 0;   // GeV/m: a + b E at the start of the step
   double lossAfter = 0;    // GeV/m: a + b E at its end
   double rangeAfter = 0;   // m: the path to stop left at the end (0 after a stop)
};

class KavraRangeTable {
public:
   // a(E) in GeV/m, b(E) in 1/m (used above emin only), up to emax (GeV).
   KavraRangeTable(const TGraph &a, const TGraph &b, double emin, double emax);

   // Path to stop (m) from `energy` (GeV): 0 at or below the muon mass (and
   // for NaN); beyond the top of the table the tables' straight-line
   // extrapolation is integrated.
   double Range(double energy) const;

   // The step of length `path` from `energy` (at most the top of the table):
   // the energy after it, or a stop when the path reaches R(energy).
   KavraContinuousStep Advance(double energy, double path) const;

   // Along the step, with s the path from its start and x its length, the
   // integrals  integral_0^x (x - s)^n ds / (beta p)^2  for n = 0, 1, 2, in
   // GeV^-2 m^(n+1): the angle variance, the angle-offset covariance and the
   // offset variance of multiple scattering, up to Highland's factor.
   // 1 / (beta p)^2 is followed down to FloorEnergy() and held there below.
   std::array<double, 3> ScatteringMoments(const KavraContinuousStep &step) const;

   // Below this energy (the first ionization-table point above the muon
   // mass, T of about 27 MeV) the ionization table holds a(E) constant, and
   // the scattering integrals hold 1 / (beta p)^2 at its value there.
   double FloorEnergy() const { return fFloor; }

   // Whether the paths to stop (and the inverse and derivatives they are read
   // with) are finite numbers at every node; and whether, besides, the
   // scattering integrals are, which grow as the cube of the path. Neither
   // holds for a medium so thin that they overflow the doubles: the paths at
   // densities below about 1e-151 g/cm3, the integrals below about 1e-101
   // (tables up to 1e11 GeV).
   bool RangeFinite() const { return fRangeFinite; }
   bool Finite() const { return fFinite; }

   // Bytes held by the table's values.
   std::size_t Bytes() const;

private:
   struct Node {
      double R;    // m: path to stop from this node's energy
      double c[5]; // R on the interval above: R + t (c0 + t (c1 + t (c2 + t (c3 + t c4)))), t in [0, 1]
      double q[5]; // its inverse: t = u (q0 + u (q1 + ...)), u = R - R_k
      double K[3]; // integral from the node to the top of R^n / ((beta p)^2 (a + b E)) dE
   };

   // Interval [E_k, E_k+1] holding the energy (the first or the last one
   // beyond the ends).
   std::size_t Interval(double energy) const;
   // ScatteringMoments of a step that loses more than the short steps, or stops.
   std::array<double, 3> TabulatedMoments(const KavraContinuousStep &step) const;
   // R at t of interval k and, if asked, the loss a + b E there.
   double RangeIn(std::size_t k, double t, double *loss) const;
   // The quintics in t of K_n on an interval: K_n(t) - K_n(0) = t (q[n][0] + t (q[n][1] + ...)).
   struct KFit {
      double q[3][5];
   };
   // The fit of interval k, from the nodes' K, R and its quintic.
   void FitK(std::size_t k, double q[3][5]) const;
   // The three tabulated integrals K_n at the energy.
   void K(double energy, double out[3]) const;
   double BeyondTop(double energy) const;     // path from the top of the table up to energy
   double InverseBetaP2(double energy) const; // 1 / (beta p)^2 with the floor, GeV^-2

   std::vector<double> fE; // node energies, GeV, from the muon mass to the top
   std::vector<Node> fNodes;
   std::vector<KFit> fKFits;                 // of each interval, read by the steps that take the tabulated integrals
   std::uint64_t fFirstCell = 0;             // cell of the muon mass
   std::vector<std::uint32_t> fCellInterval; // first interval of each cell from there
   double fEmin = 0;
   double fFloor = 0;
   bool fRangeFinite = false, fFinite = false;
   // a and b beyond the top: the straight lines the tables extrapolate with.
   double fTopA = 0, fTopASlope = 0, fTopB = 0, fTopBSlope = 0;
};

inline std::size_t KavraRangeTable::Interval(double energy) const
{
   if (!(energy > fE.front())) return 0;
   const std::uint64_t cell =
      std::min<std::uint64_t>(rangetable::Cells::Of(energy) - fFirstCell, fCellInterval.size() - 1);
   std::size_t k = fCellInterval[cell];
   while (k + 2 < fE.size() && energy >= fE[k + 1]) ++k;
   return k;
}

inline double KavraRangeTable::RangeIn(std::size_t k, double t, double *loss) const
{
   const double *c = fNodes[k].c;
   if (loss) *loss = (fE[k + 1] - fE[k]) / (c[0] + t * (2 * c[1] + t * (3 * c[2] + t * (4 * c[3] + t * 5 * c[4]))));
   return fNodes[k].R + t * (c[0] + t * (c[1] + t * (c[2] + t * (c[3] + t * c[4]))));
}

inline KavraContinuousStep KavraRangeTable::Advance(double energy, double path) const
{
   KavraContinuousStep step;
   step.energyBefore = energy;
   const std::size_t k0 = Interval(energy);
   const double R0 = RangeIn(k0, (energy - fE[k0]) / (fE[k0 + 1] - fE[k0]), &step.lossBefore);
   if (!(path < R0)) {
      // The muon stops within the step, which ends where it stops.
      step.path = R0;
      step.energyAfter = kMuonMass;
      RangeIn(0, 0, &step.lossAfter);
      step.rangeAfter = 0;
      return step;
   }
   step.path = path;
   const double R1 = R0 - path;
   step.rangeAfter = R1;
   // The interval of the end lies at or below that of the start.
   std::size_t k = k0;
   while (k > 0 && fNodes[k].R > R1) --k;
   // The inverse quintic of the interval gives the end within about 1e-11 of
   // the interval; Newton's method on the quintic of R then makes it exact
   // (one correction, two at most: convergence is quadratic).
   const Node &node = fNodes[k];
   const double *c = node.c, *q = node.q;
   const double u = R1 - node.R;
   const double h = fE[k + 1] - fE[k];
   double t = std::min(std::max(u * (q[0] + u * (q[1] + u * (q[2] + u * (q[3] + u * q[4])))), 0.), 1.);
   double slope = 1;
   for (int i = 0; i < 20; ++i) {
      const double value = node.R + t * (c[0] + t * (c[1] + t * (c[2] + t * (c[3] + t * c[4]))));
      slope = c[0] + t * (2 * c[1] + t * (3 * c[2] + t * (4 * c[3] + t * 5 * c[4])));
      const double correction = (value - R1) / slope;
      t = std::min(std::max(t - correction, 0.), 1.);
      if (std::fabs(correction) <= 1e-8) break;
   }
   step.lossAfter = h / slope;
   step.energyAfter = std::min(std::max(fE[k] + t * (fE[k + 1] - fE[k]), kMuonMass), energy);
   return step;
}

inline std::array<double, 3> KavraRangeTable::ScatteringMoments(const KavraContinuousStep &step) const
{
   const double x = step.path;
   const double E0 = step.energyBefore, E1 = step.energyAfter;
   if (E1 >= rangetable::kShortStepEnergyRatio * E0 && E1 > fFloor) {
      // g(s) = 1 / (beta p)^2 along the step as the cubic in s through its
      // values and slopes dg/ds = -g'(E) (a + b E) at both ends; the moments
      // of that cubic in closed form.
      const std::array<double, 2> at0 = rangetable::InverseBetaP2AndSlope(E0),
                                  at1 = rangetable::InverseBetaP2AndSlope(E1);
      const double g0 = at0[0], g1 = at1[0];
      const double d0 = -at0[1] * step.lossBefore * x, d1 = -at1[1] * step.lossAfter * x;
      return {x * ((g0 + g1) / 2 + (d0 - d1) / 12), x * x * (7 * g0 / 20 + 3 * g1 / 20 + d0 / 20 - d1 / 30),
              x * x * x * (4 * g0 / 15 + g1 / 15 + d0 / 30 - d1 / 60)};
   }
   return TabulatedMoments(step);
}

} // namespace kavramuon

#endif
