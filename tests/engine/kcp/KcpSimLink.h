#pragma once
// Two KcpEngines joined by a simulated datagram link with a virtual millisecond clock: each
// direction can lose, duplicate and delay datagrams (a delay range reorders them unless the
// link is ordered). Seeded, so every run is the same. Used by the engine tests and benchmarks.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/kcp/KcpEngine.h"

namespace keel::test {

struct LinkFaults {
    double loss = 0;        // probability that a datagram is lost
    double duplicate = 0;   // probability that a datagram is delivered twice (or three times)
    uint32_t minDelay = 0;  // one-way delay range, ms
    uint32_t maxDelay = 0;
    bool ordered = false;  // deliver in send order even when the delays differ
};

class KcpSimLink {
public:
    using Bytes = std::vector<uint8_t>;
    // Sees (and may drop, by returning false) every datagram leaving engine `from` (0 or 1).
    using Filter = std::function<bool(int from, const Bytes&)>;

    KcpSimLink(uint32_t conv, LinkFaults faults, uint32_t seed = 1, uint32_t start = 0)
        : now_(start), faults_{faults, faults}, rng_(seed), lastAt_{start, start} {
        for (int side = 0; side < 2; ++side)
            engines_[side] = std::make_unique<engine::KcpEngine>(
                conv, [this, side](std::span<const uint8_t> d) { Carry(side, Bytes(d.begin(), d.end())); });
    }

    engine::KcpEngine& operator[](int side) { return *engines_[side]; }
    uint32_t Now() const { return now_; }
    void SetFaults(int from, LinkFaults faults) { faults_[from] = faults; }
    void SetFilter(Filter filter) { filter_ = std::move(filter); }
    // Flush acknowledgements right after each input, as a session with immediate acks does.
    void SetImmediateAcks(bool immediate) { immediateAcks_ = immediate; }
    uint32_t LargestDatagram() const { return largest_; }
    uint64_t Datagrams() const { return datagrams_; }

    // Runs the clock to `until`: datagrams arrive when due, each engine is updated when its
    // Check says so (never skipping a millisecond where something is due).
    void RunTo(uint32_t until, const std::function<void()>& eachStep = {}) {
        for (int side = 0; side < 2; ++side) engines_[side]->Update(now_);
        while (static_cast<int32_t>(until - now_) > 0) {
            uint32_t next = until;
            for (int side = 0; side < 2; ++side) next = Earlier(next, engines_[side]->Check(now_));
            if (!inFlight_.empty()) next = Earlier(next, inFlight_.begin()->first.at);
            if (next == now_) next = now_ + 1;
            now_ = next;
            Deliver();
            for (int side = 0; side < 2; ++side) engines_[side]->Update(now_);
            if (eachStep) eachStep();
        }
    }

    // Runs until done() holds or `limit` ms have passed; true when done() held.
    bool RunUntil(const std::function<bool()>& done, uint32_t limit, const std::function<void()>& eachStep = {}) {
        const uint32_t end = now_ + limit;
        while (!done()) {
            if (static_cast<int32_t>(end - now_) <= 0) return false;
            RunTo(now_ + 1, eachStep);
        }
        return true;
    }

private:
    struct Key {
        uint32_t at;
        uint64_t order;
        bool operator<(const Key& o) const {
            const auto d = static_cast<int32_t>(at - o.at);
            return d != 0 ? d < 0 : order < o.order;
        }
    };
    struct Packet {
        int to;
        Bytes bytes;
    };

    static uint32_t Earlier(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) <= 0 ? a : b; }

    void Carry(int from, Bytes bytes) {
        ++datagrams_;
        largest_ = std::max<uint32_t>(largest_, static_cast<uint32_t>(bytes.size()));
        if (filter_ && !filter_(from, bytes)) return;
        const LinkFaults& f = faults_[from];
        std::uniform_real_distribution<double> chance(0, 1);
        if (chance(rng_) < f.loss) return;
        int copies = 1;
        if (chance(rng_) < f.duplicate) copies += chance(rng_) < 0.5 ? 1 : 2;
        for (int i = 0; i < copies; ++i) {
            std::uniform_int_distribution<uint32_t> delay(f.minDelay, std::max(f.minDelay, f.maxDelay));
            uint32_t at = now_ + delay(rng_);
            if (f.ordered) {
                at = Earlier(lastAt_[from], at) == at ? lastAt_[from] : at;
                lastAt_[from] = at;
            }
            inFlight_.emplace(Key{at, order_++}, Packet{1 - from, bytes});
        }
    }

    void Deliver() {
        while (!inFlight_.empty() && static_cast<int32_t>(inFlight_.begin()->first.at - now_) <= 0) {
            auto node = inFlight_.extract(inFlight_.begin());
            engine::KcpEngine& to = *engines_[node.mapped().to];
            to.Input(node.mapped().bytes);
            if (immediateAcks_ && to.PendingAcks() > 0) to.FlushAcks();
        }
    }

    uint32_t now_;
    LinkFaults faults_[2];
    std::mt19937 rng_;
    uint32_t lastAt_[2];
    std::unique_ptr<engine::KcpEngine> engines_[2];
    std::multimap<Key, Packet> inFlight_;
    uint64_t order_ = 0;
    uint32_t largest_ = 0;
    uint64_t datagrams_ = 0;
    Filter filter_;
    bool immediateAcks_ = false;
};

}  // namespace keel::test
