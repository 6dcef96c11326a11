#include "shell/core/Format.h"

#include <chrono>

#include "engine/core/Clock.h"

namespace keel::UtilsExtend {
namespace {

using std::chrono::nanoseconds;

// The local time zone's offset at the epoch, taken once: dtStart is the epoch's wall-clock time
// in the device's zone, so "now - dtStart" in local wall-clock terms is the UTC count corrected by
// the change of offset since 1970.
std::chrono::seconds EpochOffset() {
    static const std::chrono::seconds offset = engine::Clock::LocalOffset(engine::Clock::time_point{});
    return offset;
}

nanoseconds SinceStart() {
    const auto now = engine::Clock::Now();
    return std::chrono::duration_cast<nanoseconds>(now.time_since_epoch() + engine::Clock::LocalOffset(now) -
                                                   EpochOffset());
}

int64_t RoundHalfEven(nanoseconds value, int64_t unit) {
    const int64_t n = value.count();
    int64_t q = n / unit;
    int64_t r = n % unit;
    if (r < 0) {
        r += unit;
        --q;
    }
    if (2 * r > unit || (2 * r == unit && (q % 2 != 0))) ++q;
    return q;
}

}  // namespace

int64_t CurTimeOfMills() { return RoundHalfEven(SinceStart(), 1'000'000); }

int64_t CurTimeOfSeconds() { return RoundHalfEven(SinceStart(), 1'000'000'000); }

}  // namespace keel::UtilsExtend
