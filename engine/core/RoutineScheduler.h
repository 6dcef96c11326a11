#pragma once
// The routines of one world: started, waiting, resumed once per frame in start order.
#include <memory>
#include <vector>

#include "engine/core/Routine.h"

namespace keel::engine {

class Component;

namespace detail {
struct RoutineTask;
}

class RoutineScheduler {
public:
    RoutineScheduler();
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
