#pragma once
// How long an automatic retry of one failing step waits: capped exponential back-off with
// jitter, so that a client never floods a server that keeps failing and a fleet of clients that
// failed at the same moment does not retry in lockstep.
//
// After the n-th failure in a row the nominal wait is first * factor^(n-1), at most cap; the wait
// handed out is drawn uniformly from the upper part of it, [nominal * (1 - jitter), nominal], so
// the rate stays bounded (never shorter than the lower end) while the draws spread the clients.
// With the defaults: about 0.25-0.5 s after the first failure, 0.5-1 s after the second, ... and
// 15-30 s once the cap is reached.
//
// The draws come from a generator seeded by the caller (tests give a seed; an engine takes one
// from the system's entropy so no two devices share a sequence). Not thread-safe: one owner.
#include <cstdint>
#include <random>

namespace keel {

struct RetryPolicy {
    double first = 0.5;   // seconds, the nominal wait after the first failure
    double factor = 2.0;  // each further failure multiplies the nominal wait by this
    double cap = 30.0;    // seconds, the longest nominal wait
    double jitter = 0.5;  // share of the nominal wait that is drawn at random, 0..1
};

class RetryBackOff {
public:
    using Policy = RetryPolicy;

    explicit RetryBackOff(Policy policy = Policy(), uint64_t seed = FreshSeed());

    // One more failure: the seconds to wait before the next attempt.
    double Next();
    // The step succeeded or was answered by a person: the next failure starts from the first wait.
    void Reset() { failures_ = 0; }
    // Failures since the last Reset.
    int Failures() const { return failures_; }
    // The nominal (longest) wait after the n-th failure in a row (n >= 1).
    double Nominal(int n) const;
    const Policy& GetPolicy() const { return policy_; }

    // A seed from the system's entropy source.
    static uint64_t FreshSeed();

private:
    Policy policy_;
    std::mt19937_64 random_;
    int failures_ = 0;
};

}  // namespace keel
