// The continuous-slowing-down solution of a medium: range table, its
// inverse and the scattering integrals along it.
#include "KavraRangeTable.h"

#include "KavraLogCells.h"
#include "KavraUtils.h"
#include "TGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace kavramuon;
using rangetable::Cells;

namespace {

// Sub-intervals of each interval between two break points of a and b
// (about 40 nodes per decade): the quintic between nodes then follows the
// exact R to about 1e-11 of a sub-interval's share, and its slope the loss
// to about 1e-9.
constexpr int kSubintervals = 2;

// Coefficients c0 .. c4 of the quintic y(t) - y(0) = t (c0 + t (c1 + ...)) on
// [0, 1] with slopes d0, d1 and second derivatives e0, e1 at the ends and
// rise - d0 - e0 / 2 = A.
inline void QuinticHermite(double d0, double e0, double d1, double e1, double A, double c[5])
{
   const double B = d1 - d0 - e0, C = e1 - e0;
   c[0] = d0;
   c[1] = e0 / 2;
   c[2] = 10 * A - 4 * B + C / 2;
   c[3] = -15 * A + 7 * B - C;
   c[4] = 6 * A - 3 * B + C / 2;
}

// Eight-point Gauss-Legendre rule on [-1, 1].
constexpr int kGauss = 8;
constexpr double kGaussX[kGauss] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
                                    0.1834346424956498,  0.5255324099163290,  0.7966664774136267,  0.9602898564975363};
constexpr double kGaussW[kGauss] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
                                    0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

// Integral of f over [lo, hi] by the eight-point rule.
template <class F>
double Gauss(const F &f, double lo, double hi)
{
   const double mid = (lo + hi) / 2, half = (hi - lo) / 2;
   double sum = 0;
   for (int i = 0; i < kGauss; ++i) sum += kGaussW[i] * f(mid + half * kGaussX[i]);
   return sum * half;
}

// 1 / (beta p)^2 = E^2 / p^4 and its derivative -2 E (E^2 + m^2) / p^6,
// with p^2 = (E - m)(E + m).
inline double InverseBetaP2Of(double E)
{
   const double p2 = (E - kMuonMass) * (E + kMuonMass);
   return E * E / (p2 * p2);
}

} // namespace

