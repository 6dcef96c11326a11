#include "shell/net/detail/PayloadBlock.h"

#include <array>
#include <new>

#include "shell/net/detail/BoundedRing.h"

namespace keel::detail {
namespace {

constexpr size_t SmallestClass = 64;
constexpr int ClassCount = 11;  // 64 bytes .. 64 KiB
// What the pool keeps of each size class once traffic calms down; a release beyond it frees.
constexpr size_t KeptBytesPerClass = size_t{1} << 20;

constexpr size_t ClassBytes(int sizeClass) { return SmallestClass << sizeClass; }

int ClassFor(size_t capacity) {
    for (int c = 0; c < ClassCount; ++c)
        if (capacity <= ClassBytes(c)) return c;
    return -1;
}

class Pools {
public:
    Pools() {
        for (int c = 0; c < ClassCount; ++c) {
            const size_t blocks = std::max<size_t>(8, KeptBytesPerClass / ClassBytes(c));
            rings_[static_cast<size_t>(c)] = std::make_unique<BoundedRing<PayloadBlock>>(blocks);
        }
    }

    BoundedRing<PayloadBlock>& Ring(int sizeClass) { return *rings_[static_cast<size_t>(sizeClass)]; }

    size_t PooledBytes() const {
        size_t total = 0;
        for (int c = 0; c < ClassCount; ++c) total += rings_[static_cast<size_t>(c)]->Size() * ClassBytes(c);
        return total;
    }

private:
    std::array<std::unique_ptr<BoundedRing<PayloadBlock>>, ClassCount> rings_;
};

// Never destroyed: a payload kept by a static object may be released during exit.
Pools& ThePools() {
    alignas(Pools) static unsigned char storage[sizeof(Pools)];
    static Pools* pools = new (storage) Pools;
    return *pools;
}

PayloadBlock* Allocate(size_t capacity, int sizeClass) {
    void* memory = ::operator new(sizeof(PayloadBlock) + capacity);
    auto* block = new (memory) PayloadBlock;
    block->capacity = static_cast<uint32_t>(capacity);
    block->sizeClass = sizeClass;
    return block;
}

void Free(PayloadBlock* block) noexcept {
    block->~PayloadBlock();
    ::operator delete(static_cast<void*>(block));
}

}  // namespace

PayloadBlock* AcquirePayloadBlock(size_t capacity) {
    const int sizeClass = ClassFor(capacity);
    if (sizeClass < 0) return Allocate(capacity, -1);
    if (PayloadBlock* block = ThePools().Ring(sizeClass).Pop()) {
        block->refs.store(1, std::memory_order_relaxed);
        block->size = 0;
        return block;
    }
    return Allocate(ClassBytes(sizeClass), sizeClass);
}

void ReleasePayloadBlock(PayloadBlock* block) noexcept {
    // A sole owner needs no atomic decrement: nobody else can copy a handle it alone holds.
    if (block->refs.load(std::memory_order_acquire) != 1 && block->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (block->sizeClass >= 0 && ThePools().Ring(block->sizeClass).Push(block)) return;
    Free(block);
}

size_t PooledPayloadBytes() { return ThePools().PooledBytes(); }

}  // namespace keel::detail
