/*
 * Implements a growable array whose backing buffers are recycled through a pool shared by all
 * lists of the same element type. When a list needs another length, ResizeBuffer looks up a pool
 * node, takes a waiting buffer or allocates one, moves the elements across and hands the old
 * buffer back. The pool's nodes are kept sorted by buffer length, which the binary search depends
 * on. Each lookup may also clean one idle node per frame. Nothing here locks the pool, so lists of
 * one element type must not be used from several threads at once.
 */
#pragma once
// Implementation of BetterList<T>; include BetterList.h, not this file.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace keel {

// A forward walk that re-reads size before every step, so elements added meanwhile are seen.
template <class T>
class BetterList<T>::Enumerator {
public:
    // Whether to walk is decided here: a list without a buffer at this point yields nothing, even
    // if elements are added later.
    explicit Enumerator(BetterList& list) : list_(&list), walk_(static_cast<bool>(list.buffer)) {}

    bool MoveNext() {
        if (!walk_ || index_ + 1 >= list_->size) return false;
        ++index_;
        return true;
    }
    // Before the first MoveNext the index is -1, so this throws out_of_range.
    T& Current() const { return (*list_)[index_]; }
    [[noreturn]] void Reset() { throw std::logic_error("BetterList enumerator does not support Reset"); }

private:
    BetterList* list_;
    bool walk_;
    int index_ = -1;
};

// Holds an index rather than a pointer, so it stays usable when the list changes its buffer during
// the walk; references already taken from it do not.
template <class T>
template <class List, class Ref>
class BetterList<T>::BasicIterator {
public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;

    BasicIterator() = default;
    BasicIterator(List* list, int index) : list_(list), index_(index) {}

    Ref operator*() const { return list_->buffer.data[index_]; }
    BasicIterator& operator++() {
        ++index_;
        return *this;
    }
    BasicIterator operator++(int) {
        BasicIterator before = *this;
        ++index_;
        return before;
    }
    // Tests with >= against the live size, so the walk also ends if the list shrinks below the
    // index.
    bool operator==(std::default_sentinel_t) const { return index_ >= list_->size; }

private:
    List* list_ = nullptr;
    int index_ = 0;
};

template <class T>
BetterList<T>& BetterList<T>::operator=(BetterList&& o) noexcept {
    buffer = std::move(o.buffer);
    size = std::exchange(o.size, 0);
    return *this;
}

// The bound is the buffer's length, not size: with 3 elements in a 32-slot buffer, index 10 is
// accepted and 32 throws.
template <class T>
T& BetterList<T>::operator[](int i) {
    if (i < 0 || i >= buffer.length) throw std::out_of_range("BetterList index out of range");
    return buffer.data[i];
}

template <class T>
const T& BetterList<T>::operator[](int i) const {
    if (i < 0 || i >= buffer.length) throw std::out_of_range("BetterList index out of range");
    return buffer.data[i];
}

// Grows by the doubling rule, so the result may exceed the request: from 32 slots, Reserve(40)
// allocates 64 if no pooled buffer fits.
template <class T>
void BetterList<T>::Reserve(int capacity) {
    if (!buffer || buffer.length < capacity) ResizeBuffer(true, capacity);
}

template <class T>
void BetterList<T>::Release() {
    size = 0;
    RecycleBuffer(std::move(buffer));
}

template <class T>
void BetterList<T>::Add(T item) {
    if (!buffer || size == buffer.length) ResizeBuffer(true, 1);
    buffer.data[size++] = std::move(item);
}

// An index outside 0 .. size - 1, negative ones included, appends instead of throwing.
template <class T>
void BetterList<T>::Insert(int index, T item) {
    if (!buffer || size == buffer.length) ResizeBuffer(true, 1);
    if (index >= 0 && index < size) {
        std::move_backward(At(index), At(size), At(size + 1));
        buffer.data[index] = std::move(item);
        ++size;
        return;
    }
    buffer.data[size++] = std::move(item);
}

template <class T>
void BetterList<T>::InsertRange(int index, int collectionStartIndex, std::span<const T> collection, int rangeCount) {
    if (collection.data() == nullptr) return;
    // As unsigned, a negative index becomes huge, so one comparison rejects both ends. An index
    // equal to size is allowed and appends.
    if (static_cast<unsigned>(index) > static_cast<unsigned>(size)) {
        throw std::out_of_range("BetterList.InsertRange: index is outside 0 .. size");
    }
    // The count is clipped to the whole collection, not to what follows the start. With 5
    // elements, start 3 and rangeCount 10, count is 5 and the start check throws.
    const auto available = static_cast<int64_t>(collection.size());
    const int count = static_cast<int>(std::min<int64_t>(available, rangeCount));
    if (count <= 0) return;
    if (collectionStartIndex < 0 || collectionStartIndex > available - count) {
        throw std::out_of_range("BetterList.InsertRange: source range runs past the collection");
    }
    auto source = collection.subspan(static_cast<size_t>(collectionStartIndex), static_cast<size_t>(count));
    // Inserting a range of this list into itself: take a copy before anything moves.
    std::vector<T> copy;
    if (Overlaps(source)) {
        copy.assign(source.begin(), source.end());
        source = copy;
    }
    if (!buffer || buffer.length < size + count) ResizeBuffer(true, size + count);
    if (index < size) std::move_backward(At(index), At(size), At(size + count));
    std::copy(source.begin(), source.end(), At(index));
    size += count;
}

