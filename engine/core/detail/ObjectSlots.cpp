#include "engine/core/detail/ObjectSlots.h"

#include <array>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

namespace keel::engine::detail {
namespace {

// The first chunk is static, so the null slot exists before any object does.
constinit std::array<ObjectSlot, kSlotChunkSize> firstChunk{};

struct FreeList {
    std::mutex mutex;
    uint32_t head = 0;        // most recently released slot (0: none)
    uint32_t unused = 1;      // slots below this index have been handed out at least once
    uint32_t chunksMade = 1;  // chunks published so far
};

// Never destroyed: objects may be released during static destruction.
FreeList& Free() {
    static auto* list = new FreeList();  // NOLINT(cppcoreguidelines-owning-memory)
    return *list;
}

ObjectSlot& SlotAt(uint32_t index) {
    return objectSlotChunks[index >> kSlotChunkBits].load(std::memory_order_relaxed)[index & (kSlotChunkSize - 1)];
}

// A never-used slot, publishing a new chunk when the last one is full.
uint32_t TakeUnused(FreeList& list) {
    const uint32_t index = list.unused;
    if ((index >> kSlotChunkBits) >= list.chunksMade) {
        if (list.chunksMade == kSlotChunkCount) throw std::bad_alloc();
        auto chunk = std::make_unique<ObjectSlot[]>(kSlotChunkSize);
        objectSlotChunks[list.chunksMade].store(chunk.release(), std::memory_order_release);
        ++list.chunksMade;
    }
    ++list.unused;
    SlotAt(index).generation.store(1, std::memory_order_release);
    return index;
}

}  // namespace

constinit std::atomic<ObjectSlot*> objectSlotChunks[kSlotChunkCount] = {firstChunk.data()};

ObjectHandle AcquireSlot(Object* object) {
    FreeList& list = Free();
    const std::lock_guard lock(list.mutex);
    uint32_t index = list.head;
    if (index != 0)
        list.head = SlotAt(index).nextFree;
    else
        index = TakeUnused(list);
    ObjectSlot& slot = SlotAt(index);
    slot.object.store(object, std::memory_order_release);
    return ObjectHandle{index, slot.generation.load(std::memory_order_relaxed)};
}

void ReleaseSlot(ObjectHandle handle) {
    if (handle.IsNull()) return;
    FreeList& list = Free();
    const std::lock_guard lock(list.mutex);
    ObjectSlot& slot = SlotAt(handle.index);
    if (slot.generation.load(std::memory_order_relaxed) != handle.generation) return;
    slot.object.store(nullptr, std::memory_order_relaxed);
    const uint32_t next = handle.generation + 1;
    slot.generation.store(next, std::memory_order_release);
    // A slot at the last generation is retired rather than wrapped around to an old handle's.
    if (next == std::numeric_limits<uint32_t>::max()) return;
    slot.nextFree = list.head;
    list.head = handle.index;
}

}  // namespace keel::engine::detail
