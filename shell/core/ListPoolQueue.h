#pragma once
// ListPoolQueue<T>: a bounded, lock-free, multi-producer multi-consumer FIFO queue.
//
// A ring of Slots slots, each carrying a sequence number that says whose turn it is: a slot at
// position p is free for the producer holding ticket p when its sequence equals p, and holds
// a value for the consumer holding ticket p when it equals p + 1. Producers and consumers take
// tickets with a compare-and-swap on their own counter, then hand the slot over with a
// release store of the next sequence, which also publishes the value moved in or out.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace keel::UtilsExtend {

template <class T, size_t Slots>
class ListPoolQueue {
    static_assert(Slots >= 2 && (Slots & (Slots - 1)) == 0, "Slots must be a power of two");

public:
    ListPoolQueue() {
        for (size_t i = 0; i < Slots; ++i) ring_[i].sequence.store(i, std::memory_order_relaxed);
    }
    ListPoolQueue(const ListPoolQueue&) = delete;
    ListPoolQueue& operator=(const ListPoolQueue&) = delete;

    // False, leaving value untouched, when the ring is full.
    bool TryEnqueue(T& value) {
        size_t ticket = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Slot& slot = ring_[ticket & kMask];
            const size_t sequence = slot.sequence.load(std::memory_order_acquire);
            const auto lag = static_cast<intptr_t>(sequence) - static_cast<intptr_t>(ticket);
            if (lag == 0) {
                if (tail_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_relaxed)) {
                    slot.value = std::move(value);
                    slot.sequence.store(ticket + 1, std::memory_order_release);
                    return true;
                }
            } else if (lag < 0) {
                return false;
            } else {
                ticket = tail_.load(std::memory_order_relaxed);
            }
        }
    }

    // Empty when no value is ready (a producer still moving its value in counts as not ready).
    std::optional<T> TryDequeue() {
        size_t ticket = head_.load(std::memory_order_relaxed);
        for (;;) {
            Slot& slot = ring_[ticket & kMask];
            const size_t sequence = slot.sequence.load(std::memory_order_acquire);
            const auto lag = static_cast<intptr_t>(sequence) - static_cast<intptr_t>(ticket + 1);
            if (lag == 0) {
                if (head_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_relaxed)) {
                    std::optional<T> value(std::move(slot.value));
                    slot.sequence.store(ticket + kMask + 1, std::memory_order_release);
                    return value;
                }
            } else if (lag < 0) {
                return std::nullopt;
            } else {
                ticket = head_.load(std::memory_order_relaxed);
            }
        }
    }

    // Values enqueued and not yet dequeued; a snapshot that concurrent calls may change at once.
    size_t Count() const {
        const size_t head = head_.load(std::memory_order_acquire);
        const size_t tail = tail_.load(std::memory_order_acquire);
        return tail > head ? tail - head : 0;
    }

    static constexpr size_t Capacity() { return Slots; }

private:
    static constexpr size_t kMask = Slots - 1;
    // Separate cache lines keep producers and consumers from contending on each other's counter.
    static constexpr size_t kLine = 64;

    struct Slot {
        std::atomic<size_t> sequence{0};
        T value{};
    };

    std::array<Slot, Slots> ring_;
    alignas(kLine) std::atomic<size_t> head_{0};
    alignas(kLine) std::atomic<size_t> tail_{0};
};

}  // namespace keel::UtilsExtend