template <class T>
bool BetterList<T>::Contains(const T& item) const {
    if (!buffer) return false;
    return std::find(At(0), At(size), item) != At(size);
}

// Throws when there is no buffer, unlike Contains; Remove tests the buffer first for this reason.
template <class T>
int BetterList<T>::IndexOf(const T& item) const {
    if (!buffer) throw std::invalid_argument("BetterList.IndexOf: buffer is null");
    for (int i = 0; i < size; ++i) {
        if (buffer.data[i] == item) return i;
    }
    return -1;
}

template <class T>
bool BetterList<T>::Remove(const T& item) {
    if (!buffer) return false;
    const int index = IndexOf(item);
    if (index < 0) return false;
    RemoveAt(index);
    return true;
}

template <class T>
void BetterList<T>::RemoveAt(int index) {
    if (!buffer || index < 0 || index >= size) return;
    // Size drops first, so At(size + 1) is the old end. Removing index 1 of 5 moves slots 2 to 4
    // down by one, then resets slot 4 so it keeps nothing alive.
    --size;
    std::move(At(index + 1), At(size + 1), At(index));
    buffer.data[size] = T{};
}

template <class T>
T BetterList<T>::Pop() {
    if (!buffer || size == 0) return T{};
    --size;
    T taken = std::move(buffer.data[size]);
    buffer.data[size] = T{};
    return taken;
}

// Returns a view of the list's own buffer, not a copy; it must not be used after the list changes
// its buffer. The trim leaves no spare slots, so the next Add resizes.
template <class T>
std::span<T> BetterList<T>::ToArray() {
    Trim();
    if (!buffer) return {};
    return {buffer.data.get(), static_cast<size_t>(size)};
}

// Exchange sort that restarts each pass just before the first out-of-order pair of the last
// pass. Equal elements are never swapped, so the sort is stable.
template <class T>
template <class Compare>
void BetterList<T>::Sort(Compare comparer) {
    // The comparer is three-way: a positive result means the first argument belongs after the
    // second.
    int start = 0;
    const int last = size - 1;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = start; i < last; ++i) {
            if (std::invoke(comparer, std::as_const(buffer.data[i]), std::as_const(buffer.data[i + 1])) > 0) {
                std::swap(buffer.data[i], buffer.data[i + 1]);
                changed = true;
            } else if (!changed) {
                // Stepping back matters because a swap can carry a small element left past earlier
                // ones. For 1 2 4 5 3, the first pass swaps at i = 3 with start at 1, so the
                // second begins with the pair 2, 4.
                start = i == 0 ? 0 : i - 1;
            }
        }
    }
}

template <class T>
void BetterList<T>::Trim() {
    if (size <= 0) {
        RecycleBuffer(std::move(buffer));
    } else if (size < buffer.length) {
        ResizeBuffer(false, size);
    }
}

// Yields the shortest pooled length to accept and the length to allocate otherwise. A full 32-slot
// buffer gives 33 and 64. If doubling falls short, twice the request is rounded down to a multiple
// of 64: 100 gives 192. The 64-bit arithmetic lets the limit be checked before anything overflows.
template <class T>
typename BetterList<T>::Lengths BetterList<T>::GrowthLengths(bool bExpand, int min) const {
    if (!bExpand) return {min, min};
    constexpr int64_t kBase = 32;
    int64_t minimum = std::max<int64_t>(min, kBase);
    int64_t desired = kBase;
    if (buffer) {
        minimum = std::max<int64_t>(minimum, int64_t{buffer.length} + 1);
        desired = std::max<int64_t>(int64_t{buffer.length} * 2, kBase);
    }
    if (desired < min) desired = 2 * std::max<int64_t>(min, kBase) / 64 * 64;
    if (minimum > INT_MAX || desired > INT_MAX) throw std::length_error("BetterList cannot grow that large");
    return {static_cast<int>(minimum), static_cast<int>(desired)};
}

template <class T>
void BetterList<T>::ResizeBuffer(bool bExpand, int min) {
    if (!bExpand && (min < size || min < 0)) {
        throw std::out_of_range("BetterList.ResizeBuffer: a strict length must hold the elements in use");
    }
    const Lengths lengths = GrowthLengths(bExpand, min);
    BufferPoolNode& node = GetCachedBufferPoolNode(lengths.minimum, lengths.desired, !bExpand);
    Array grown;
    // A pooled buffer may be longer than desired and may hold leftovers from its last user, so
    // only slots below size count. Its emptied list cell goes to the spare list for
    // AppendBufferNode to reuse.
    if (!node.bufferPool.empty()) {
        grown = std::move(node.bufferPool.front());
        std::list<Array>& spare = SharedPool()._invalidNode;
        spare.splice(spare.end(), node.bufferPool, node.bufferPool.begin());
    } else {
        grown = Array(lengths.desired);
    }
    if (buffer) std::move(At(0), At(size), grown.data.get());
    // Must come after the move, and after the last use of node, since recycling may insert into
    // the map.
    RecycleBuffer(std::move(buffer));
    buffer = std::move(grown);
}

