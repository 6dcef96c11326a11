// The back-off of automatic retries: waits that grow to a cap, drawn so that clients which failed
// together drift apart, and the request rate a fleet of such clients puts on a failing server.
#include "shell/startup/RetryBackOff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <numeric>
#include <vector>

namespace keel::test {
namespace {

TEST(RetryBackOff, WaitsDoubleFromTheFirstUpToTheCapEachDrawnFromItsUpperHalf) {
    RetryBackOff backOff(RetryPolicy{}, 7);
    const double nominal[] = {0.5, 1, 2, 4, 8, 16, 30, 30, 30, 30};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (size_t i = 0; i < std::size(nominal); ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(backOff.Nominal(static_cast<int>(i) + 1), nominal[i]);
            const double wait = backOff.Next();
            EXPECT_GE(wait, nominal[i] / 2);
            EXPECT_LE(wait, nominal[i]);
        }
        EXPECT_EQ(backOff.Failures(), static_cast<int>(std::size(nominal)));
        backOff.Reset();  // the next failure starts from the first wait again
        EXPECT_EQ(backOff.Failures(), 0);
    }
    EXPECT_DOUBLE_EQ(backOff.Nominal(5000), 30) << "no overflow far past the cap";
}

TEST(RetryBackOff, TheSeedDecidesTheDrawsAndDifferentSeedsDiffer) {
    const auto draws = [](uint64_t seed) {
        RetryBackOff backOff(RetryPolicy{}, seed);
        std::vector<double> waits;
        for (int i = 0; i < 8; ++i) waits.push_back(backOff.Next());
        return waits;
    };
    EXPECT_EQ(draws(1), draws(1));
    EXPECT_NE(draws(1), draws(2));
    EXPECT_NE(RetryBackOff::FreshSeed(), RetryBackOff::FreshSeed());
}

// Request times of a fleet whose clients all make their first request within the same 100 ms
// against a server that fails every request, each retrying after its own back-off.
std::vector<double> FleetRequests(int clients, double seconds, RetryPolicy policy) {
    std::vector<double> times;
    for (int client = 0; client < clients; ++client) {
        RetryBackOff backOff(policy, static_cast<uint64_t>(client) + 1);
        for (double t = 0.001 * (client % 100); t < seconds; t += backOff.Next()) times.push_back(t);
    }
    return times;
}

// Requests per 100 ms interval of [from, to).
std::vector<int> PerInterval(const std::vector<double>& times, double from, double to) {
    std::vector<int> counts(static_cast<size_t>((to - from) * 10), 0);
    for (const double t : times)
        if (t >= from && t < to) ++counts[static_cast<size_t>((t - from) * 10)];
    return counts;
}

TEST(RetryBackOff, AFleetThatFailedTogetherSpreadsOutAndItsRequestRateStaysBounded) {
    constexpr int kClients = 1000;
    constexpr double kSeconds = 300;
    // Once the first waits have passed: every client is near the cap.
    constexpr double kFrom = 30;
    const RetryPolicy policy;
    const auto times = FleetRequests(kClients, kSeconds, policy);
    const auto counts = PerInterval(times, kFrom, kSeconds);
    const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
    const double mean = total / static_cast<double>(counts.size());
    const int most = *std::max_element(counts.begin(), counts.end());
    // No client asks more often than once per shortest capped wait.
    EXPECT_LE(total, kClients * ((kSeconds - kFrom) / (policy.cap * (1 - policy.jitter)) + 1));
    EXPECT_GT(total, kClients * (kSeconds - kFrom) / policy.cap - kClients) << "and they do keep asking";
    EXPECT_LE(most, 4 * mean) << "mean " << mean << " a 100 ms interval";
    // The measure catches lockstep: the same fleet retrying after exactly one second.
    const auto lockstep = PerInterval(FleetRequests(kClients, kSeconds, RetryPolicy{1, 1, 1, 0}), kFrom, kSeconds);
    const double lockstepMean =
        std::accumulate(lockstep.begin(), lockstep.end(), 0.0) / static_cast<double>(lockstep.size());
    const int lockstepMost = *std::max_element(lockstep.begin(), lockstep.end());
    EXPECT_GT(lockstepMost, 8 * lockstepMean);
    std::cout << "fleet of " << kClients << " from " << kFrom << " s: " << total / (kSeconds - kFrom)
              << " requests/s, 100 ms intervals mean " << mean << " max " << most << " (" << most / mean
              << "x); retrying every second: mean " << lockstepMean << " max " << lockstepMost << " ("
              << lockstepMost / lockstepMean << "x)\n";
}

}  // namespace
}  // namespace keel::test
