/*
 * Computes retry waits from a count of failures in a row: Next raises the count, takes Nominal for
 * it and shortens the result by a random share.
 */
#include "shell/startup/RetryBackOff.h"

#include <algorithm>
#include <cmath>

namespace keel {

RetryBackOff::RetryBackOff(Policy policy, uint64_t seed) : policy_(policy), random_(seed) {
    // The cap is raised after first is corrected, so it never lies below it: first 40 with cap 30
    // gives cap 40.
    policy_.first = std::max(policy_.first, 0.0);
    policy_.factor = std::max(policy_.factor, 1.0);
    policy_.cap = std::max(policy_.cap, policy_.first);
    policy_.jitter = std::clamp(policy_.jitter, 0.0, 1.0);
}

uint64_t RetryBackOff::FreshSeed() {
    std::random_device entropy;
    return (static_cast<uint64_t>(entropy()) << 32) ^ entropy();
}

double RetryBackOff::Nominal(int n) const {
    // Past the cap the power only grows; stop before it overflows.
    double wait = policy_.first;
    // With the defaults the third failure gives 0.5 * 2 * 2 = 2 s; the seventh reaches 32 and is
    // cut to 30.
    for (int i = 1; i < n && wait < policy_.cap; ++i) wait *= policy_.factor;
    return std::min(wait, policy_.cap);
}

double RetryBackOff::Next() {
    ++failures_;
    const double nominal = Nominal(failures_);
    const double drawn = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
    return nominal * (1.0 - policy_.jitter * drawn);
}

}  // namespace keel
