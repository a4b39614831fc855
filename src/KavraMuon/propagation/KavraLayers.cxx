// The layer stack: checks, the distinct media, the cut into segments, the
// crossing of the segments one after the other, depths and the seeding rule.
#include "KavraLayers.h"

#include "KavraText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace kavramuon {

namespace {

// Checkpoints this close to a layer boundary fall on it: 1e-9 m, or a
// millionth of the layer's thickness for a layer thinner than 1 mm, so that
// distinct depths in a very thin layer stay distinct.
constexpr double kBoundaryTolerance = 1e-9;
constexpr double kBoundaryFraction = 1e-6;

double Tolerance(double thickness) { return std::min(kBoundaryTolerance, kBoundaryFraction * thickness); }

void CheckThickness(const std::string &what, double thickness)
{
   const std::string text = KavraNumberText(thickness);
   if (!std::isfinite(thickness)) throw std::invalid_argument(what + ": thickness " + text + " m is not finite");
   if (!(thickness > 0)) throw std::invalid_argument(what + ": thickness " + text + " m must be positive, not " + text);
}

bool SameMedium(const KavraLayer &a, const KavraLayer &b)
{
   return a.medium.density == b.medium.density && a.emax == b.emax && a.medium.composition == b.medium.composition;
}

} // namespace

KavraLayer KavraPresetLayer(const std::string &preset, double thickness, double emax)
{
   KavraLayer layer;
   layer.medium = MediumPreset(preset);
   CheckThickness("layer " + preset, thickness);
   CheckMaximumEnergy(emax);
   layer.thickness = thickness;
   layer.emax = emax;
   return layer;
}

namespace {

// The composition form: CODE:FRACTION,...@DENSITY:THICKNESS.
KavraLayer CompositionLayer(const std::string &text, std::size_t at, double emax)
{
   const std::size_t colon = text.rfind(':');
   if (colon == std::string::npos || colon < at)
      throw std::invalid_argument("layer '" + text + "' is not COMPOSITION@DENSITY:THICKNESS (thickness in m)");
   KavraLayer layer;
   layer.medium.name = "custom";
   layer.medium.description = "composition given in text";
   layer.medium.composition = KavraParseComposition(text.substr(0, at));
   if (!KavraParseNumber(text.substr(at + 1, colon - at - 1), layer.medium.density) || !(layer.medium.density > 0))
      throw std::invalid_argument("the density in '" + text + "' is not a positive number (g/cm3)");
   if (!KavraParseNumber(text.substr(colon + 1), layer.thickness) || !(layer.thickness > 0))
      throw std::invalid_argument("the thickness in '" + text + "' is not a positive number (m)");
   CheckMaximumEnergy(emax);
   layer.emax = emax;
   return layer;
}

} // namespace

KavraLayer KavraParseLayer(const std::string &text, double emax)
{
   const std::size_t at = text.find('@');
   if (at != std::string::npos) return CompositionLayer(text, at, emax);
   const std::size_t colon = text.rfind(':');
   if (colon != std::string::npos && text.find_first_of(":,") < colon)
      throw std::invalid_argument("layer '" + text +
                                  "': a composition needs its density, COMPOSITION@DENSITY:THICKNESS (e.g. "
                                  "1000010010:0.1119,1000080160:0.8881@1.0:200)");
   if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
      throw std::invalid_argument("layer '" + text + "' is not PRESET:THICKNESS (e.g. water:200, thickness in m)");
   const std::string thicknessText = text.substr(colon + 1);
   double thickness = 0;
   if (!KavraParseNumber(thicknessText, thickness))
      throw std::invalid_argument("layer '" + text + "': '" + thicknessText + "' is not a thickness in m");
   return KavraPresetLayer(text.substr(0, colon), thickness, emax);
}

