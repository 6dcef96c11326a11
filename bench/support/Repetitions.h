#pragma once
// Repeated runs for figures that are compared across benchmarks: the report gives the mean,
// median, standard deviation and "spread" ((max - min) / median, in percent) of the repetitions
// instead of one run's figure, so one noisy run neither makes nor breaks a comparison.
//   BENCHMARK(BM_Something)->Apply(keel::bench::Repeated);
#include <benchmark/benchmark.h>

#include <vector>

namespace keel::bench {

inline constexpr int kRepetitions = 9;

// (max - min) / median of the repetitions' values.
double Spread(const std::vector<double>& values);

void Repeated(benchmark::internal::Benchmark* b);

}  // namespace keel::bench
