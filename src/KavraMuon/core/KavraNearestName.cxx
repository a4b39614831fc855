#include "KavraNearestName.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace kavramuon {

namespace {

// As a reader compares names: lower case, blanks and underscores as hyphens.
std::string Folded(const std::string &name)
{
   std::string folded;
   for (unsigned char c : name) folded += c == ' ' || c == '_' ? '-' : static_cast<char>(std::tolower(c));
   return folded;
}

// Optimal string alignment distance: insertions, deletions, substitutions
// and swaps of two neighbouring letters, each one edit.
std::size_t Edits(const std::string &a, const std::string &b)
{
   const std::size_t n = a.size(), m = b.size();
   std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
   for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
   for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
   for (std::size_t i = 1; i <= n; ++i)
      for (std::size_t j = 1; j <= m; ++j) {
         d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
         if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
            d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
   return d[n][m];
}

// The parts of a name between its hyphens.
std::vector<std::string> Words(const std::string &name)
{
   std::vector<std::string> words;
   std::size_t start = 0;
   while (start <= name.size()) {
      const std::size_t end = std::min(name.find('-', start), name.size());
      words.push_back(name.substr(start, end - start));
      start = end + 1;
   }
   return words;
}

} // namespace

std::string KavraNearestName(const std::string &name, const std::vector<std::string> &known)
{
   const std::string folded = Folded(name);
   if (folded.empty()) return "";
   for (const std::string &candidate : known)
      if (Folded(candidate) == folded) return candidate;
   // A part of a known name, as "stand" of standard-rock.
   if (folded.size() >= 3)
      for (const std::string &candidate : known)
         if (Folded(candidate).find(folded) != std::string::npos) return candidate;
   // The fewest edits to the whole name or to one of its words.
   std::string best;
   std::size_t fewest = std::numeric_limits<std::size_t>::max();
   for (const std::string &candidate : known) {
      std::vector<std::string> forms = Words(Folded(candidate));
      forms.push_back(Folded(candidate));
      for (const std::string &form : forms) {
         const std::size_t edits = Edits(folded, form);
         const std::size_t allowed = std::max<std::size_t>(1, std::max(folded.size(), form.size()) / 3);
         if (edits <= allowed && edits < folded.size() && edits < fewest) {
            fewest = edits;
            best = candidate;
         }
      }
   }
   return best;
}

} // namespace kavramuon
