// A production: its checks and description, workers running its blocks, and
// the run over threads with the blocks delivered in muon order.
#include "KavraProduction.h"

#include "KavraRecords.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace kavramuon {

namespace {

std::string Exact(double value)
{
   char text[32];
   std::snprintf(text, sizeof text, "%.17g", value);
   return text;
}

// The physics set, for any set but the specified one (whose descriptions
// stay those of productions before physics sets).
void DescribePhysics(std::ostringstream &out, const KavraPhysics &physics)
{
   if (physics != KavraPhysics::Spec()) out << "physics " << KavraPhysicsText(physics) << '\n';
}

void DescribeMedium(std::ostringstream &out, std::size_t index, const KavraMuon &medium)
{
   out << "medium " << index << " density " << Exact(medium.GetDensity()) << " emax " << Exact(medium.GetEmax())
       << " composition ";
   bool first = true;
   for (const auto &entry : medium.GetComposition()) {
      out << (first ? "" : ",") << entry.first << ':' << Exact(entry.second);
      first = false;
   }
   out << '\n';
}

// A muon as a worker packs it into its records: this head, then its losses.
// Its start track is the beam's with its index and start energy
// (KavraStartTrack, as the block made it), so only the energy travels.
struct PackedMuon {
   std::uint64_t index;
   double startEnergy;
   KavraTrack end;
   double range, pathLength;
   std::uint64_t losses;
   std::uint32_t layer;
   std::uint8_t survived, hasLayer;
};
static_assert(std::is_trivially_copyable<PackedMuon>::value && std::is_trivially_copyable<KavraStochasticLoss>::value,
              "muons are packed byte for byte");

std::size_t PackedSize(const KavraMuonOutcome &muon)
{
   return sizeof(PackedMuon) + muon.losses.size() * sizeof(KavraStochasticLoss);
}

void Pack(const KavraMuonOutcome &muon, std::string &into)
{
   PackedMuon head{}; // padding zeroed too
   head.index = muon.index;
   head.startEnergy = muon.start.energy;
   head.end = muon.end;
   head.range = muon.range;
   head.pathLength = muon.pathLength;
   head.losses = muon.losses.size();
   head.layer = muon.layer.value_or(0);
   head.survived = muon.survived;
   head.hasLayer = muon.layer.has_value();
   into.append(reinterpret_cast<const char *>(&head), sizeof head);
   if (!muon.losses.empty())
      into.append(reinterpret_cast<const char *>(muon.losses.data()), muon.losses.size() * sizeof(KavraStochasticLoss));
}

// Calls `each` for every muon of a record, its losses through `scratch`.
void Unpack(std::string_view record, const KavraTrack &beamStart, std::vector<KavraStochasticLoss> &scratch,
            const KavraMuonCallback &each)
{
   while (!record.empty()) {
      PackedMuon head;
      std::memcpy(&head, record.data(), sizeof head);
      record.remove_prefix(sizeof head);
      scratch.resize(static_cast<std::size_t>(head.losses));
      if (!scratch.empty()) std::memcpy(scratch.data(), record.data(), scratch.size() * sizeof(KavraStochasticLoss));
      record.remove_prefix(scratch.size() * sizeof(KavraStochasticLoss));
      const KavraTrack start = KavraStartTrack(beamStart, head.index, head.startEnergy);
      each(KavraMuonOutcome{head.index, start, head.end, head.range, head.pathLength, head.survived != 0, scratch,
                            head.hasLayer ? std::optional<std::uint32_t>(head.layer) : std::nullopt});
   }
}

} // namespace

KavraProduction::KavraProduction(const KavraTarget &model, const KavraBeam &beam, std::uint64_t seed,
                                 std::size_t blockSize, bool copy)
   : fBeam(beam), fSeed(seed), fBlockSize(blockSize),
     fTarget(copy ? KavraBeamTarget(model, beam).Replicate() : KavraBeamTarget(model, beam))
{
   fBeam.distance = fTarget.Distance();
   Check();
}

