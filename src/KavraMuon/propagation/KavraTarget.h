// What a run's muons cross: one medium over a distance, or a stack of
// layers over its whole thickness. Either way the muons go through a stack
// (KavraLayers): one medium over a distance is the one-layer stack of its
// propagator, which draws from that propagator's own generator, so the beam
// loop, productions, survival tables, the command line and Python all
// propagate through the same thing. What still tells the two apart is what
// they report: only layers name the layer where a muon ended.
//
// A target refers to its propagator or stack, it does not copy it: the
// reference constructors view one that the caller keeps alive, the
// shared_ptr ones share its ownership. Copies of a target refer to the same
// propagators, which serve one thread at a time; Replicate makes a target of
// its own (the tables copied, nothing integrated again).
#ifndef KAVRATARGET_H
#define KAVRATARGET_H

#include "KavraLayers.h"
#include "KavraMuon.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace kavramuon {

class KavraTarget {
public:
   // One medium over `distance`, propagated by `propagator` itself (its
   // generator runs on as for the same Propagate calls made one by one).
   // Throws std::invalid_argument for a distance that is not a finite
   // positive number.
   KavraTarget(KavraMuon &propagator, double distance);
   // One medium whose distance the run gives (KavraBeamTarget,
   // KavraSurvival).
   explicit KavraTarget(KavraMuon &propagator);
   explicit KavraTarget(KavraLayers &layers);
   // The same, sharing ownership; a medium's distance 0 leaves it to the
   // run.
   explicit KavraTarget(std::shared_ptr<KavraMuon> medium, double distance = 0);
   explicit KavraTarget(std::shared_ptr<KavraLayers> layers);

   bool IsLayered() const { return !fMedium; }
   // The highest start energy the target accepts (GeV).
   double MaxEnergy() const;
   // The distance crossed: the medium's (0 while the run has not given it),
   // or the stack's total thickness (m).
   double Distance() const;
   KavraContinuousModel GetContinuousModel() const;
   // The physics set of its tables.
   const KavraPhysics &GetPhysics() const;
   // Sets the continuous model of every propagator the target crosses.
   void SetContinuousModel(KavraContinuousModel model);
   // One medium's propagator (std::logic_error for layers).
   KavraMuon &Medium() const;
   // The stack the muons cross: the layers, or the one layer of the medium
   // over its distance (std::invalid_argument while it has none).
   KavraLayers &Stack() const;
   // One medium over another distance (> 0), sharing its propagator
   // (std::logic_error for layers).
   KavraTarget Over(double distance) const;
   // The same target with tables of its own (KavraLayers::Replicate: the
   // continuous model and recording setting kept, fresh generators).
   KavraTarget Replicate() const;

   // The propagator's interface, for the loop: one muon through the target,
   // then its end track, range, path length, losses and (for layers) layer.
   bool Propagate(const KavraTrack &start);
   const KavraTrack &GetKavraTrack() const;
   double GetRange() const;
   double GetTotPath() const;
   const std::vector<KavraStochasticLoss> &GetStochasticLosses() const;
   std::optional<std::uint32_t> GetLayer() const;
   bool GetRecordLosses() const;
   void SetRecordLosses(bool record);
   // Seeds the propagator's generator, or the stack's by its rule for the
   // media (KavraLayers::SetSeedSequence), from a seed sequence.
   void SetSeedSequence(std::seed_seq &seeds);

private:
   std::shared_ptr<KavraMuon> fMedium;  // one medium; null for layers
   std::shared_ptr<KavraLayers> fStack; // what the muons cross; null for a medium without a distance
};

} // namespace kavramuon

#endif
