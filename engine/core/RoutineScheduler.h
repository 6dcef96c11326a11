#pragma once
// The routines of one world: started, waiting, resumed once per frame in start order.
#include <memory>
#include <vector>

#include "engine/core/Ref.h"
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

    ~RoutineTask() {
        if (top) top.destroy();
    }
};

}  // namespace detail

class RoutineScheduler {
public:
    RoutineScheduler() = default;
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    RoutineId Start(Routine routine, const Component* owner);
    void Stop(RoutineId id);
    void StopOwnedBy(const Component* owner);
    bool IsRunning(RoutineId id) const;
    size_t Count() const;

    // Resumes every routine whose wait is over.
    void ResumeDue();
    // Destroys every routine (at shutdown).
    void Clear();

private:
    bool IsDue(const detail::RoutineTask& task) const;
    void Resume(detail::RoutineTask& task);
    void Compact();

    std::vector<std::unique_ptr<detail::RoutineTask>> tasks_;
    RoutineId nextId_ = 1;
    int running_ = 0;  // > 0 while a routine runs: finished tasks are reclaimed afterwards
};

}  // namespace keel::engine
