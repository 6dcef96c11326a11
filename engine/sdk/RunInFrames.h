#pragma once
// Runs a task on the main thread in the next frame of the running Player: how the desktop
// stand-ins of the SDKs complete their asynchronous operations. Main thread only; throws
// std::logic_error when no Player runs.
#include <functional>

namespace keel::engine {

void RunInFrames(int frames, std::function<void()> task);

}  // namespace keel::engine
