// The beam loop and its start-energy spectrum.
#include "KavraBatch.h"

#include "KavraText.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace kavramuon {

namespace {

void CheckEnergy(const char *what, double energy)
{
   if (!std::isfinite(energy) || !(energy > 0)) {
      std::ostringstream message;
      message << "KavraSpectrum: " << what << ' ' << energy << " GeV is not a finite positive number";
      throw std::invalid_argument(message.str());
   }
}

// Restores the target's own recording setting when the loop ends.
class RecordingScope {
public:
   RecordingScope(KavraTarget &target, bool record) : fTarget(target), fWas(target.GetRecordLosses())
   {
      fTarget.SetRecordLosses(record);
   }
   ~RecordingScope() { fTarget.SetRecordLosses(fWas); }
   RecordingScope(const RecordingScope &) = delete;
   RecordingScope &operator=(const RecordingScope &) = delete;

private:
   KavraTarget &fTarget;
   bool fWas;
};

// A start track the propagators would refuse or turn into NaN.
void CheckStart(const KavraTrack &start, std::uint64_t index, double emax)
{
   bool finite = true;
   for (double value : {start.x, start.y, start.z, start.ux, start.uy, start.uz, start.time, start.energy})
      finite = finite && std::isfinite(value);
   const char *geometry = finite ? TrackGeometryProblem(start) : nullptr;
   if (finite && start.energy <= emax && !geometry) return;
   std::ostringstream message;
   message << "KavraPropagateEach: muon " << index << ": ";
   if (!finite)
      message << "the start track has a value that is not finite (energy " << start.energy << " GeV)";
   else if (geometry)
      message << "the start track: " << geometry;
   else
      message << "start energy " << start.energy << " GeV lies above the maximum energy " << emax
              << " GeV of the tables";
   throw std::invalid_argument(message.str());
}

} // namespace

KavraSpectrum KavraSpectrum::Fixed(double energy)
{
   CheckEnergy("energy", energy);
   KavraSpectrum spectrum;
   spectrum.fEmin = spectrum.fEmax = energy;
   return spectrum;
}

KavraSpectrum KavraSpectrum::PowerLaw(double gamma, double emin, double emax)
{
   if (!std::isfinite(gamma)) throw std::invalid_argument("KavraSpectrum: the spectral index is not finite");
   CheckEnergy("emin", emin);
   CheckEnergy("emax", emax);
   if (!(emin < emax)) throw std::invalid_argument("KavraSpectrum: emin must lie below emax");
   KavraSpectrum spectrum;
   spectrum.fPowerLaw = true;
   spectrum.fGamma = gamma;
   spectrum.fEmin = emin;
   spectrum.fEmax = emax;
   return spectrum;
}

double KavraSpectrum::Sample(double u) const
{
   if (!fPowerLaw) return fEmin;
   // Inverse of the cumulative distribution of E^-gamma, written with
   // expm1/log1p so that gamma near 1 stays exact.
   const double e1 = 1 - fGamma;
   const double logRatio = std::log(fEmax / fEmin);
   double energy;
   if (std::fabs(e1 * logRatio) < 1e-12)
      energy = fEmin * std::exp(u * logRatio);
   else
      energy = fEmin * std::exp(std::log1p(u * std::expm1(e1 * logRatio)) / e1);
   return std::min(fEmax, std::max(fEmin, energy));
}

std::string KavraSpectrum::Describe() const
{
   if (!fPowerLaw) return KavraNumberText(fEmin) + " GeV";
   // A negative index is a rising spectrum: E^2.7, not E^--2.7.
   return (std::signbit(fGamma) ? "E^" + KavraNumberText(-fGamma) : "E^-" + KavraNumberText(fGamma)) + " from " +
          KavraNumberText(fEmin) + " to " + KavraNumberText(fEmax) + " GeV";
}

KavraEnergySource::KavraEnergySource(const KavraSpectrum &spectrum, std::uint64_t seed)
   : fSpectrum(spectrum), fEngine(seed)
{
}

