#pragma once
// The heartbeat of a game-server client: a background thread that wakes every second and, once
// 25 s have passed since the client's last heartbeat (lastSendSec, kept across connections),
// sends one and counts it in the Updater's HeartBeatNoReply. The client owns it and stops it
// (joining the thread) before the connection it sends on goes away.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <stop_token>
#include <thread>

namespace keel {

// Heartbeats sent since the last reply: read and reset on the main thread, counted by the
// heartbeat thread, which shares the count with the Updater it was started for.
class HeartBeatCount {
public:
    HeartBeatCount() : value_(std::make_shared<std::atomic<int>>(0)) {}
    HeartBeatCount(const HeartBeatCount&) = delete;
    HeartBeatCount& operator=(const HeartBeatCount&) = delete;

    HeartBeatCount& operator=(int value) {
        value_->store(value, std::memory_order_relaxed);
        return *this;
    }
    HeartBeatCount& operator++() {
        value_->fetch_add(1, std::memory_order_relaxed);
        return *this;
    }
    operator int() const { return value_->load(std::memory_order_relaxed); }  // NOLINT(google-explicit-constructor)

    // The count itself, for the heartbeat thread.
    std::shared_ptr<std::atomic<int>> Share() const { return value_; }

private:
    std::shared_ptr<std::atomic<int>> value_;
};

class HeartBeat {
public:
    // Sends one heartbeat frame; false when the connection is gone, which ends the thread.
    using Send = std::function<bool()>;
    // Runs on the heartbeat thread before the first period begins (a connect outcome to wait for).
    using Prelude = std::function<void()>;

    HeartBeat() = default;
    ~HeartBeat() { Stop(); }
    HeartBeat(const HeartBeat&) = delete;
    HeartBeat& operator=(const HeartBeat&) = delete;

    // Stops a running thread first. lastSendSec must outlive the thread (Stop joins it).
    void Start(std::atomic<int64_t>& lastSendSec, std::shared_ptr<std::atomic<int>> noReply, Send send,
               Prelude prelude = {});
    // Wakes the thread from its sleep and joins it. Main thread.
    void Stop();
    bool Running() const { return thread_.joinable(); }

private:
    // One period: sleep a second, then send when a heartbeat is due. False ends the thread.
    bool Step(std::stop_token& stop, std::atomic<int64_t>& lastSendSec, std::atomic<int>& noReply, const Send& send);

    std::binary_semaphore wake_{0};
    std::jthread thread_;
};

}  // namespace keel
