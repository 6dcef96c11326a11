/*
 * Keeps the started coroutines in a list and resumes those whose wait is over, once per pass.
 * Stopping a routine only marks its task finished; Compact later takes marked tasks out and
 * destroys them. running_ is above zero while a routine runs or dead tasks are being destroyed,
 * and Start and the stop methods then leave compaction for later.
 */
#include "engine/core/RoutineScheduler.h"

#include <algorithm>

#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "engine/core/detail/RoutineTask.h"

namespace keel::engine {

RoutineScheduler::RoutineScheduler() = default;

RoutineScheduler::~RoutineScheduler() { Clear(); }

RoutineId RoutineScheduler::Start(Routine routine, const Component* owner) {
    // Ids begin at 1, so 0 can stand for no running routine: an empty one, or one that ended
    // during its first run.
    if (!routine.Valid()) return 0;
    auto task = std::make_unique<detail::RoutineTask>();
    task->id = nextId_++;
    task->top = routine.Release();
    task->top.promise().task = task.get();
    task->current = task->top;
    task->owner = owner;
    // Stays valid if the routine starts others and tasks_ grows, because the task itself lives on
    // the heap.
    detail::RoutineTask& ref = *task;
    tasks_.push_back(std::move(task));
    Resume(ref);
    const RoutineId id = ref.finished ? 0 : ref.id;  // read before a compaction may free the task
    if (running_ == 0) Compact();
    return id;
}

void RoutineScheduler::Stop(RoutineId id) {
    // Only marked here, since a routine may stop itself and its frame must not be destroyed while
    // it is executing.
    for (auto& t : tasks_)
        if (t->id == id) t->finished = true;
    if (running_ == 0) Compact();
}

void RoutineScheduler::StopOwnedBy(const Component* owner) {
    for (auto& t : tasks_)
        if (t->owner == owner) t->finished = true;
    if (running_ == 0) Compact();
}

bool RoutineScheduler::IsRunning(RoutineId id) const {
    // A stopped task can remain in the list until the next compaction, so being listed is not
    // enough.
    return std::any_of(tasks_.begin(), tasks_.end(), [id](const auto& t) { return t->id == id && !t->finished; });
}

size_t RoutineScheduler::Count() const {
    return static_cast<size_t>(std::count_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return !t->finished; }));
}

bool RoutineScheduler::IsDue(const detail::RoutineTask& task) const {
    using detail::WaitKind;
    if (task.finished) return false;
    // A wait begun at serial 7 can end at 8 at the earliest, even if its time is already up or its
    // predicate already holds.
    if (Player::Current().StepSerial() <= task.waitStep) return false;
    switch (task.wait) {
        case WaitKind::None:
        case WaitKind::NextFrame:
            return true;
        case WaitKind::Seconds:
            return Time::ElapsedTimeAsDouble() >= task.waitUntilTime;
        case WaitKind::Realtime:
            return Time::RealtimeSinceStartupAsDouble() >= task.waitUntilTime;
        case WaitKind::Until:
            return !task.until || task.until();
    }
    return false;
}

void RoutineScheduler::Resume(detail::RoutineTask& task) {
    // Cleared before resuming, because the next co_await writes its own wait into the same task.
    // The handle resumed is the innermost suspended routine, which may be nested well below top.
    task.wait = detail::WaitKind::None;
    task.until = nullptr;
    ++running_;
    task.current.resume();
    --running_;
    if (task.top.done()) task.finished = true;
}

void RoutineScheduler::ResumeDue() {
    // Routines started while this pass runs have already run to their first wait.
    const size_t count = tasks_.size();
    // Goes by index because a resumed routine may start others, and that can move the vector's
    // storage.
    for (size_t i = 0; i < count; ++i) {
        detail::RoutineTask& task = *tasks_[i];
        if (IsDue(task)) Resume(task);
    }
    Compact();
}

void RoutineScheduler::Compact() {
    // The partition below is stable, so the remaining tasks keep their start order, which is the
    // order ResumeDue visits them in.
    if (std::none_of(tasks_.begin(), tasks_.end(), [](const auto& t) { return t->finished; })) return;
    // Frames are destroyed after the list is settled: their destructors may start or stop routines.
    const auto firstDead =
        std::stable_partition(tasks_.begin(), tasks_.end(), [](const auto& t) { return !t->finished; });
    if (firstDead == tasks_.end()) return;
    std::vector<std::unique_ptr<detail::RoutineTask>> dead(std::make_move_iterator(firstDead),
                                                           std::make_move_iterator(tasks_.end()));
    // The dead tasks have been moved out already, so this erases only empty pointers and runs no
    // routine's destructors.
    tasks_.erase(firstDead, tasks_.end());
    // Keeps a destructor that starts or stops a routine from entering Compact again; tasks
    // finished that way wait for the next compaction.
    ++running_;
    dead.clear();
    --running_;
}

void RoutineScheduler::Clear() {
    // Destroying a frame may run destructors that stop other routines; take the list first.
    auto tasks = std::exchange(tasks_, {});
    // tasks_ is empty by now, so a Stop made by one of these destructors finds nothing to mark.
    tasks.clear();
}

}  // namespace keel::engine
