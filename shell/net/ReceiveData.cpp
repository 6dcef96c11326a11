#include "shell/net/ReceiveData.h"

#include <array>
#include <cstddef>

namespace keel {
namespace {

// A bounded lock-free multi-producer multi-consumer FIFO of records (Vyukov's ring with a
// sequence number per cell). When it is full a returned record is simply freed.
class RecordPool {
public:
    static constexpr size_t Capacity = 65536;  // a power of two

    RecordPool() {
        for (size_t i = 0; i < Capacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
    }
    ~RecordPool() {
        while (auto record = Pop()) {
        }
    }
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;

    bool Push(std::unique_ptr<ReceiveData>& record) {
        size_t pos = enqueuePos_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & (Capacity - 1)];
            const size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t>(sequence - pos);
            if (diff == 0) {
                if (enqueuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.record = record.release();
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;  // full
            } else {
                pos = enqueuePos_.load(std::memory_order_relaxed);
            }
        }
    }

    std::unique_ptr<ReceiveData> Pop() {
        size_t pos = dequeuePos_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & (Capacity - 1)];
            const size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t>(sequence - (pos + 1));
            if (diff == 0) {
                if (dequeuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    std::unique_ptr<ReceiveData> record(cell.record);
                    cell.sequence.store(pos + Capacity, std::memory_order_release);
                    return record;
                }
            } else if (diff < 0) {
                return nullptr;  // empty
            } else {
                pos = dequeuePos_.load(std::memory_order_relaxed);
            }
        }
    }

    size_t Size() const {
        return enqueuePos_.load(std::memory_order_relaxed) - dequeuePos_.load(std::memory_order_relaxed);
    }

private:
    struct Cell {
        std::atomic<size_t> sequence;
        ReceiveData* record = nullptr;
    };

    std::array<Cell, Capacity> cells_;
    alignas(64) std::atomic<size_t> enqueuePos_{0};
    alignas(64) std::atomic<size_t> dequeuePos_{0};
};

RecordPool& Pool() {
    static RecordPool pool;
    return pool;
}

}  // namespace

std::unique_ptr<ReceiveData> ReceiveData::GetOne() {
    if (auto record = Pool().Pop()) return record;
    return std::make_unique<ReceiveData>();
}

void ReceiveData::Return(std::unique_ptr<ReceiveData> record) {
    if (record) Pool().Push(record);  // a record the full pool does not take is freed
}

size_t ReceiveData::PoolSize() { return Pool().Size(); }

}  // namespace keel