KavraRangeTable::KavraRangeTable(const TGraph &a, const TGraph &b, double emin, double emax) : fEmin(emin)
{
   const double m = kMuonMass;
   // a + b E from the tables, b only above emin; `above` picks the limit
   // from above at emin itself.
   auto loss = [&](double E, bool above = false) {
      return a.Eval(E) + (E > emin || (above && E == emin) ? b.Eval(E) * E : 0.);
   };

   // Break points: every point of a and b between the muon mass and emax,
   // emin and the two ends. The first point of the ionization table above
   // the muon mass is the scattering floor.
   std::vector<double> breaks{m, emin, emax};
   for (int i = 0; i < a.GetN(); ++i) breaks.push_back(a.GetX()[i]);
   for (int i = 0; i < b.GetN(); ++i) breaks.push_back(b.GetX()[i]);
   std::sort(breaks.begin(), breaks.end());
   fFloor = a.GetN() > 1 ? a.GetX()[1] : m * std::pow(10., kGridStep);
   std::vector<double> points;
   for (const double E : breaks) {
      if (E < m || E > emax) continue;
      // The ionization table starts at the muon mass (to rounding).
      if (!points.empty() && E <= points.back() * (1 + 1e-12)) continue;
      points.push_back(E);
   }
   if (points.back() < emax) points.push_back(emax);
   for (std::size_t j = 0; j + 1 < points.size(); ++j) {
      const double ratio = points[j + 1] / points[j];
      for (int i = 0; i < kSubintervals; ++i) fE.push_back(points[j] * std::pow(ratio, double(i) / kSubintervals));
   }
   fE.push_back(points.back());
   const std::size_t n = fE.size();

   // Node values of R: exact integrals of the quadratic loss of each interval.
   fNodes.resize(n);
   fNodes[0].R = 0;
   for (std::size_t k = 0; k + 1 < n; ++k)
      fNodes[k + 1].R = fNodes[k].R + Gauss([&](double E) { return 1 / loss(E); }, fE[k], fE[k + 1]);
   // Quintic of each interval through R, dR/dt = h / L and d2R/dt2 = -h^2 L' / L^2
   // at both ends (t = (E - E_k) / h); L' from the quadratic through the loss
   // at the ends and the middle.
   for (std::size_t k = 0; k + 1 < n; ++k) {
      const double h = fE[k + 1] - fE[k];
      const double L0 = loss(fE[k], true), Lm = loss(fE[k] + h / 2), L1 = loss(fE[k + 1]);
      const double slope0 = (-3 * L0 + 4 * Lm - L1) / h, slope1 = (L0 - 4 * Lm + 3 * L1) / h;
      const double d0 = h / L0, d1 = h / L1;
      const double e0 = -h * h * slope0 / (L0 * L0), e1 = -h * h * slope1 / (L1 * L1);
      const double A = fNodes[k + 1].R - fNodes[k].R - d0 - e0 / 2;
      QuinticHermite(d0, e0, d1, e1, A, fNodes[k].c);
      // The inverse, t as a quintic in u = R - R_k: dt/dR = L / h and
      // d2t/dR2 = L L' / h at both ends, for s = u / dR in [0, 1], then
      // rescaled to powers of u.
      const double dR = fNodes[k + 1].R - fNodes[k].R;
      const double f0 = dR * L0 / h, f1 = dR * L1 / h;
      const double g0 = dR * dR * L0 * slope0 / h, g1 = dR * dR * L1 * slope1 / h;
      double *q = fNodes[k].q;
      QuinticHermite(f0, g0, f1, g1, 1 - f0 - g0 / 2, q);
      for (int i = 0, power = 1; i < 5; ++i, ++power) q[i] /= std::pow(dR, power);
   }
   for (double &c : fNodes[n - 1].c) c = 0;
   for (double &q : fNodes[n - 1].q) q = 0;
   // Scattering integrals, from the top down (small terms first).
   for (int i = 0; i < 3; ++i) fNodes[n - 1].K[i] = 0;
   for (std::size_t k = n - 1; k-- > 0;) {
      const double h = fE[k + 1] - fE[k];
      for (int i = 0; i < 3; ++i) {
         const double piece = Gauss(
            [&](double E) {
               const double R = RangeIn(k, (E - fE[k]) / h, nullptr);
               return std::pow(R, i) * InverseBetaP2(E) / loss(E);
            },
            fE[k], fE[k + 1]);
         fNodes[k].K[i] = fNodes[k + 1].K[i] + piece;
      }
   }

   // The quintics of the scattering integrals on each interval.
   fKFits.resize(n);
   for (std::size_t k = 0; k + 1 < n; ++k) FitK(k, fKFits[k].q);

   // First interval of each cell, from the energy at the cell's lower edge.
   fFirstCell = Cells::Of(fE.front());
   for (std::uint64_t cell = fFirstCell; cell <= Cells::Of(fE.back()); ++cell) {
      const double edge = Cells::Edge(cell);
      const std::size_t above = static_cast<std::size_t>(std::upper_bound(fE.begin(), fE.end(), edge) - fE.begin());
      fCellInterval.push_back(static_cast<std::uint32_t>(std::min(std::max<std::size_t>(above, 1), n - 1) - 1));
   }

   // Beyond the top: the straight lines the tables extrapolate with.
   const double top = fE.back();
   fTopA = a.Eval(top);
   fTopASlope = (a.Eval(2 * top) - fTopA) / top;
   fTopB = b.Eval(top);
   fTopBSlope = (b.Eval(2 * top) - fTopB) / top;

   auto finite = [](const double *values, std::size_t count) {
      return std::all_of(values, values + count, [](double v) { return std::isfinite(v); });
   };
   fRangeFinite = finite(fE.data(), fE.size());
   fFinite = true;
   for (const Node &node : fNodes) {
      fRangeFinite = fRangeFinite && finite(&node.R, 1) && finite(node.c, 5) && finite(node.q, 5);
      fFinite = fFinite && finite(node.K, 3);
   }
   for (const KFit &fit : fKFits) fFinite = fFinite && finite(&fit.q[0][0], 15);
   fFinite = fFinite && fRangeFinite;
}

double KavraRangeTable::InverseBetaP2(double energy) const { return InverseBetaP2Of(std::max(energy, fFloor)); }

