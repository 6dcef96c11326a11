#pragma once
// UtilsExtend::ListPool<T>: a bounded pool of cleared lists, callable from any thread.
//
// Lists are std::vector<T> handed over by value; Release clears a list but keeps its storage,
// so a list taken from the pool again grows without allocating. (A "null" list cannot be
// passed, so there is no null-list error.)
//
// Release keeps a list while the pool holds Capacity or fewer, so the pool settles at
// Capacity + 1 lists (101 with the default). The count check and the enqueue are separate
// steps: concurrent releases may briefly push the pool past that. The queue underneath is a
// fixed ring of kSlots lists; a release that finds it full drops the list, so capacities of
// kSlots - 1 and above behave as kSlots - 1.
#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

#include "shell/core/ListPoolQueue.h"

namespace keel::UtilsExtend {

template <class T>
class ListPool {
public:
    static constexpr size_t kSlots = 1024;
    static inline std::atomic<int> Capacity{100};

    ListPool() = delete;

    static void SetCapacity(int capa) { Capacity.store(capa, std::memory_order_relaxed); }

    // The oldest pooled list, or a new empty one.
    static std::vector<T> Get() {
        std::optional<std::vector<T>> pooled = pool().TryDequeue();
        return pooled ? std::move(*pooled) : std::vector<T>();
    }

    static void Release(std::vector<T> l) {
        l.clear();
        const int capacity = Capacity.load(std::memory_order_relaxed);
        if (capacity < 0 || pool().Count() > static_cast<size_t>(capacity)) return;
        pool().TryEnqueue(l);
    }

    // Lists held now; a snapshot under concurrent use.
    static size_t Count() { return pool().Count(); }

private:
    static ListPoolQueue<std::vector<T>, kSlots>& pool() {
        static ListPoolQueue<std::vector<T>, kSlots> queue;
        return queue;
    }
};

}  // namespace keel::UtilsExtend
