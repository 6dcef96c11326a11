#pragma once
// UtilsExtend::ListPool<T>: a bounded pool of cleared lists, callable from any thread.
//
// Lists are std::vector<T> handed over by value; Release clears a list but keeps its storage,
// so a list taken from the pool again grows without allocating. (A "null" list cannot be
// passed, so there is no null-list error.)
//
// Release keeps a list while the pool holds Capacity or fewer, so the pool settles at
// Capacity + 1 lists (101 with the default); a negative Capacity keeps none. The count check
// and the enqueue are separate steps: concurrent releases may briefly push the pool past that.
// Get hands lists out oldest first (per releasing thread under concurrent use).
//
// The first kSlots lists wait in a lock-free ring; lists beyond it (only with a Capacity of
// kSlots or more) wait in an overflow list behind a mutex, and while that list holds any, new
// lists join it, so the order stays first in, first out.
#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "shell/core/ListPoolQueue.h"

namespace keel::UtilsExtend {

template <class T>
class ListPool {
public:
    static constexpr size_t kSlots = 1024;
    // The logic module's interface: SetCapacity (or a store to it) from any thread, hence atomic.
    static inline std::atomic<int> Capacity{100};

    ListPool() = delete;

    static void SetCapacity(int capa) { Capacity.store(capa, std::memory_order_relaxed); }

    // The oldest pooled list, or a new empty one.
    static std::vector<T> Get() {
        Pool& p = pool();
        if (std::optional<std::vector<T>> pooled = p.ring.TryDequeue()) return std::move(*pooled);
        if (!p.overflowing.load(std::memory_order_acquire)) return {};
        std::lock_guard lock(p.mutex);
        // The ring's lists went in before the overflow's: look there once more under the lock.
        if (std::optional<std::vector<T>> pooled = p.ring.TryDequeue()) return std::move(*pooled);
        if (p.overflow.empty()) return {};
        std::vector<T> list = std::move(p.overflow.front());
        p.overflow.pop_front();
        p.overflowCount.store(p.overflow.size(), std::memory_order_release);
        if (p.overflow.empty()) p.overflowing.store(false, std::memory_order_release);
        return list;
    }

    static void Release(std::vector<T> l) {
        l.clear();
        const int capacity = Capacity.load(std::memory_order_relaxed);
        if (capacity < 0 || Count() > static_cast<size_t>(capacity)) return;
        Pool& p = pool();
        if (!p.overflowing.load(std::memory_order_acquire) && p.ring.TryEnqueue(l)) return;
        std::lock_guard lock(p.mutex);
        p.overflow.push_back(std::move(l));
        p.overflowCount.store(p.overflow.size(), std::memory_order_release);
        p.overflowing.store(true, std::memory_order_release);
    }

    // Lists held now; a snapshot under concurrent use.
    static size_t Count() {
        const Pool& p = pool();
        return p.ring.Count() + p.overflowCount.load(std::memory_order_acquire);
    }

private:
    struct Pool {
        ListPoolQueue<std::vector<T>, kSlots> ring;
        std::atomic<bool> overflowing{false};
        std::atomic<size_t> overflowCount{0};
        std::mutex mutex;
        std::deque<std::vector<T>> overflow;  // guarded by mutex
    };

    // One per element type; a template's state cannot leave the header, so it stays private
    // here, made on first use.
    static Pool& pool() {
        static Pool instance;
        return instance;
    }
};

}  // namespace keel::UtilsExtend