void KavraCheckLayers(const std::vector<KavraLayer> &layers)
{
   if (layers.empty()) throw std::invalid_argument("KavraLayers: the list of layers is empty");
   for (std::size_t i = 0; i < layers.size(); ++i) {
      const KavraLayer &layer = layers[i];
      const std::string what =
         "layer " + std::to_string(i) + (layer.medium.name.empty() ? "" : " (" + layer.medium.name + ")");
      CheckThickness(what, layer.thickness);
      try {
         CheckMedium(layer.medium.composition, layer.medium.density);
         CheckMaximumEnergy(layer.emax);
      } catch (const std::invalid_argument &e) {
         throw std::invalid_argument(what + ": " + e.what());
      }
   }
}

double KavraSlantFactor(double zenith)
{
   // acos(0) is the double just below pi/2, where cos is still positive by
   // rounding only.
   if (!std::isfinite(zenith) || !(std::fabs(zenith) < std::acos(0.)))
      throw std::invalid_argument("zenith angle " + KavraNumberText(zenith) +
                                  " rad: cos(zenith) must be positive, |zenith| below pi/2");
   return 1 / std::cos(zenith);
}

std::vector<KavraLayer> KavraAtZenith(std::vector<KavraLayer> layers, double zenith)
{
   const double cosine = 1 / KavraSlantFactor(zenith);
   for (KavraLayer &layer : layers) layer.thickness /= cosine;
   return layers;
}

KavraLayers::KavraLayers(const std::vector<KavraLayer> &layers) : KavraLayers(layers, KavraPhysics::Spec()) {}

KavraLayers::KavraLayers(const std::vector<KavraLayer> &layers, const KavraPhysics &physics) : fPhysics(physics)
{
   KavraCheckLayers(layers);
   fLayers = layers;
   for (std::size_t i = 0; i < fLayers.size(); ++i) {
      // The medium of layer i: that of the first earlier layer with the same
      // medium, or a new one.
      std::size_t medium = fMedia.size();
      for (std::size_t j = 0; j < i; ++j)
         if (SameMedium(fLayers[j], fLayers[i])) {
            medium = fMediumOf[j];
            break;
         }
      if (medium == fMedia.size())
         fMedia.push_back(KavraMuon::BuildSilently(fLayers[i].medium.composition, fLayers[i].medium.density,
                                                   fLayers[i].emax, physics));
      fMediumOf.push_back(medium);
   }
   Arrange();
   SetRecordLosses(false);
   if (physics.integratedStep) SetContinuousModel(KavraContinuousModel::kIntegrated);
   Reseed();
}

KavraLayers::KavraLayers(const std::vector<Of> &layers)
{
   if (layers.empty()) throw std::invalid_argument("KavraLayers: the list of layers is empty");
   std::vector<const KavraMuon *> sources;
   for (std::size_t i = 0; i < layers.size(); ++i) {
      const KavraMuon *medium = layers[i].medium;
      const std::string what = "layer " + std::to_string(i);
      if (!medium) throw std::invalid_argument(what + ": no propagator");
      CheckThickness(what, layers[i].thickness);
      if (medium->GetContinuousModel() != layers.front().medium->GetContinuousModel())
         throw std::invalid_argument(what + ": its propagator's continuous model differs from layer 0's");
      if (medium->GetPhysics() != layers.front().medium->GetPhysics())
         throw std::invalid_argument(what + ": its propagator's physics \"" + KavraPhysicsText(medium->GetPhysics()) +
                                     "\" differs from layer 0's \"" +
                                     KavraPhysicsText(layers.front().medium->GetPhysics()) + "\"");
      KavraLayer layer;
      layer.medium.composition = medium->GetComposition();
      layer.medium.density = medium->GetDensity();
      layer.thickness = layers[i].thickness;
      layer.emax = medium->GetEmax();
      fLayers.push_back(layer);
      std::size_t index = sources.size();
      for (std::size_t j = 0; j < i; ++j)
         if (SameMedium(fLayers[j], layer)) {
            index = fMediumOf[j];
            break;
         }
      if (index == sources.size()) sources.push_back(medium);
      fMediumOf.push_back(index);
   }
   for (const KavraMuon *medium : sources) fMedia.push_back(medium->Replicate());
   Arrange();
   SetRecordLosses(false);
   SetContinuousModel(layers.front().medium->GetContinuousModel());
   fPhysics = layers.front().medium->GetPhysics();
   Reseed();
}

