// The block rule of productions. A production's muons 0 .. n - 1 are cut
// into blocks of a fixed size B (kBlockSize unless the production says
// otherwise): block k holds muons k B .. min((k + 1) B, n) - 1. Block k
// draws from its own streams, the 64-bit Mersenne Twister seeded through
// std::seed_seq from the production's seed s and k:
//   propagation:    std::seed_seq{s_lo, s_hi, k_lo, k_hi, 1}
//   start energies: std::seed_seq{s_lo, s_hi, k_lo, k_hi, 0}
// where _lo and _hi are the low and high 32 bits. For layers the
// propagation sequence seeds the first medium and the others follow the
// stack's rule (KavraLayers::SetSeedSequence). Within a block the muons are
// propagated in order by the one beam loop. Whoever runs a block (a thread,
// a process, a machine) therefore computes the same muons, and blocks never
// share numbers.
#ifndef KAVRABLOCKS_H
#define KAVRABLOCKS_H

#include "KavraBatch.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kavramuon {

// The block size of a production unless it sets its own.
constexpr std::size_t kBlockSize = 4096;
// The seed of a production unless it sets its own: a propagator's default
// seed, the same everywhere (command line, Python).
constexpr std::uint64_t kDefaultSeed = 65539;
// Version of the rule above, written into production descriptions.
constexpr int kStreamRuleVersion = 1;

enum class KavraStream : std::uint32_t { kStartEnergies = 0, kPropagation = 1 };

// The words of the seed sequence of one stream of one block.
std::array<std::uint32_t, 5> KavraStreamWords(std::uint64_t seed, std::uint64_t block, KavraStream stream);

// Blocks of `muons` muons in blocks of `blockSize` (> 0), and the first
// muon and the number of muons of block `block`.
std::uint64_t KavraBlockCount(std::uint64_t muons, std::size_t blockSize);
std::uint64_t KavraBlockFirst(std::uint64_t block, std::size_t blockSize);
std::uint64_t KavraBlockLength(std::uint64_t muons, std::size_t blockSize, std::uint64_t block);

// Block `block` of the production (target, beam, seed, blockSize): seeds the
// target's generators and a start-energy source from the block's streams,
// then runs the block's muons through the one beam loop. `each` sees the
// production's muon indices (outcome.index and the start track's label1);
// beam.count is the production's muon count, beam.energySeed and
// beam.distance play no part (the target carries the distance). Throws
// std::invalid_argument for a block beyond the production.
void KavraRunBlock(KavraTarget target, const KavraBeam &beam, std::uint64_t seed, std::size_t blockSize,
                   std::uint64_t block, const KavraMuonCallback &each);

} // namespace kavramuon

#endif
