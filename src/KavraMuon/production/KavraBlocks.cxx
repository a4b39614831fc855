// The block rule: block ranges, the seed sequences of a block's streams and
// one block through the beam loop.
#include "KavraBlocks.h"

#include <random>
#include <stdexcept>
#include <string>

namespace kavramuon {

std::array<std::uint32_t, 5> KavraStreamWords(std::uint64_t seed, std::uint64_t block, KavraStream stream)
{
   return {static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32), static_cast<std::uint32_t>(block),
           static_cast<std::uint32_t>(block >> 32), static_cast<std::uint32_t>(stream)};
}

std::uint64_t KavraBlockCount(std::uint64_t muons, std::size_t blockSize)
{
   if (blockSize == 0) throw std::invalid_argument("the block size of a production must be positive");
   return muons / blockSize + (muons % blockSize != 0);
}

std::uint64_t KavraBlockFirst(std::uint64_t block, std::size_t blockSize) { return block * blockSize; }

std::uint64_t KavraBlockLength(std::uint64_t muons, std::size_t blockSize, std::uint64_t block)
{
   if (block >= KavraBlockCount(muons, blockSize))
      throw std::invalid_argument("block " + std::to_string(block) + " lies beyond the production's " +
                                  std::to_string(KavraBlockCount(muons, blockSize)) + " blocks");
   const std::uint64_t first = KavraBlockFirst(block, blockSize);
   return std::min<std::uint64_t>(blockSize, muons - first);
}

void KavraRunBlock(KavraTarget target, const KavraBeam &beam, std::uint64_t seed, std::size_t blockSize,
                   std::uint64_t block, const KavraMuonCallback &each)
{
   const std::uint64_t length = KavraBlockLength(beam.count, blockSize, block);
   const std::uint64_t first = KavraBlockFirst(block, blockSize);
   const auto propagation = KavraStreamWords(seed, block, KavraStream::kPropagation);
   std::seed_seq propagationSeeds(propagation.begin(), propagation.end());
   target.SetSeedSequence(propagationSeeds);
   const auto energyWords = KavraStreamWords(seed, block, KavraStream::kStartEnergies);
   std::seed_seq energySeeds(energyWords.begin(), energyWords.end());
   KavraEnergySource energies(beam.spectrum, energySeeds);
   auto startOf = [&](std::uint64_t i) { return KavraStartTrack(beam.start, first + i, energies.Next()); };
   KavraPropagateEach(target, length, startOf, beam.recordLosses, [&](const KavraMuonOutcome &muon) {
      each(KavraMuonOutcome{first + muon.index, muon.start, muon.end, muon.range, muon.pathLength, muon.survived,
                            muon.losses, muon.layer});
   });
}

} // namespace kavramuon
