// Test access to the propagator's step bookkeeping, generator and tables,
// and the media and helpers the propagator tests share.
#ifndef KAVRAMUON_TESTER_H
#define KAVRAMUON_TESTER_H

#include "KavraMedia.h"
#include "KavraMuon.h"
#include "KavraRangeTable.h"
#include "KavraTableMirrors.h"
#include "KavraTables.h"
#include "TGraph.h"
#include "TRandom.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Liquid water: hydrogen-1 and oxygen-16 in the mass fractions of H2O, as
// the library's preset has them; density 1 g/cm3.
inline const std::map<int, double> &WaterComposition()
{
   static const std::map<int, double> water = kavramuon::MediumPreset("water").composition;
   return water;
}

// Liquid water with tables up to 10 TeV, one per test program: quick to
// build, for the tests of single steps and reads that need no higher energy.
inline KavraMuon &WaterTo10TeV()
{
   static KavraMuon water(WaterComposition(), 1.0, 1e4);
   return water;
}

// Switches a shared propagator's recording of losses off again when a test
// that turned it on ends, however it ends.
struct RecordingOff {
   KavraMuon &m;
   ~RecordingOff() { m.SetRecordLosses(false); }
};

class KavraMuonTester {
public:
   static double &Step(KavraMuon &m) { return m.fState.length; }
   static double &DistanceLeft(KavraMuon &m) { return m.fState.distanceLeft; }
   static double &TotPath(KavraMuon &m) { return m.fState.path; }
   static double DepthDone(const KavraMuon &m) { return m.fState.depthDone; }
   // The propagator's shared tables, to be replaced by altered copies.
   static std::shared_ptr<const kavramuon::KavraTables> &Tables(KavraMuon &m) { return m.fTables; }
   // A composition in place of the medium's, for the draw of the target
   // (the other tables stay those of the medium).
   static void SetComposition(KavraMuon &m, std::map<int, double> composition)
   {
      const kavramuon::KavraTableMirrors &t = m.fTables->Mirrors();
      SetMirrors(m, {t.radiative, t.ion, t.sampling, composition}, composition);
   }
   // The free path of `process` infinite at every point of the tables (the
   // other tables as they are).
   static void NeverInteractBy(KavraMuon &m, KavraProcess process)
   {
      const kavramuon::KavraTableMirrors &t = m.fTables->Mirrors();
      const kavramuon::KavraCurveMirror &r = t.radiative;
      std::vector<std::vector<double>> y(r.GetNCurves(), std::vector<double>(r.GetN()));
      std::vector<const double *> curves;
      for (int c = 0; c < r.GetNCurves(); ++c) {
         for (int i = 0; i < r.GetN(); ++i)
            y[c][i] = c == kavramuon::KavraTableMirrors::PathCurve(process) ? std::numeric_limits<double>::infinity()
                                                                            : r.GetY(c, i);
         curves.push_back(y[c].data());
      }
      SetMirrors(m, {kavramuon::KavraCurveMirror(r.GetX(), r.GetN(), curves), t.ion, t.sampling, m.GetComposition()},
                 m.GetComposition());
   }
   static double Uniform(KavraMuon &m) { return m.Uniform(); }
   static const kavramuon::KavraRangeTable &RangeTable(const KavraMuon &m) { return m.fTables->Range(); }
   // The flat tables the propagation loop reads.
   static const kavramuon::KavraTableMirrors &Mirrors(const KavraMuon &m) { return m.fTables->Mirrors(); }
   // State of the basic generator: equal states mean equal sequences ahead.
   static unsigned int GeneratorState(const KavraMuon &m) { return m.fRandom->GetSeed(); }
   static void InverseCurve(const KavraMuon &m, const std::string &process, double energy, TGraph &curve)
   {
      m.InverseCurve(process, energy, curve);
   }

private:
   // The propagator's tables with other mirrors and composition.
   static void SetMirrors(KavraMuon &m, kavramuon::KavraTableMirrors mirrors, std::map<int, double> composition)
   {
      const kavramuon::KavraTableContents &c = m.fTables->Contents();
      m.fTables = std::make_shared<const kavramuon::KavraTables>(
         kavramuon::KavraTableContents{std::move(composition), c.density, c.emin, c.emax, c.vcut, c.x0, c.status,
                                       std::move(mirrors), c.range, c.physics});
   }
};

// Number of basic-generator draws that lead from state `before` to `after`.
inline long DrawsBetween(unsigned int before, unsigned int after, long limit = 100000000)
{
   TRandom replica(before);
   for (long n = 0; n <= limit; ++n) {
      if (replica.GetSeed() == after) return n;
      replica.Rndm();
   }
   return -1;
}

inline bool SameTrack(const KavraTrack &a, const KavraTrack &b)
{
   return a.label1 == b.label1 && a.label2 == b.label2 && a.x == b.x && a.y == b.y && a.z == b.z && a.ux == b.ux &&
          a.uy == b.uy && a.uz == b.uz && a.energy == b.energy && a.aux == b.aux && a.time == b.time;
}

inline double Norm(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

#endif
