#pragma once
// The storage behind a Payload: a small header with the reference count, the bytes right after
// it. Blocks come from a process-wide pool of size classes (64 bytes to 64 KiB); larger ones are
// allocated to size and freed when their last reference goes.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace keel::detail {

struct PayloadBlock {
    std::atomic<uint32_t> refs{1};
    uint32_t size = 0;
    uint32_t capacity = 0;
    int32_t sizeClass = -1;  // -1: allocated to size, never pooled

    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};

// What the pool keeps at most once a backlog has drained: 1 MiB of each of its 11 size classes.
inline constexpr size_t PayloadPoolKeepsAtMost = size_t{11} << 20;

// A block with room for at least `capacity` bytes, size 0 and one reference (any thread).
PayloadBlock* AcquirePayloadBlock(size_t capacity);
// Drops one reference; the last one returns the block to its pool, or frees it when the pool
// already holds its share of that size class (any thread).
void ReleasePayloadBlock(PayloadBlock* block) noexcept;
// Bytes of block storage resting in the pool (approximate while other threads use it).
size_t PooledPayloadBytes();

}  // namespace keel::detail