double KavraRangeTable::BeyondTop(double energy) const
{
   if (std::isinf(energy)) return energy;
   const double top = fE.back();
   auto loss = [&](double E) { return fTopA + fTopASlope * (E - top) + (fTopB + fTopBSlope * (E - top)) * E; };
   // Pieces of at most a tenth of a decade, each by the eight-point rule in ln E.
   const double span = std::log(energy / top);
   const int pieces = static_cast<int>(std::ceil(span / (kGridStep * std::log(10.))));
   double path = 0;
   for (int i = 0; i < pieces; ++i) {
      path += Gauss(
         [&](double t) {
            const double E = top * std::exp(t);
            const double L = loss(E);
            return L > 0 ? E / L : std::numeric_limits<double>::infinity();
         },
         span * i / pieces, span * (i + 1) / pieces);
   }
   return path;
}

double KavraRangeTable::Range(double energy) const
{
   if (!(energy > kMuonMass)) return 0;
   const double top = fE.back();
   if (energy > top) return fNodes.back().R + BeyondTop(energy);
   const std::size_t k = Interval(energy);
   return RangeIn(k, (energy - fE[k]) / (fE[k + 1] - fE[k]), nullptr);
}

void KavraRangeTable::FitK(std::size_t k, double q[3][5]) const
{
   // Quintic through the node values and the first two derivatives of
   // K_n' = -R^n g R' (g = 1 / (beta p)^2, R' = 1 / (a + b E)):
   // K_n'' = -(n R^(n-1) g R'^2 + R^n (g' R' + g R'')), with R' and R'' from
   // this interval's quintic of R, so from this interval's side of the node.
   const double h = fE[k + 1] - fE[k], perH = 1 / h;
   const double *c = fNodes[k].c;
   double first[2][3], second[2][3];
   for (int end = 0; end < 2; ++end) {
      const double u = end, E = fE[k + end];
      const double R = fNodes[k + end].R;
      const double R1 = (c[0] + u * (2 * c[1] + u * (3 * c[2] + u * (4 * c[3] + u * 5 * c[4])))) * perH;
      const double R2 = (2 * c[1] + u * (6 * c[2] + u * (12 * c[3] + u * 20 * c[4]))) * perH * perH;
      const std::array<double, 2> gs = rangetable::InverseBetaP2AndSlope(std::max(E, fFloor));
      const double g = gs[0];
      const double gSlope = (end == 0 ? E >= fFloor : E > fFloor) ? gs[1] : 0.;
      const double Rn[3] = {1, R, R * R};
      for (int n = 0; n < 3; ++n) {
         first[end][n] = -h * Rn[n] * g * R1;
         second[end][n] = -h * h * ((n > 0 ? n * Rn[n - 1] * g * R1 * R1 : 0.) + Rn[n] * (gSlope * R1 + g * R2));
      }
   }
   for (int n = 0; n < 3; ++n)
      QuinticHermite(first[0][n], second[0][n], first[1][n], second[1][n],
                     fNodes[k + 1].K[n] - fNodes[k].K[n] - first[0][n] - second[0][n] / 2, q[n]);
}

void KavraRangeTable::K(double energy, double out[3]) const
{
   const std::size_t k = Interval(energy);
   const double t = (energy - fE[k]) * (1 / (fE[k + 1] - fE[k]));
   const double(*q)[5] = fKFits[k].q;
   for (int n = 0; n < 3; ++n)
      out[n] = fNodes[k].K[n] + t * (q[n][0] + t * (q[n][1] + t * (q[n][2] + t * (q[n][3] + t * q[n][4]))));
}

std::array<double, 3> KavraRangeTable::TabulatedMoments(const KavraContinuousStep &step) const
{
   const double E0 = step.energyBefore, E1 = step.energyAfter;
   // With x - s = R(E) - R1 the moments are differences of the tabulated
   // integrals of R^n.
   const double R1 = step.rangeAfter;
   double K1[3], K0[3], D[3];
   K(E1, K1);
   K(E0, K0);
   for (int i = 0; i < 3; ++i) D[i] = K1[i] - K0[i];
   const double A0 = D[0];
   const double A1 = D[1] - R1 * D[0];
   const double A2 = D[2] - 2 * R1 * D[1] + R1 * R1 * D[0];
   return {std::max(A0, 0.), std::max(A1, 0.), std::max(A2, 0.)};
}

std::size_t KavraRangeTable::Bytes() const
{
   return fE.size() * sizeof(double) + fNodes.size() * sizeof(Node) + fKFits.size() * sizeof(KFit) +
          fCellInterval.size() * sizeof(std::uint32_t);
}
