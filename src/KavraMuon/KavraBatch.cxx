// The beam loop and its start-energy spectrum.
#include "KavraBatch.h"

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

std::string Shortest(double value)
{
   std::ostringstream text;
   text.precision(15);
   text << value;
   return text.str();
}

// Restores the propagator's own recording setting when the loop ends.
class RecordingScope {
public:
   RecordingScope(KavraMuon &muon, bool record) : fMuon(muon), fWas(muon.GetRecordLosses())
   {
      fMuon.SetRecordLosses(record);
   }
   ~RecordingScope() { fMuon.SetRecordLosses(fWas); }
   RecordingScope(const RecordingScope &) = delete;
   RecordingScope &operator=(const RecordingScope &) = delete;

private:
   KavraMuon &fMuon;
   bool fWas;
};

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
   if (!fPowerLaw) return Shortest(fEmin) + " GeV";
   return "E^-" + Shortest(fGamma) + " from " + Shortest(fEmin) + " to " + Shortest(fEmax) + " GeV";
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
   const double u = (static_cast<double>(fEngine() >> 11) + 0.5) * 0x1p-53;
   return fSpectrum.Sample(u);
}

void KavraBatchResult::Reserve(std::size_t muons)
{
   for (auto *column : {&startEnergy, &finalEnergy, &x, &y, &z, &ux, &uy, &uz, &time, &range, &pathLength})
      column->reserve(muons);
   survived.reserve(muons);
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
   }
}

void KavraPropagateEach(KavraMuon &propagator, std::uint64_t count, const KavraStartSource &startOf, double distance,
                        bool recordLosses, const KavraMuonCallback &each)
{
   if (!std::isfinite(distance) || !(distance > 0)) {
      std::ostringstream message;
      message << "KavraPropagateEach: distance " << distance << " m is not a finite positive number";
      throw std::invalid_argument(message.str());
   }
   static const std::vector<KavraStochasticLoss> kNone;
   RecordingScope recording(propagator, recordLosses);
   for (std::uint64_t i = 0; i < count; ++i) {
      const KavraTrack start = startOf(i);
      const bool survived = propagator.Propagate(start, distance);
      const KavraTrack end = propagator.GetKavraTrack();
      each(KavraMuonOutcome{i, start, end, propagator.GetRange(), propagator.GetTotPath(), survived,
                            recordLosses ? propagator.GetStochasticLosses() : kNone});
   }
}

void KavraPropagateBeam(KavraMuon &propagator, const KavraBeam &beam, const KavraMuonCallback &each)
{
   KavraEnergySource energies(beam.spectrum, beam.energySeed);
   auto startOf = [&](std::uint64_t index) {
      KavraTrack track = beam.start;
      track.label1 = static_cast<std::int32_t>(index & 0x7fffffff);
      track.energy = energies.Next();
      return track;
   };
   KavraPropagateEach(propagator, beam.count, startOf, beam.distance, beam.recordLosses, each);
}

KavraBatchResult KavraPropagateBeam(KavraMuon &propagator, const KavraBeam &beam)
{
   KavraBatchResult result;
   result.Reserve(beam.count);
   KavraPropagateBeam(propagator, beam, [&](const KavraMuonOutcome &muon) { result.Add(muon); });
   return result;
}

} // namespace kavramuon