KavraLayers::KavraLayers(const KavraMuon &medium, double thickness) : KavraLayers(std::vector<Of>{{&medium, thickness}})
{
}

KavraLayers KavraLayers::Slab(std::shared_ptr<KavraMuon> propagator, double thickness)
{
   CheckThickness("layer 0", thickness);
   KavraLayers slab;
   KavraLayer layer;
   layer.medium.composition = propagator->GetComposition();
   layer.medium.density = propagator->GetDensity();
   layer.thickness = thickness;
   layer.emax = propagator->GetEmax();
   slab.fLayers.push_back(layer);
   slab.fMediumOf.push_back(0);
   slab.fSeed = propagator->GetSeed();
   slab.fEngine = propagator->GetRandomEngine();
   slab.fModel = propagator->GetContinuousModel();
   slab.fRecord = propagator->GetRecordLosses();
   slab.fPhysics = propagator->GetPhysics();
   slab.fMedia.push_back(std::move(propagator));
   slab.Arrange();
   return slab;
}

KavraLayers::~KavraLayers() = default;
KavraLayers::KavraLayers(KavraLayers &&) noexcept = default;
KavraLayers &KavraLayers::operator=(KavraLayers &&) noexcept = default;

KavraLayers KavraLayers::CopyOf(const KavraLayers &from, std::vector<KavraLayer> layers,
                                std::vector<double> checkpoints)
{
   KavraLayers copy;
   copy.fLayers = std::move(layers);
   copy.fMediumOf.assign(from.fMediumOf.begin(), from.fMediumOf.begin() + copy.fLayers.size());
   // Only the media the remaining layers use, renumbered in order.
   std::vector<std::size_t> renumber(from.fMedia.size(), from.fMedia.size());
   for (std::size_t &medium : copy.fMediumOf) {
      if (renumber[medium] == from.fMedia.size()) {
         renumber[medium] = copy.fMedia.size();
         copy.fMedia.push_back(from.fMedia[medium]->Replicate());
      }
      medium = renumber[medium];
   }
   copy.fCheckpoints = std::move(checkpoints);
   copy.Arrange();
   copy.SetRecordLosses(from.fRecord);
   copy.SetContinuousModel(from.fModel);
   copy.fPhysics = from.fPhysics;
   copy.Reseed();
   return copy;
}

KavraLayers KavraLayers::Replicate() const { return CopyOf(*this, fLayers, fCheckpoints); }

KavraLayers KavraLayers::AtZenith(double zenith) const
{
   const double factor = KavraSlantFactor(zenith);
   std::vector<KavraLayer> layers = KavraAtZenith(fLayers, zenith);
   std::vector<double> checkpoints = fCheckpoints;
   for (double &depth : checkpoints) depth *= factor;
   return CopyOf(*this, std::move(layers), std::move(checkpoints));
}

KavraLayers KavraLayers::WithCheckpoints(const std::vector<double> &depths) const
{
   if (depths.empty()) throw std::invalid_argument("KavraLayers: no checkpoint depth given");
   for (std::size_t j = 0; j < depths.size(); ++j) {
      const double depth = depths[j];
      if (!std::isfinite(depth) || !(depth > 0))
         throw std::invalid_argument("checkpoint depth " + KavraNumberText(depth) +
                                     " m is not a finite positive number");
      if (j > 0 && !(depth > depths[j - 1]))
         throw std::invalid_argument("checkpoint depths must increase strictly: " + KavraNumberText(depth) +
                                     " m follows " + KavraNumberText(depths[j - 1]) + " m");
   }
   const double last = depths.back();
   if (last > fTotal + kBoundaryTolerance)
      throw std::invalid_argument("checkpoint depth " + KavraNumberText(last) +
                                  " m lies beyond the layers' total thickness " + KavraNumberText(fTotal) + " m");
   // The layers up to the last depth, the last of them ending there: the
   // first layer always (the last depth may lie within the tolerance of its
   // front face), a later one unless the depth falls on its front face.
   std::vector<KavraLayer> layers;
   for (std::size_t i = 0; i < fLayers.size() && (i == 0 || fStarts[i] < last - Tolerance(fLayers[i - 1].thickness));
        ++i) {
      layers.push_back(fLayers[i]);
      if (last < fStarts[i] + fLayers[i].thickness - Tolerance(fLayers[i].thickness))
         layers.back().thickness = last - fStarts[i];
   }
   return CopyOf(*this, std::move(layers), depths);
}

