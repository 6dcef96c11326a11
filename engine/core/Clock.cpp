/*
 * Tells the time from the system clock until an instant is set by hand; from then on a shared
 * atomic tick count is the time, until the system clock is chosen again.
 */
#include "engine/core/Clock.h"

#include <atomic>
#include <ctime>

namespace keel::engine {
namespace {

std::atomic<bool> manual{false};
std::atomic<Clock::duration::rep> manualTicks{0};

}  // namespace

Clock::time_point Clock::Now() {
    if (manual.load(std::memory_order_acquire))
        return time_point(duration(manualTicks.load(std::memory_order_acquire)));
    return std::chrono::system_clock::now();
}

std::chrono::seconds Clock::LocalOffset(time_point t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&secs, &local);
    return std::chrono::seconds(local.tm_gmtoff);
}

void Clock::Set(time_point t) {
    // The ticks go in before the flag, so a thread that sees the flag set by this call also sees
    // its ticks and not the zero they began with.
    manualTicks.store(t.time_since_epoch().count(), std::memory_order_release);
    manual.store(true, std::memory_order_release);
}

void Clock::Advance(duration d) {
    if (!manual.load(std::memory_order_acquire)) Set(std::chrono::system_clock::now());
    manualTicks.fetch_add(d.count(), std::memory_order_acq_rel);
}

void Clock::UseSystem() { manual.store(false, std::memory_order_release); }

bool Clock::IsManual() { return manual.load(std::memory_order_acquire); }

}  // namespace keel::engine
