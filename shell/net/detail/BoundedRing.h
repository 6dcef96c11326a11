#pragma once
// A bounded lock-free multi-producer multi-consumer FIFO of pointers (Vyukov's ring with a
// sequence number per cell). Push refuses when the ring is full, so a pool built on it keeps at
// most its capacity and the caller frees the rest.
#include <atomic>
#include <cstddef>
#include <memory>

namespace keel::detail {

template <class T>
class BoundedRing {
public:
    // capacity is rounded up to a power of two.
    explicit BoundedRing(size_t capacity) : mask_(RoundUp(capacity) - 1), cells_(new Cell[mask_ + 1]) {
        for (size_t i = 0; i <= mask_; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
    }
    BoundedRing(const BoundedRing&) = delete;
    BoundedRing& operator=(const BoundedRing&) = delete;

    bool Push(T* item) {
        size_t pos = enqueuePos_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & mask_];
            const size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t>(sequence - pos);
            if (diff == 0) {
                if (enqueuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.item = item;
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

    T* Pop() {
        size_t pos = dequeuePos_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & mask_];
            const size_t sequence = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t>(sequence - (pos + 1));
            if (diff == 0) {
                if (dequeuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    T* item = cell.item;
                    cell.sequence.store(pos + mask_ + 1, std::memory_order_release);
                    return item;
                }
            } else if (diff < 0) {
                return nullptr;  // empty
            } else {
                pos = dequeuePos_.load(std::memory_order_relaxed);
            }
        }
    }

    // Items in the ring (approximate while other threads use it).
    size_t Size() const {
        return enqueuePos_.load(std::memory_order_relaxed) - dequeuePos_.load(std::memory_order_relaxed);
    }

private:
    struct Cell {
        std::atomic<size_t> sequence;
        T* item = nullptr;
    };

    static size_t RoundUp(size_t n) {
        size_t p = 1;
        while (p < n) p <<= 1;
        return p;
    }

    const size_t mask_;
    std::unique_ptr<Cell[]> cells_;
    alignas(64) std::atomic<size_t> enqueuePos_{0};
    alignas(64) std::atomic<size_t> dequeuePos_{0};
};

}  // namespace keel::detail