void KavraLayers::Arrange()
{
   fStarts.clear();
   fSegments.clear();
   fTotal = 0;
   fMaxEnergy = kTableEmax;
   for (const auto &medium : fMedia) fMaxEnergy = std::min(fMaxEnergy, medium->GetEmax());
   std::size_t next = 0; // the next checkpoint to place
   for (std::size_t i = 0; i < fLayers.size(); ++i) {
      const double start = fTotal;
      const double thickness = fLayers[i].thickness;
      fStarts.push_back(start);
      // Checkpoints inside the layer cut it; those on its far face end its
      // last piece. Pieces are measured from the layer's front face, so that
      // a single layer is cut at exactly d1, d2 - d1, ...
      const double tolerance = Tolerance(thickness);
      double done = 0;
      while (next < fCheckpoints.size() && fCheckpoints[next] - start < thickness - tolerance) {
         const double local = fCheckpoints[next] - start;
         fSegments.push_back({fMediumOf[i], local - done, i, 1});
         done = local;
         ++next;
      }
      fSegments.push_back({fMediumOf[i], thickness - done, i, 0});
      // The stack's last layer ends at its last checkpoint: it takes all
      // that remain.
      while (next < fCheckpoints.size() &&
             (i + 1 == fLayers.size() || fCheckpoints[next] - start - thickness <= tolerance)) {
         ++fSegments.back().checkpoints;
         ++next;
      }
      fTotal = start + thickness;
   }
   fCheckpointTracks.reserve(fCheckpoints.size());
}

double KavraLayers::DepthAt(double thickness) const
{
   if (!std::isfinite(thickness) || thickness < 0 || thickness > fTotal + kBoundaryTolerance)
      throw std::invalid_argument("thickness " + KavraNumberText(thickness) + " m is not within the layers' 0 to " +
                                  KavraNumberText(fTotal) + " m");
   double depth = 0;
   for (std::size_t i = 0; i < fLayers.size() && thickness > fStarts[i]; ++i) {
      const double part = std::min(thickness - fStarts[i], fLayers[i].thickness);
      depth += part * fLayers[i].medium.density * kCmPerM / kMweColumn;
   }
   return depth;
}

double KavraLayers::ThicknessAt(double depth) const
{
   const double total = DepthAt(fTotal);
   if (!std::isfinite(depth) || depth < 0 || depth > total * (1 + 1e-12))
      throw std::invalid_argument("depth " + KavraNumberText(depth) + " m.w.e. is not within the layers' 0 to " +
                                  KavraNumberText(total) + " m.w.e.");
   double column = 0; // m.w.e. in front of layer i
   for (std::size_t i = 0; i < fLayers.size(); ++i) {
      const double perMetre = fLayers[i].medium.density * kCmPerM / kMweColumn;
      const double layer = fLayers[i].thickness * perMetre;
      if (depth <= column + layer || i + 1 == fLayers.size())
         return std::min(fTotal, fStarts[i] + std::min(fLayers[i].thickness, (depth - column) / perMetre));
      column += layer;
   }
   return fTotal;
}

