#pragma once
// One message taken off the wire, on its way from an I/O thread to the main thread. Records are
// pooled in a process-wide lock-free pool shared by every client; each message carries a fresh
// payload, so a handler may keep what it is given.
#include <concurrentqueue/concurrentqueue.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace keel {

struct ReceiveData {
    using Pool = moodycamel::ConcurrentQueue<std::unique_ptr<ReceiveData>>;

    std::optional<std::vector<uint8_t>> data;  // the payload after deciphering; none if that failed
    int MsgId = 0;

    // The free pool; it lives for the whole process.
    static Pool& queue();
    // A record from the pool, or a new one when the pool is empty.
    static std::unique_ptr<ReceiveData> GetOne();
    // Puts a record back; its fields are left as they are.
    static void Return(std::unique_ptr<ReceiveData> record);
};

}  // namespace keel
