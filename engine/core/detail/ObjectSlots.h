#pragma once
// The process's table of live engine objects: every Object holds one slot, named by an index and
// the slot's generation. Releasing a slot bumps its generation, so every handle to it from then
// on resolves to null; a slot whose generation would wrap around is never handed out again.
//
// The table lives for the whole process and is never freed, so a handle kept in a static, or one
// that outlives every Player, still resolves (to null). Slots come in fixed chunks that never
// move: resolving reads two words and takes no lock. Acquire and Release lock; a handle may be
// resolved on any thread as long as its object is not being destroyed meanwhile.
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
    Object* object = nullptr;
    uint32_t generation = 0;
    uint32_t nextFree = 0;  // the next free slot's index while this one is free (0: none)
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
    return slot.generation == handle.generation ? slot.object : nullptr;
}

}  // namespace detail
}  // namespace keel::engine
