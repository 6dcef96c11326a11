/*
 * Delays a task with a coroutine that waits one frame at a time and then calls it.
 */
#include "engine/sdk/RunInFrames.h"

#include <utility>

#include "engine/core/Routine.h"

namespace keel::engine {
namespace {

Routine After(int frames, std::function<void()> task) {
    // Counts below 1 still wait one frame, so the task never runs inside the caller's own call.
    for (int i = 0; i < (frames < 1 ? 1 : frames); ++i) co_await NextFrame{};
    task();
}

}  // namespace

void RunInFrames(int frames, std::function<void()> task) { (void)Routines::Start(After(frames, std::move(task))); }

}  // namespace keel::engine