KavraEnergySource::KavraEnergySource(const KavraSpectrum &spectrum, std::seed_seq &seeds)
   : fSpectrum(spectrum), fEngine(seeds)
{
}

double KavraEnergySource::Next()
{
   // A fixed energy draws nothing.
   if (fSpectrum.IsFixed()) return fSpectrum.Lowest();
   const double u = UniformFromBits(fEngine());
   return fSpectrum.Sample(u);
}

KavraTrack KavraStartTrack(const KavraTrack &start, std::uint64_t index, double energy)
{
   KavraTrack track = start;
   track.label1 = static_cast<std::int32_t>(index & 0x7fffffff);
   track.energy = energy;
   return track;
}

void KavraBatchResult::Reserve(std::size_t muons)
{
   for (auto *column : {&startEnergy, &finalEnergy, &x, &y, &z, &ux, &uy, &uz, &time, &range, &pathLength})
      column->reserve(muons);
   survived.reserve(muons);
   if (hasLayers) layer.reserve(muons);
}

void KavraBatchResult::Add(const KavraMuonOutcome &muon)
{
   startEnergy.push_back(muon.start.energy);
   finalEnergy.push_back(muon.end.energy);
   x.push_back(muon.end.x);
   y.push_back(muon.end.y);
   z.push_back(muon.end.z);
   ux.push_back(muon.end.ux);
   uy.push_back(muon.end.uy);
   uz.push_back(muon.end.uz);
   time.push_back(muon.end.time);
   range.push_back(muon.range);
   pathLength.push_back(muon.pathLength);
   survived.push_back(muon.survived ? 1 : 0);
   if (muon.layer) {
      hasLayers = true;
      layer.push_back(*muon.layer);
   }
   for (const KavraStochasticLoss &loss : muon.losses) {
      losses.index.push_back(muon.index);
      losses.process.push_back(loss.process);
      losses.x.push_back(loss.x);
      losses.y.push_back(loss.y);
      losses.z.push_back(loss.z);
      losses.time.push_back(loss.time);
      losses.energy.push_back(loss.energy);
      losses.lost.push_back(loss.lost);
      losses.pdg.push_back(loss.pdg);
      if (muon.layer) losses.layer.push_back(loss.layer);
   }
}

void KavraBatchResult::Append(const KavraBatchResult &more)
{
   if (more.Size() == 0 && more.losses.Size() == 0) return;
   if (Size() > 0 && more.hasLayers != hasLayers)
      throw std::invalid_argument("KavraBatchResult: cannot append a result through layers to one through one "
                                  "medium or the reverse");
   hasLayers = more.hasLayers;
   auto extend = [](auto &to, const auto &from) { to.insert(to.end(), from.begin(), from.end()); };
   extend(startEnergy, more.startEnergy);
   extend(finalEnergy, more.finalEnergy);
   extend(x, more.x);
   extend(y, more.y);
   extend(z, more.z);
   extend(ux, more.ux);
   extend(uy, more.uy);
   extend(uz, more.uz);
   extend(time, more.time);
   extend(range, more.range);
   extend(pathLength, more.pathLength);
   extend(survived, more.survived);
   extend(layer, more.layer);
   extend(losses.index, more.losses.index);
   extend(losses.process, more.losses.process);
   extend(losses.x, more.losses.x);
   extend(losses.y, more.losses.y);
   extend(losses.z, more.losses.z);
   extend(losses.time, more.losses.time);
   extend(losses.energy, more.losses.energy);
   extend(losses.lost, more.losses.lost);
   extend(losses.pdg, more.losses.pdg);
   extend(losses.layer, more.losses.layer);
}

