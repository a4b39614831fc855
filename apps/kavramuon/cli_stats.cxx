#include "cli_stats.h"

#include <algorithm>
#include <cmath>

namespace kavracli {

double Mean(const std::vector<double> &values)
{
   if (values.empty()) return std::nan("");
   double sum = 0;
   for (double value : values) sum += value;
   return sum / values.size();
}

double Median(std::vector<double> &values)
{
   if (values.empty()) return std::nan("");
   const std::size_t half = values.size() / 2;
   std::nth_element(values.begin(), values.begin() + half, values.end());
   const double upper = values[half];
   if (values.size() % 2) return upper;
   const double lower = *std::max_element(values.begin(), values.begin() + half);
   return 0.5 * (lower + upper);
}

} // namespace kavracli
