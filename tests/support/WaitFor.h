#pragma once
// Waits for a condition that another thread makes true, polling every millisecond up to a bound:
// true once it holds, false when the bound passed first. For tests of threaded parts, instead of
// a fixed sleep.
#include <chrono>
#include <thread>

namespace keel::test {

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace keel::test
