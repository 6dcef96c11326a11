/*
 * Runs a send callback from a background thread: Start launches it, Step repeats until it returns
 * false, and Stop ends it by a stop request plus a wake_ permit that cuts the sleep short.
 */
#include "shell/net/HeartBeat.h"

#include <chrono>

#include "shell/core/Format.h"

namespace keel {
namespace {

constexpr int HeartBeatPeriodSec = 25;
constexpr auto HeartBeatSleep = std::chrono::milliseconds(1000);

}  // namespace

void HeartBeat::Start(std::atomic<int64_t>& lastSendSec, std::shared_ptr<std::atomic<int>> noReply, Send send,
                      Prelude prelude) {
    Stop();
    // Clears a permit left by a Stop whose thread had already ended; otherwise the new thread's
    // first Step would return false.
    while (wake_.try_acquire()) {
    }
    thread_ = std::jthread([this, &lastSendSec, noReply = std::move(noReply), send = std::move(send),
                            prelude = std::move(prelude)](std::stop_token stop) {
        if (prelude) prelude();
        while (Step(stop, lastSendSec, *noReply, send)) {
        }
    });
}

void HeartBeat::Stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    wake_.release();
    thread_.join();
    thread_ = {};
}

bool HeartBeat::Step(std::stop_token& stop, std::atomic<int64_t>& lastSendSec, std::atomic<int>& noReply,
                     const Send& send) {
    if (stop.stop_requested()) return false;
    if (wake_.try_acquire_for(HeartBeatSleep) || stop.stop_requested()) return false;
    const int64_t now = UtilsExtend::CurTimeOfSeconds();
    // With a last send at 100, 124 returns here and 125 sends.
    if (now - lastSendSec.load() < HeartBeatPeriodSec) return true;
    lastSendSec = now;
    if (!send()) return false;
    // Reached only after a successful send.
    noReply.fetch_add(1, std::memory_order_relaxed);
    return true;
}

}  // namespace keel
