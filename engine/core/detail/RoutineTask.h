#pragma once
// The scheduler's record of one started routine: the chain of coroutine frames it owns, the
// innermost frame to resume, what it waits for and who owns it. Routine.cpp's awaiters fill in
// the wait; RoutineScheduler decides when it is due.
#include <cstdint>
#include <functional>

#include "engine/core/Routine.h"

namespace keel::engine {

class Component;

namespace detail {

enum class WaitKind : uint8_t { None, NextFrame, Seconds, Realtime, Until };

struct RoutineTask {
    RoutineId id = 0;
    Routine::Handle top;               // owns the chain of nested frames
    std::coroutine_handle<> current;   // innermost routine, the one to resume
    const Component* owner = nullptr;  // stopped when the owner is destroyed
    WaitKind wait = WaitKind::None;
    uint64_t waitStep = 0;  // the frame that started the wait
    double waitUntilTime = 0;
    std::function<bool()> until;
    bool finished = false;

    RoutineTask() = default;
    RoutineTask(const RoutineTask&) = delete;
    RoutineTask& operator=(const RoutineTask&) = delete;
    ~RoutineTask() {
        if (top) top.destroy();
    }
};

}  // namespace detail
}  // namespace keel::engine
