// Shard names, their block ranges and the checks before a merge.
#include "KavraShards.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace kavramuon {

namespace {

bool ParseUnsigned(const std::string &text, std::uint64_t &value)
{
   if (text.empty() || text.size() > 19) return false;
   value = 0;
   for (char c : text) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
   }
   return true;
}

// The first line in which two texts differ, as "line N: "..." against "..."".
std::string FirstDifference(const std::string &a, const std::string &b)
{
   std::istringstream ta(a), tb(b);
   std::string la, lb;
   for (int line = 1;; ++line) {
      const bool ha = static_cast<bool>(std::getline(ta, la));
      const bool hb = static_cast<bool>(std::getline(tb, lb));
      if (!ha && !hb) return "no line differs";
      if (!ha) la = "(end)";
      if (!hb) lb = "(end)";
      if (la != lb) return "line " + std::to_string(line) + ": \"" + lb + "\" where input 1 has \"" + la + "\"";
   }
}

} // namespace

KavraShard KavraShard::Parse(const std::string &text)
{
   const std::size_t slash = text.find('/');
   KavraShard shard;
   if (slash == std::string::npos || !ParseUnsigned(text.substr(0, slash), shard.index) ||
       !ParseUnsigned(text.substr(slash + 1), shard.count) || shard.count == 0 || shard.index >= shard.count)
      throw std::invalid_argument("shard \"" + text + "\" is not K/N with 0 <= K < N (e.g. 0/100)");
   return shard;
}

std::string KavraShard::Text() const { return std::to_string(index) + "/" + std::to_string(count); }

std::pair<std::uint64_t, std::uint64_t> KavraShard::Blocks(std::uint64_t blocks) const
{
   if (count == 0 || index >= count) throw std::invalid_argument("shard " + Text() + " is not K/N with 0 <= K < N");
   const std::uint64_t q = blocks / count, r = blocks % count;
   const std::uint64_t first = index * q + std::min(index, r);
   return {first, first + q + (index < r ? 1 : 0)};
}

std::string KavraShardLabel::Text() const
{
   std::string text = description;
   if (!text.empty() && text.back() != '\n') text += '\n';
   return text + "shard " + shard.Text() + "\n";
}

KavraShardLabel KavraShardLabel::Parse(const std::string &text)
{
   std::string body = text;
   while (!body.empty() && body.back() == '\n') body.pop_back();
   const std::size_t cut = body.rfind('\n');
   const std::string last = cut == std::string::npos ? body : body.substr(cut + 1);
   if (cut == std::string::npos || last.rfind("shard ", 0) != 0)
      throw std::invalid_argument("shard label: the text does not end in a line \"shard K/N\" after a description");
   KavraShardLabel label;
   label.shard = KavraShard::Parse(last.substr(6));
   label.description = body.substr(0, cut + 1);
   return label;
}

std::vector<std::size_t> KavraMergeOrder(const std::vector<KavraShardLabel> &shards)
{
   if (shards.empty()) throw std::invalid_argument("merge: no shard given");
   const KavraShardLabel &first = shards.front();
   const std::uint64_t count = first.shard.count;
   auto which = [&](std::size_t i) {
      return "shard " + shards[i].shard.Text() + " (input " + std::to_string(i + 1) + ")";
   };
   for (std::size_t i = 0; i < shards.size(); ++i) {
      const KavraShardLabel &shard = shards[i];
      if (shard.description != first.description)
         throw std::invalid_argument("merge: " + which(i) + " belongs to another production than input 1: " +
                                     FirstDifference(first.description, shard.description));
      if (shard.shard.count != count || shard.shard.index >= count)
         throw std::invalid_argument("merge: " + which(i) + " is not one of the " + std::to_string(count) +
                                     " shards of input 1");
   }
   // The inputs sorted by shard (and by place among the inputs): as many
   // entries as inputs, however many shards the count names.
   std::vector<std::size_t> order(shards.size());
   for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
   std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return shards[a].shard.index != shards[b].shard.index ? shards[a].shard.index < shards[b].shard.index : a < b;
   });
   // A shard given twice: the earliest input that repeats one before it.
   std::size_t twice = shards.size();
   for (std::size_t k = 1; k < order.size(); ++k)
      if (shards[order[k]].shard.index == shards[order[k - 1]].shard.index && order[k] < twice) twice = order[k];
   if (twice < shards.size()) {
      const auto earlier = std::find_if(
         order.begin(), order.end(), [&](std::size_t i) { return shards[i].shard.index == shards[twice].shard.index; });
      throw std::invalid_argument("merge: " + which(twice) + " is given twice (also input " +
                                  std::to_string(*earlier + 1) + ")");
   }
   for (std::uint64_t k = 0; k < count; ++k)
      if (k >= order.size() || shards[order[k]].shard.index != k)
         throw std::invalid_argument("merge: shard " + KavraShard{k, count}.Text() + " is missing");
   return order;
}

} // namespace kavramuon
