#pragma once
// One message taken off the wire, on its way from a transport thread to the main thread. Records
// are pooled in a process-wide lock-free pool shared by every client; their payload is a pooled
// Payload that a handler may keep, so a warm pool hands messages over without allocating.
#include <atomic>
#include <cstddef>
#include <memory>

#include "shell/net/Payload.h"

namespace keel {

struct ReceiveData {
    Payload data;  // the payload after deciphering; null if that failed
    int MsgId = 0;

    // A record from the pool, or a new one when the pool is empty. Any thread.
    static std::unique_ptr<ReceiveData> GetOne();
    // Puts a record back, dropping its hold on the payload (a handler's copy stays valid); the
    // pool keeps up to its capacity and frees the rest. Any thread.
    static void Return(std::unique_ptr<ReceiveData> record);
    // Records waiting in the pool (approximate while other threads use it).
    static size_t PoolSize();

    // Link used by ReceiveDataQueue while the record is queued.
    std::atomic<ReceiveData*> next{nullptr};
};

}  // namespace keel