KavraProduction::KavraProduction(const KavraTarget &target, const KavraBeam &beam, std::uint64_t seed,
                                 std::size_t blockSize)
   : KavraProduction(target, beam, seed, blockSize, true)
{
}

KavraProduction::KavraProduction(const KavraMuon &medium, const KavraBeam &beam, std::uint64_t seed,
                                 std::size_t blockSize)
   : KavraProduction(KavraTarget(std::shared_ptr<KavraMuon>(medium.Replicate())), beam, seed, blockSize, false)
{
}

KavraProduction::KavraProduction(const KavraLayers &layers, const KavraBeam &beam, std::uint64_t seed,
                                 std::size_t blockSize)
   : KavraProduction(KavraTarget(std::make_shared<KavraLayers>(layers.Replicate())), beam, seed, blockSize, false)
{
}

KavraProduction::~KavraProduction() = default;
KavraProduction::KavraProduction(KavraProduction &&) noexcept = default;
KavraProduction &KavraProduction::operator=(KavraProduction &&) noexcept = default;

void KavraProduction::Check() const
{
   if (fBlockSize == 0) throw std::invalid_argument("KavraProduction: the block size must be positive");
   const double emax = fTarget.MaxEnergy();
   if (fBeam.spectrum.Highest() > emax) {
      std::ostringstream message;
      message << "KavraProduction: the spectrum reaches " << fBeam.spectrum.Highest()
              << " GeV, above the maximum energy " << emax << " GeV of the tables";
      throw std::invalid_argument(message.str());
   }
   const KavraTrack &s = fBeam.start;
   for (double value : {s.x, s.y, s.z, s.ux, s.uy, s.uz, s.time, s.aux})
      if (!std::isfinite(value))
         throw std::invalid_argument("KavraProduction: the start track has a value that is not finite");
   if (const char *problem = TrackGeometryProblem(s))
      throw std::invalid_argument(std::string("KavraProduction: the start track: ") + problem);
}

std::pair<std::uint64_t, std::uint64_t> KavraProduction::ShardMuons(const KavraShard &shard) const
{
   const auto blocks = shard.Blocks(Blocks());
   return {std::min(fBeam.count, KavraBlockFirst(blocks.first, fBlockSize)),
           std::min(fBeam.count, KavraBlockFirst(blocks.second, fBlockSize))};
}

std::string KavraProduction::Description() const
{
   std::ostringstream out;
   out << "kavramuon-production 1\n";
   out << "library " << KavraLibraryVersion() << '\n';
   out << "stream-rule " << kStreamRuleVersion << '\n';
   out << "block-size " << fBlockSize << '\n';
   out << "muons " << fBeam.count << '\n';
   out << "seed " << fSeed << '\n';
   const KavraSpectrum &spectrum = fBeam.spectrum;
   if (spectrum.IsFixed())
      out << "spectrum fixed " << Exact(spectrum.Lowest()) << '\n';
   else
      out << "spectrum power-law " << Exact(spectrum.Gamma()) << ' ' << Exact(spectrum.Lowest()) << ' '
          << Exact(spectrum.Highest()) << '\n';
   const KavraTrack &s = fBeam.start;
   out << "start";
   for (double value : {s.x, s.y, s.z, s.ux, s.uy, s.uz, s.time, s.aux}) out << ' ' << Exact(value);
   out << ' ' << s.label2 << '\n';
   out << "losses " << (fBeam.recordLosses ? 1 : 0) << '\n';
   const KavraLayers &stack = fTarget.Stack();
   out << "continuous-model " << KavraContinuousModelName(stack.GetContinuousModel()) << '\n';
   DescribePhysics(out, stack.GetPhysics());
   out << "target " << (IsLayered() ? "layers" : "medium") << '\n';
   for (std::size_t m = 0; m < stack.MediumCount(); ++m) DescribeMedium(out, m, stack.Propagator(m));
   for (std::size_t i = 0; i < stack.LayerCount(); ++i)
      out << "layer " << i << " medium " << stack.MediumOf(i) << " thickness " << Exact(stack.Layer(i).thickness)
          << '\n';
   if (!stack.Checkpoints().empty()) {
      out << "checkpoints";
      for (double depth : stack.Checkpoints()) out << ' ' << Exact(depth);
      out << '\n';
   }
   return out.str();
}

