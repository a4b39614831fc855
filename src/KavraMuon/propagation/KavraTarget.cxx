// The target: a medium's one-layer stack or the layers, and the loop's
// interface on that stack.
#include "KavraTarget.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace kavramuon {

namespace {

// A shared_ptr that views `object` without owning it.
template <class T>
std::shared_ptr<T> View(T &object)
{
   return std::shared_ptr<T>(std::shared_ptr<T>(), &object);
}

double CheckedDistance(double distance)
{
   if (!std::isfinite(distance) || !(distance > 0)) {
      std::ostringstream message;
      message << "KavraPropagateEach: distance " << distance << " m is not a finite positive number";
      throw std::invalid_argument(message.str());
   }
   return distance;
}

} // namespace

KavraTarget::KavraTarget(KavraMuon &propagator, double distance)
   : KavraTarget(View(propagator), CheckedDistance(distance))
{
}

KavraTarget::KavraTarget(KavraMuon &propagator) : KavraTarget(View(propagator)) {}

KavraTarget::KavraTarget(KavraLayers &layers) : KavraTarget(View(layers)) {}

KavraTarget::KavraTarget(std::shared_ptr<KavraMuon> medium, double distance) : fMedium(std::move(medium))
{
   if (!fMedium) throw std::invalid_argument("KavraTarget: no propagator");
   if (distance != 0) fStack = std::make_shared<KavraLayers>(KavraLayers::Slab(fMedium, CheckedDistance(distance)));
}

KavraTarget::KavraTarget(std::shared_ptr<KavraLayers> layers) : fStack(std::move(layers))
{
   if (!fStack) throw std::invalid_argument("KavraTarget: no layers");
}

double KavraTarget::MaxEnergy() const { return fStack ? fStack->MaxEnergy() : fMedium->GetEmax(); }

double KavraTarget::Distance() const { return fStack ? fStack->TotalThickness() : 0; }

KavraContinuousModel KavraTarget::GetContinuousModel() const
{
   return fMedium ? fMedium->GetContinuousModel() : fStack->GetContinuousModel();
}

void KavraTarget::SetContinuousModel(KavraContinuousModel model)
{
   // A medium's stack passes it on to the medium.
   if (fStack)
      fStack->SetContinuousModel(model);
   else
      fMedium->SetContinuousModel(model);
}

const KavraPhysics &KavraTarget::GetPhysics() const
{
   return fMedium ? fMedium->GetPhysics() : fStack->GetPhysics();
}

KavraMuon &KavraTarget::Medium() const
{
   if (!fMedium) throw std::logic_error("KavraTarget: layers have no single medium");
   return *fMedium;
}

KavraLayers &KavraTarget::Stack() const
{
   if (!fStack) throw std::invalid_argument("KavraTarget: one medium without a distance; the run gives none");
   return *fStack;
}

KavraTarget KavraTarget::Over(double distance) const
{
   if (IsLayered()) throw std::logic_error("KavraTarget: layers cross their own thickness");
   return KavraTarget(fMedium, CheckedDistance(distance));
}

KavraTarget KavraTarget::Replicate() const
{
   if (IsLayered()) return KavraTarget(std::make_shared<KavraLayers>(fStack->Replicate()));
   return KavraTarget(std::shared_ptr<KavraMuon>(fMedium->Replicate()), Distance());
}

bool KavraTarget::Propagate(const KavraTrack &start) { return Stack().Propagate(start); }

const KavraTrack &KavraTarget::GetKavraTrack() const { return Stack().GetKavraTrack(); }

double KavraTarget::GetRange() const { return Stack().GetRange(); }

double KavraTarget::GetTotPath() const { return Stack().GetTotPath(); }

const std::vector<KavraStochasticLoss> &KavraTarget::GetStochasticLosses() const
{
   return Stack().GetStochasticLosses();
}

std::optional<std::uint32_t> KavraTarget::GetLayer() const
{
   if (!IsLayered()) return std::nullopt;
   return static_cast<std::uint32_t>(fStack->GetLayer());
}

bool KavraTarget::GetRecordLosses() const { return Stack().GetRecordLosses(); }

void KavraTarget::SetRecordLosses(bool record) { Stack().SetRecordLosses(record); }

void KavraTarget::SetSeedSequence(std::seed_seq &seeds) { Stack().SetSeedSequence(seeds); }

} // namespace kavramuon
