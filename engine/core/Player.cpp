/*
 * Drives the frame loop and keeps a pointer to the one running instance, which Current hands to
 * the rest of the engine. Step runs one frame in a fixed order, and Run repeats it with measured
 * times until a frame has delivered the quit.
 */
#include "engine/core/Player.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace keel::engine {
namespace {

Player* current = nullptr;
uint64_t playersMade = 0;  // main thread, like the Players themselves

}  // namespace

Player::Player() {
    if (current != nullptr) throw std::logic_error("a Player is already running");
    current = this;
    serial_ = ++playersMade;
}

Player::~Player() {
    // Done while current still points here, so code that runs during the teardown can still call
    // Player::Current().
    world_.DestroyAll();
    current = nullptr;
}

Player& Player::Current() {
    if (current == nullptr) throw std::logic_error("no Player is running");
    return *current;
}

Player* Player::CurrentOrNull() { return current; }

void Player::Step(float dt) {
    scenes_.ApplyPendingLoad(world_, time_);
    // Waits begun from here on record this frame's serial and cannot end in it. A routine started
    // by the scene builder above recorded the previous one, so its wait may end in this frame's
    // routine pass.
    ++stepSerial_;
    time_.Advance(dt < 0 ? 0 : dt);
    world_.RunStarts();
    world_.RunUpdates();
    world_.Routines().ResumeDue();
    world_.RunLateUpdates();
    world_.FlushDestroyed();
    if (quitRequested_ && !hasQuit_) {
        world_.Broadcast(&Component::OnApplicationQuit);
        hasQuit_ = true;
    }
    ++time_.frameCount;
}

int64_t Player::Run() {
    using Clock = std::chrono::steady_clock;
    int64_t frames = 0;
    auto last = Clock::now();
    while (!hasQuit_) {
        const auto frameStart = Clock::now();
        const float dt = std::chrono::duration<float>(frameStart - last).count();
        last = frameStart;
        Step(frames == 0 ? 0.0F : dt);
        ++frames;
        // At a cap of 50 the next frame starts no sooner than 20 ms after this one did; a frame
        // that took longer is not held back.
        if (frameRateCap_ > 0)
            std::this_thread::sleep_until(frameStart + std::chrono::duration<double>(1.0 / frameRateCap_));
    }
    return frames;
}

void Player::SetFocus(bool hasFocus) {
    hasFocus_ = hasFocus;
    world_.BroadcastFocus(hasFocus);
}

}  // namespace keel::engine