KavraProduction::Worker::Worker(const KavraProduction &production)
   : fProduction(&production), fTarget(production.fTarget.Replicate())
{
}

KavraProduction::Worker::~Worker() = default;
KavraProduction::Worker::Worker(Worker &&) noexcept = default;

void KavraProduction::Worker::RunBlock(std::uint64_t block, const KavraMuonCallback &each)
{
   const KavraProduction &p = *fProduction;
   KavraRunBlock(fTarget, p.fBeam, p.fSeed, p.fBlockSize, block, each);
}

KavraBatchResult KavraProduction::Worker::RunBlock(std::uint64_t block)
{
   KavraBatchResult result;
   result.hasLayers = fTarget.IsLayered();
   result.Reserve(KavraBlockLength(fProduction->Muons(), fProduction->BlockSize(), block));
   RunBlock(block, [&](const KavraMuonOutcome &muon) { result.Add(muon); });
   return result;
}

void KavraProduction::Run(const KavraRunOptions &options, const KavraMuonCallback &each) const
{
   const auto blocks = options.shard.Blocks(Blocks());
   const std::uint64_t tasks = blocks.second - blocks.first;
   const unsigned threads = KavraThreadCount(options.threads, tasks);

   // The workers (propagators on the shared tables) are made here, one after
   // the other, before any thread starts; each packs its muons into a record
   // of its own, of kRecordBytes at most.
   std::vector<Worker> workers;
   workers.reserve(threads);
   for (unsigned t = 0; t < threads; ++t) workers.emplace_back(*this);
   std::vector<std::string> packs(threads);
   for (std::string &pack : packs) pack.reserve(kRecordBytes);
   std::vector<KavraStochasticLoss> scratch;

   const auto muons = ShardMuons(options.shard);
   KavraProgress progress;
   progress.blocksTotal = tasks;
   progress.muonsTotal = muons.second - muons.first;

   auto compute = [&](unsigned thread, std::uint64_t task, KavraRecordWriter &out, const KavraStopFlag &stop) {
      std::string &pack = packs[thread];
      pack.clear();
      workers[thread].RunBlock(blocks.first + task, [&](const KavraMuonOutcome &muon) {
         if (stop.Requested()) throw KavraCancelled();
         // Put before a muon would take the record past kRecordBytes: a
         // record grows beyond only for a muon that is larger alone.
         if (pack.size() + PackedSize(muon) > kRecordBytes) {
            out.Put(0, pack);
            pack.clear();
         }
         Pack(muon, pack);
      });
      if (!pack.empty()) out.Put(0, pack);
   };
   auto consume = [&](std::uint64_t, std::uint32_t, std::string_view record) {
      Unpack(record, fBeam.start, scratch, each);
   };
   auto delivered = [&](std::uint64_t task) {
      ++progress.blocksDone;
      progress.muonsDone += KavraBlockLength(fBeam.count, fBlockSize, blocks.first + task);
      if (options.progress) options.progress(progress);
   };
   KavraRunRecordsInOrder(tasks, threads, options.window, options.cancel, compute, consume, delivered);
}

KavraBatchResult KavraProduction::Run(const KavraRunOptions &options) const
{
   KavraBatchResult result;
   result.hasLayers = IsLayered();
   const auto muons = ShardMuons(options.shard);
   result.Reserve(muons.second - muons.first);
   Run(options, [&](const KavraMuonOutcome &muon) { result.Add(muon); });
   return result;
}

} // namespace kavramuon
