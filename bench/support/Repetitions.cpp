/*
 * Makes a benchmark repeat and report only aggregates, with the relative range of its repetitions
 * among them.
 */
#include "support/Repetitions.h"

#include <algorithm>

namespace keel::bench {

// Values 8, 10 and 13 give (13 - 8) / 10 = 0.5, reported as 50%; no values or a zero median give
// 0.
double Spread(const std::vector<double>& values) {
    if (values.empty()) return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    return median == 0 ? 0 : (sorted.back() - sorted.front()) / median;
}

void Repeated(benchmark::internal::Benchmark* b) {
    b->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("spread", Spread, benchmark::StatisticUnit::kPercentage);
}

}  // namespace keel::bench