bool KavraLayers::Propagate(const KavraTrack &track)
{
   if (!std::isfinite(track.energy) || track.energy > fMaxEnergy)
      throw std::invalid_argument("KavraLayers: start energy " + KavraNumberText(track.energy) +
                                  " GeV is not a finite number up to the layers' maximum energy " +
                                  KavraNumberText(fMaxEnergy) + " GeV");
   if (const char *problem = TrackGeometryProblem(track))
      throw std::invalid_argument(std::string("KavraLayers: ") + problem);
   fLosses.clear();
   fCheckpointTracks.clear();
   fPath = 0;
   KavraTrack current = track;
   bool moving = true;
   KavraMuon *last = fMedia.front().get();
   for (const Segment &segment : fSegments) {
      KavraMuon &muon = *fMedia[segment.medium];
      last = &muon;
      fLayer = segment.layer;
      moving = muon.Propagate(current, segment.thickness);
      current = muon.GetKavraTrack();
      fPath += muon.GetTotPath();
      if (fRecord) {
         const std::vector<KavraStochasticLoss> &losses = muon.GetStochasticLosses();
         for (KavraStochasticLoss loss : losses) {
            loss.layer = static_cast<std::uint32_t>(segment.layer);
            fLosses.push_back(loss);
         }
      }
      if (!moving) break;
      fCheckpointTracks.insert(fCheckpointTracks.end(), segment.checkpoints, current);
   }
   // The straight start-to-end distance, by the propagator's own definition.
   last->ComputeRange(track, current);
   fRange = last->GetRange();
   fTrack = current;
   return moving;
}

unsigned int KavraLayers::MediumSeed(unsigned int seed, std::size_t medium)
{
   if (medium == 0) return seed;
   std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(medium)};
   std::uint32_t word = 0;
   sequence.generate(&word, &word + 1);
   // 31 bits, so that the basic generator takes it without aliasing.
   return word & 0x7fffffffu;
}

void KavraLayers::Reseed()
{
   for (std::size_t m = 0; m < fMedia.size(); ++m) {
      fMedia[m]->SetRandomEngine(fEngine);
      fMedia[m]->SetSeed(MediumSeed(fSeed, m));
   }
}

namespace {
// The basic generator keeps 31 bits of state: a larger seed would alias.
// Refused before any medium is touched.
void CheckSeed(unsigned int seed, KavraRandomEngine engine)
{
   if (!KavraSeedFits(seed, engine))
      throw std::invalid_argument("KavraLayers: seed " + std::to_string(seed) +
                                  " is not below 2^31 = 2147483648, which the basic generator needs");
}
} // namespace

void KavraLayers::SetSeed(unsigned int seed)
{
   CheckSeed(seed, fEngine);
   fSeed = seed;
   Reseed();
}

void KavraLayers::SetRandomEngine(KavraRandomEngine engine)
{
   CheckSeed(fSeed, engine);
   fEngine = engine;
   Reseed();
}

void KavraLayers::SetSeedSequence(std::seed_seq &seeds)
{
   fEngine = KavraRandomEngine::kMersenne64;
   std::vector<std::uint32_t> words(seeds.size());
   seeds.param(words.begin());
   words.push_back(0);
   for (std::size_t m = 0; m < fMedia.size(); ++m) {
      if (m == 0) {
         fMedia[m]->SetSeedSequence(seeds);
         continue;
      }
      words.back() = static_cast<std::uint32_t>(m);
      std::seed_seq own(words.begin(), words.end());
      fMedia[m]->SetSeedSequence(own);
   }
}

void KavraLayers::SetContinuousModel(KavraContinuousModel model)
{
   // A medium that refuses the model (KavraMuon::SetContinuousModel) leaves
   // every medium with the model it had.
   for (std::size_t m = 0; m < fMedia.size(); ++m) {
      try {
         fMedia[m]->SetContinuousModel(model);
      } catch (...) {
         for (std::size_t k = 0; k < m; ++k) fMedia[k]->SetContinuousModel(fModel);
         throw;
      }
   }
   fModel = model;
}

void KavraLayers::SetRecordLosses(bool record)
{
   fRecord = record;
   for (const auto &medium : fMedia) medium->SetRecordLosses(record);
}

} // namespace kavramuon