void KavraPropagateEach(KavraTarget target, std::uint64_t count, const KavraStartSource &startOf, bool recordLosses,
                        const KavraMuonCallback &each)
{
   static const std::vector<KavraStochasticLoss> kNone;
   const double emax = target.MaxEnergy();
   RecordingScope recording(target, recordLosses);
   for (std::uint64_t i = 0; i < count; ++i) {
      const KavraTrack start = startOf(i);
      CheckStart(start, i, emax);
      const bool survived = target.Propagate(start);
      each(KavraMuonOutcome{i, start, target.GetKavraTrack(), target.GetRange(), target.GetTotPath(), survived,
                            recordLosses ? target.GetStochasticLosses() : kNone, target.GetLayer()});
   }
}

void KavraPropagateEach(KavraMuon &propagator, std::uint64_t count, const KavraStartSource &startOf, double distance,
                        bool recordLosses, const KavraMuonCallback &each)
{
   KavraPropagateEach(KavraTarget(propagator, distance), count, startOf, recordLosses, each);
}

namespace {

void PropagateBeam(KavraTarget target, const KavraBeam &beam, const KavraMuonCallback &each)
{
   if (beam.spectrum.Highest() > target.MaxEnergy()) {
      std::ostringstream message;
      message << "KavraPropagateBeam: the spectrum reaches " << beam.spectrum.Highest()
              << " GeV, above the maximum energy " << target.MaxEnergy() << " GeV of the tables";
      throw std::invalid_argument(message.str());
   }
   KavraEnergySource energies(beam.spectrum, beam.energySeed);
   auto startOf = [&](std::uint64_t index) { return KavraStartTrack(beam.start, index, energies.Next()); };
   KavraPropagateEach(target, beam.count, startOf, beam.recordLosses, each);
}

KavraBatchResult Collect(KavraTarget target, const KavraBeam &beam)
{
   KavraBatchResult result;
   result.hasLayers = target.IsLayered();
   result.Reserve(beam.count);
   PropagateBeam(target, beam, [&](const KavraMuonOutcome &muon) { result.Add(muon); });
   return result;
}

} // namespace

KavraTarget KavraBeamTarget(const KavraTarget &target, const KavraBeam &beam)
{
   if (!target.IsLayered()) return target.Over(beam.distance != 0 ? beam.distance : target.Distance());
   const double total = target.Distance();
   if (beam.distance != 0 && !(std::fabs(beam.distance - total) <= 1e-9 * total)) {
      throw std::invalid_argument("KavraPropagateBeam: distance " + KavraNumberText(beam.distance) +
                                  " m through layers of total thickness " + KavraNumberText(total) +
                                  " m: give 0 (the whole stack) or the total");
   }
   return target;
}

KavraTarget KavraBeamTarget(KavraMuon &propagator, const KavraBeam &beam)
{
   return KavraTarget(propagator, beam.distance);
}

KavraTarget KavraBeamTarget(KavraLayers &layers, const KavraBeam &beam)
{
   return KavraBeamTarget(KavraTarget(layers), beam);
}

void KavraPropagateBeam(const KavraTarget &target, const KavraBeam &beam, const KavraMuonCallback &each)
{
   PropagateBeam(KavraBeamTarget(target, beam), beam, each);
}

KavraBatchResult KavraPropagateBeam(const KavraTarget &target, const KavraBeam &beam)
{
   return Collect(KavraBeamTarget(target, beam), beam);
}

void KavraPropagateBeam(KavraMuon &propagator, const KavraBeam &beam, const KavraMuonCallback &each)
{
   PropagateBeam(KavraBeamTarget(propagator, beam), beam, each);
}

KavraBatchResult KavraPropagateBeam(KavraMuon &propagator, const KavraBeam &beam)
{
   return Collect(KavraBeamTarget(propagator, beam), beam);
}

void KavraPropagateBeam(KavraLayers &layers, const KavraBeam &beam, const KavraMuonCallback &each)
{
   PropagateBeam(KavraBeamTarget(layers, beam), beam, each);
}

KavraBatchResult KavraPropagateBeam(KavraLayers &layers, const KavraBeam &beam)
{
   return Collect(KavraBeamTarget(layers, beam), beam);
}

} // namespace kavramuon
