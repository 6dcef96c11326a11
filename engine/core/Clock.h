#pragma once
// The wall clock behind every clock of the shell. Tests replace it with a manual clock that only
// moves when told to; reads are safe from any thread (heartbeat threads read it).
#include <chrono>

namespace keel::engine {

class Clock {
public:
    using time_point = std::chrono::system_clock::time_point;
    using duration = std::chrono::system_clock::duration;

    // The current instant (UTC).
    static time_point Now();
    // Offset of the process's local time zone from UTC at instant t (TZ is honoured).
    static std::chrono::seconds LocalOffset(time_point t);
    // The current local wall-clock time expressed as a time since the epoch.
    static time_point LocalNow() { return Now() + LocalOffset(Now()); }

    // Manual mode: Now() returns the set instant until it is moved again.
    static void Set(time_point t);
    static void Advance(duration d);
    // Back to the system clock.
    static void UseSystem();
    static bool IsManual();
};

}  // namespace keel::engine
