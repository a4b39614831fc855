// Summary statistics of a sample.
#ifndef KAVRAMUON_CLI_STATS_H
#define KAVRAMUON_CLI_STATS_H

#include <vector>

namespace kavracli {

// Mean and median; both NaN for an empty sample. Median reorders values.
double Mean(const std::vector<double> &values);
double Median(std::vector<double> &values);

} // namespace kavracli

#endif
