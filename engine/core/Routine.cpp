/*
 * Turns a coroutine's suspension into a record the scheduler can act on. A wait stores its kind,
 * the step it began in and the handle to resume in the RoutineTask, which a routine shares with
 * the routines nested in it. Nested routines pass control to each other directly, without a trip
 * through the scheduler.
 */
#include "engine/core/Routine.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/core/detail/RoutineTask.h"

namespace keel::engine {
namespace {

detail::RoutineTask& TaskOf(Routine::Handle h) { return *h.promise().task; }

void BeginWait(Routine::Handle h, detail::WaitKind kind) {
    detail::RoutineTask& task = TaskOf(h);
    task.wait = kind;
    task.waitStep = Player::Current().StepSerial();
    task.current = h;
}

}  // namespace

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle parent) noexcept {
    // The child joins the parent's task, so a wait at any depth lands in the one record and
    // stopping the task stops the whole chain. Returning the child's handle runs it at once.
    child.promise().task = parent.promise().task;
    child.promise().continuation = parent;
    parent.promise().task->current = child;
    return child;
}

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(Handle self) noexcept {
    promise_type& p = self.promise();
    detail::RoutineTask* owner = p.task;
    // unhandled_exception marks the task finished before this runs, so a child that failed does
    // not resume its parent. The same goes for a chain stopped while it was running.
    if (owner != nullptr && p.continuation && !owner->finished) {
        owner->current = p.continuation;
        return p.continuation;
    }
    if (owner != nullptr) owner->finished = true;
    // With nothing to continue, control returns to whoever called resume().
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Routine ended by an exception: ") + e.what());
    } catch (...) {
        Log::Error("Routine ended by an exception");
    }
    if (task != nullptr) task->finished = true;
}

void Routine::promise_type::UntilAwaiter::await_suspend(Handle h) {
    BeginWait(h, detail::WaitKind::Until);
    // await_ready has just found the predicate false; it moves into the task, where the scheduler
    // tests it again from a later step on.
    TaskOf(h).until = std::move(wait.predicate);
}

void NextFrame::await_suspend(Routine::Handle h) const { BeginWait(h, detail::WaitKind::NextFrame); }

void WaitForSeconds::await_suspend(Routine::Handle h) const {
    BeginWait(h, detail::WaitKind::Seconds);
    // At 10.0 s elapsed, a wait of 1.5 s is due at 11.5. A zero or negative wait still lasts until
    // a later step, because the scheduler compares step serials first.
    TaskOf(h).waitUntilTime = Time::ElapsedTimeAsDouble() + seconds;
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
    BeginWait(h, detail::WaitKind::Realtime);
    TaskOf(h).waitUntilTime = Time::RealtimeSinceStartupAsDouble() + seconds;
}

// No owner is recorded, so stopping a component's routines leaves this one running.
RoutineId Routines::Start(Routine routine) { return World::Current().Routines().Start(std::move(routine), nullptr); }

void Routines::Stop(RoutineId id) {
    if (World* w = World::CurrentOrNull()) w->Routines().Stop(id);
}

bool Routines::IsRunning(RoutineId id) {
    World* w = World::CurrentOrNull();
    return w != nullptr && w->Routines().IsRunning(id);
}

}  // namespace keel::engine
