// Shards: a production spread over N jobs. Shard K of N ("K/N", K from 0 to
// N - 1) takes a contiguous range of whole blocks: with B blocks, q = B / N
// and r = B % N, shard K takes q + 1 blocks if K < r and q otherwise,
// starting after those of shards 0 .. K - 1. The shards' outputs put one
// after the other in the order K = 0, 1, ..., N - 1 are the production in
// muon order. A shard may be empty when N exceeds B.
#ifndef KAVRASHARDS_H
#define KAVRASHARDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kavramuon {

struct KavraShard {
   std::uint64_t index = 0;
   std::uint64_t count = 1;

   // "K/N"; throws std::invalid_argument unless 0 <= K < N with N >= 1,
   // both plain decimal integers.
   static KavraShard Parse(const std::string &text);
   std::string Text() const; // "K/N"
   bool IsWhole() const { return count == 1; }
   bool operator==(const KavraShard &other) const { return index == other.index && count == other.count; }

   // The blocks [first, last) of this shard among `blocks` blocks; throws
   // std::invalid_argument unless index < count.
   std::pair<std::uint64_t, std::uint64_t> Blocks(std::uint64_t blocks) const;
};

// What a shard file says about itself: the description of its production
// and which shard it is.
struct KavraShardLabel {
   std::string description;
   KavraShard shard;

   // The description followed by the line "shard K/N": one text for a file
   // header or an attribute.
   std::string Text() const;
   // The inverse of Text; throws std::invalid_argument for a text whose
   // last line is not "shard K/N" or that has nothing before it.
   static KavraShardLabel Parse(const std::string &text);
};

// The order in which to put the shards together (indices into `shards`,
// shard 0 first). Throws std::invalid_argument, with one message naming the
// shard, when the list is empty, when a description differs from the first
// one (the first differing line is quoted), when the shard counts N differ,
// when a shard appears twice, or when a shard is missing. Its memory goes
// with the number of labels, not with N.
std::vector<std::size_t> KavraMergeOrder(const std::vector<KavraShardLabel> &shards);

} // namespace kavramuon

#endif
