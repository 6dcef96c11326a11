#pragma once
// One message taken off the wire, on its way from an I/O thread to the main thread. Records are
// pooled in a process-wide lock-free pool shared by every client, with their payload storage, so
// a warm pool hands messages over without allocating; a handler copies a payload it keeps.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace keel {

struct ReceiveData {
    std::optional<std::vector<uint8_t>> data;  // the payload after deciphering; none if that failed
    int MsgId = 0;

    // A record from the pool, or a new one when the pool is empty. Any thread.
    static std::unique_ptr<ReceiveData> GetOne();
    // Puts a record back; its fields are left as they are. Any thread.
    static void Return(std::unique_ptr<ReceiveData> record);
    // Records waiting in the pool (approximate while other threads use it).
    static size_t PoolSize();

    // Link used by ReceiveDataQueue while the record is queued.
    std::atomic<ReceiveData*> next{nullptr};
};

}  // namespace keel