template <class T>
void BetterList<T>::RecycleBuffer(Array dirtyBuffer) {
    if (!dirtyBuffer) return;
    const int length = dirtyBuffer.length;
    // The strict lookup by the buffer's own length keeps every node's buffers at exactly that
    // node's length.
    AppendBufferNode(GetCachedBufferPoolNode(length, length, true).bufferPool, std::move(dirtyBuffer));
}

template <class T>
void BetterList<T>::AppendBufferNode(std::list<Array>& bufferPool, Array recyclingBuffer) {
    std::list<Array>& spare = SharedPool()._invalidNode;
    if (spare.empty()) {
        bufferPool.push_back(std::move(recyclingBuffer));
        return;
    }
    // Splicing relinks a spare cell without allocating; its content is then overwritten.
    bufferPool.splice(bufferPool.end(), spare, std::prev(spare.end()));
    bufferPool.back() = std::move(recyclingBuffer);
}

// Finds the first node not shorter than length, which is also where a new one belongs. Among 32,
// 64 and 128, searching for 48 gives index 1, not found.
template <class T>
typename BetterList<T>::SearchResult BetterList<T>::SearchPool(int length) {
    Pool& pool = SharedPool();
    const BufferPoolNodeList<BufferPoolNode>& map = pool._bufferMap;
    pool.cachedSerchNode.bufferLength = length;
    int low = 0;
    int high = map.size;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (pool.poolCompare.Compare(map.buffer[mid], pool.cachedSerchNode) < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return {low, low < map.size && map.buffer[low].bufferLength == length};
}

// A strict request accepts only its exact length, even if that node is empty. Otherwise the
// nearest longer node with a waiting buffer wins, and failing that the desired length's node is
// found or created. The reference holds only until the next insertion into the map.
template <class T>
typename BetterList<T>::BufferPoolNode& BetterList<T>::GetCachedBufferPoolNode(int minLength, int desiredLength,
                                                                               bool bStrictLength) {
    CleanOldBuffer();
    BufferPoolNodeList<BufferPoolNode>& map = SharedPool()._bufferMap;
    const int frame = BetterListFrame();
    if (map.size > 0) {
        SearchResult at = SearchPool(minLength);
        if (!bStrictLength) {
            while (at.index < map.size && map.buffer[at.index].bufferPool.empty()) ++at.index;
            if (at.index < map.size) {
                map.buffer[at.index].lastUsedFrame = frame;
                return map.buffer[at.index];
            }
        } else if (at.found) {
            map.buffer[at.index].lastUsedFrame = frame;
            return map.buffer[at.index];
        }
    }
    const SearchResult at = SearchPool(desiredLength);
    if (!at.found) map.Insert(at.index, CreateNewNode(desiredLength));
    map.buffer[at.index].lastUsedFrame = frame;
    return map.buffer[at.index];
}

template <class T>
typename BetterList<T>::BufferPoolNode BetterList<T>::CreateNewNode(int bufferLen) {
    BufferPoolNode node;
    node.bufferLength = bufferLen;
    node.lastUsedFrame = BetterListFrame();
    return node;
}

// Examines one pool node per frame, round-robin. Pools of power-of-two lengths (what ordinary
// growth produces) are kept for good; other lengths are emptied once idle long enough.
template <class T>
void BetterList<T>::CleanOldBuffer() {
    Pool& pool = SharedPool();
    const int frame = BetterListFrame();
    if (pool._bufferMap.size == 0 || pool.lastCleanFrame == frame) return;
    pool.lastCleanFrame = frame;
    if (pool.collectIndex >= pool._bufferMap.size) pool.collectIndex = 0;
    BufferPoolNode& node = pool._bufferMap.buffer[pool.collectIndex++];
    if (IsPowerOfTwo(node.bufferLength)) return;
    // Only the buffers are dropped; the node stays in the map, so indexes remain valid.
    if (int64_t{frame} - node.lastUsedFrame >= pool.collectCondition) {
        node.lastUsedFrame = frame;
        node.bufferPool.clear();
    }
}

template <class T>
typename BetterList<T>::Pool& BetterList<T>::SharedPool() {
    static Pool pool;
    return pool;
}

template <class T>
bool BetterList<T>::Overlaps(std::span<const T> range) const {
    // Testing the start is enough, since a span from another allocation cannot run into this
    // buffer. std::less gives a defined order even for unrelated pointers.
    if (!buffer || range.empty()) return false;
    const std::less<const T*> before;
    const T* first = buffer.data.get();
    const T* last = first + buffer.length;
    return !before(range.data(), first) && before(range.data(), last);
}

}  // namespace keel
