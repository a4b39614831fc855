// A production: its checks and description, workers running its blocks, and
// the run over threads with the blocks delivered in muon order.
#include "KavraProduction.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace kavramuon {

namespace {

std::string Exact(double value)
{
   char text[32];
   std::snprintf(text, sizeof text, "%.17g", value);
   return text;
}

const char *ModelName(KavraContinuousModel model)
{
   return model == KavraContinuousModel::kIntegrated ? "integrated" : "frozen";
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

// One block of muons as computed by a worker, kept until it is delivered.
struct BlockRecord {
   std::vector<KavraTrack> starts, ends;
   std::vector<double> ranges, paths;
   std::vector<std::uint8_t> survived;
   std::vector<std::optional<std::uint32_t>> layers;
   std::vector<std::size_t> lossEnds; // per muon: end of its losses in `losses`
   std::vector<KavraStochasticLoss> losses;
   std::uint64_t first = 0;

   void Clear()
   {
      starts.clear();
      ends.clear();
      ranges.clear();
      paths.clear();
      survived.clear();
      layers.clear();
      lossEnds.clear();
      losses.clear();
   }
   void Add(const KavraMuonOutcome &muon)
   {
      starts.push_back(muon.start);
      ends.push_back(muon.end);
      ranges.push_back(muon.range);
      paths.push_back(muon.pathLength);
      survived.push_back(muon.survived);
      layers.push_back(muon.layer);
      losses.insert(losses.end(), muon.losses.begin(), muon.losses.end());
      lossEnds.push_back(losses.size());
   }
   void Deliver(const KavraMuonCallback &each, std::vector<KavraStochasticLoss> &scratch) const
   {
      std::size_t lossStart = 0;
      for (std::size_t j = 0; j < starts.size(); ++j) {
         scratch.assign(losses.begin() + lossStart, losses.begin() + lossEnds[j]);
         lossStart = lossEnds[j];
         each(
            KavraMuonOutcome{first + j, starts[j], ends[j], ranges[j], paths[j], survived[j] != 0, scratch, layers[j]});
      }
   }
};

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
   out << "continuous-model " << ModelName(stack.GetContinuousModel()) << '\n';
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
   const std::size_t slots = KavraWindowSize(threads, options.window);

   // The workers (copies of the tables) are made here, one after the
   // other, before any thread starts.
   std::vector<Worker> workers;
   workers.reserve(threads);
   for (unsigned t = 0; t < threads; ++t) workers.emplace_back(*this);
   std::vector<BlockRecord> records(slots);
   std::vector<KavraStochasticLoss> scratch;

   const auto muons = ShardMuons(options.shard);
   KavraProgress progress;
   progress.blocksTotal = tasks;
   progress.muonsTotal = muons.second - muons.first;

   auto compute = [&](unsigned thread, std::uint64_t task, std::size_t slot, const KavraStopFlag &stop) {
      BlockRecord &record = records[slot];
      record.Clear();
      const std::uint64_t block = blocks.first + task;
      record.first = KavraBlockFirst(block, fBlockSize);
      workers[thread].RunBlock(block, [&](const KavraMuonOutcome &muon) {
         if (stop.Requested()) throw KavraCancelled();
         record.Add(muon);
      });
   };
   auto deliver = [&](std::uint64_t, std::size_t slot) {
      const BlockRecord &record = records[slot];
      record.Deliver(each, scratch);
      ++progress.blocksDone;
      progress.muonsDone += record.starts.size();
      if (options.progress) options.progress(progress);
   };
   KavraRunInOrder(tasks, threads, slots, options.cancel, compute, deliver);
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
