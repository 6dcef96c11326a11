#pragma once
// The process's table of live engine objects: every Object holds one slot, named by an index and
// the slot's generation. Releasing a slot bumps its generation, so every handle to it from then
// on resolves to null; a slot whose generation would wrap around is never handed out again.
//
// The table lives for the whole process and is never freed, so a handle kept in a static, or one
// that outlives every Player, still resolves (to null). Slots come in fixed chunks that never
// move. Acquire and Release lock; resolving takes no lock and may run on any thread at any time:
// a slot's object and generation are atomics, published with release stores and read with
// acquire loads, and the generation is read again after the object, so a resolve that races a
// release and a reuse of the slot gives null, never the slot's next object. What the caller may
// do with the pointer it gets is the object's owner's rule (Ref.h).
#include <atomic>
#include <cstdint>

namespace keel::engine {

class Object;

namespace detail {

// Index 0 is the null slot: it never holds an object, so the null handle resolves to null.
struct ObjectHandle {
    uint32_t index = 0;
    uint32_t generation = 0;

    bool IsNull() const { return index == 0; }
    bool operator==(const ObjectHandle&) const = default;
};

struct ObjectSlot {
    std::atomic<Object*> object{nullptr};
    std::atomic<uint32_t> generation{0};  // changed only under the table's lock
    uint32_t nextFree = 0;                // the next free slot's index while this one is free (0: none); under the lock
};

inline constexpr uint32_t kSlotChunkBits = 12;
inline constexpr uint32_t kSlotChunkSize = 1U << kSlotChunkBits;
inline constexpr uint32_t kSlotChunkCount = 4096;  // room for 16.7 million live objects

// Chunk k holds the slots k * kSlotChunkSize ... ; published once, never freed.
extern std::atomic<ObjectSlot*> objectSlotChunks[kSlotChunkCount];

// A fresh slot holding object; throws std::bad_alloc when the table is full.
ObjectHandle AcquireSlot(Object* object);
// Ends the slot's current generation; releasing a handle that is no longer current does nothing.
void ReleaseSlot(ObjectHandle handle);

// The object the handle names, or null once its slot has been released.
inline Object* ResolveSlot(ObjectHandle handle) {
    const ObjectSlot* chunk = objectSlotChunks[handle.index >> kSlotChunkBits].load(std::memory_order_acquire);
    const ObjectSlot& slot = chunk[handle.index & (kSlotChunkSize - 1)];
    if (slot.generation.load(std::memory_order_acquire) != handle.generation) return nullptr;
    Object* object = slot.object.load(std::memory_order_acquire);
    // The slot may have been released and handed out again between the two loads; a later
    // object's store comes after the release's generation bump, so this load sees the bump.
    return slot.generation.load(std::memory_order_relaxed) == handle.generation ? object : nullptr;
}

}  // namespace detail
}  // namespace keel::engine
