#pragma once
// BetterList<T>: a growable array list whose backing arrays come from, and go back to, a buffer
// pool shared by every list of the same element type. Grown-out arrays are kept by length and
// handed out again, so steady-state use allocates nothing.
//
// Mapping of the platform's reference semantics onto C++:
//   - "null" array: an Array whose data is null (length 0). buffer starts null, becomes null
//     again after Release or a Trim of an empty list.
//   - "default value" / "null" element: T{} (value-initialised). Pop on an empty list returns it;
//     RemoveAt and Pop write it into the vacated slot.
//   - "null" collection given to AddRange / InsertRange: a span whose data() is null.
//   - The array returned by ToArray: a span over the list's own buffer, valid until the list
//     next regrows, trims or releases.
//   - Errors: argument out of range and index errors throw std::out_of_range, a null argument
//     std::invalid_argument, an unsupported operation std::logic_error.
//   - Elements move (not copy) into a grown array. A destroyed list frees its array; only
//     Release, Trim and growth give arrays back to the pool.
//
// T must be default-constructible and movable. Main thread only: the pool takes no locks and
// ages its arrays by the engine's frame number (BetterListFrame()).
#include <cstddef>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <span>
#include <utility>

#include "shell/core/BetterListFrame.h"
#include "shell/core/BufferPoolNodeList.h"

namespace keel {

template <class T>
class BetterList {
public:
    // A fixed-length array as the pool keeps it. Moving out leaves a null array.
    struct Array {
        std::unique_ptr<T[]> data;
        int length = 0;

        Array() = default;
        explicit Array(int n) : data(std::make_unique<T[]>(static_cast<size_t>(n))), length(n) {}
        Array(Array&& o) noexcept : data(std::move(o.data)), length(std::exchange(o.length, 0)) {}
        Array& operator=(Array&& o) noexcept {
            data = std::move(o.data);
            length = std::exchange(o.length, 0);
            return *this;
        }
        explicit operator bool() const { return data != nullptr; }
    };

    // One pool entry: the spare arrays of one length, oldest first.
    struct BufferPoolNode {
        int bufferLength = 0;
        int lastUsedFrame = 0;
        std::list<Array> bufferPool;
    };

    struct PoolNodeCompare {
        int Compare(const BufferPoolNode& x, const BufferPoolNode& y) const { return x.bufferLength - y.bufferLength; }
    };

    // The pool state, one per element type.
    struct Pool {
        int collectIndex = 0;
        int lastCleanFrame = 0;
        int collectCondition = 12000;
        BufferPoolNode cachedSerchNode;
        PoolNodeCompare poolCompare;
        // Spare list nodes whose array was taken out; reused when an array goes back.
        std::list<Array> _invalidNode;
        // One node per array length, ascending; nodes are never removed.
        BufferPoolNodeList<BufferPoolNode> _bufferMap;
    };

    // A result greater than 0 means left belongs after right.
    using CompareFunc = std::function<int(const T& left, const T& right)>;

    class Enumerator;
    template <class List, class Ref>
    class BasicIterator;
    using Iterator = BasicIterator<BetterList, T&>;
    using ConstIterator = BasicIterator<const BetterList, const T&>;

    Array buffer;
    int size = 0;

    BetterList() = default;
    BetterList(BetterList&& o) noexcept : buffer(std::move(o.buffer)), size(std::exchange(o.size, 0)) {}
    BetterList& operator=(BetterList&& o) noexcept;
    BetterList(const BetterList&) = delete;
    BetterList& operator=(const BetterList&) = delete;
    ~BetterList() = default;

    // Checks the array's bound only, not size: a slot between size and the capacity is stale.
    T& operator[](int i);
    const T& operator[](int i) const;

    // Walks buffer[0] .. buffer[size-1], reading size before every step.
    Enumerator GetEnumerator() { return Enumerator(*this); }
    Iterator begin() { return Iterator(this, 0); }
    ConstIterator begin() const { return ConstIterator(this, 0); }
    std::default_sentinel_t end() const { return {}; }

    void Reserve(int capacity);
    void Clear() { size = 0; }
    void Release();
    void Add(T item);
    void AddRange(std::span<const T> collection, int rangeCount) { InsertRange(size, 0, collection, rangeCount); }
    void Insert(int index, T item);
    void InsertRange(int index, std::span<const T> collection, int rangeCount) {
        InsertRange(index, 0, collection, rangeCount);
    }
    void InsertRange(int index, int collectionStartIndex, std::span<const T> collection, int rangeCount);
    bool Contains(const T& item) const;
    int IndexOf(const T& item) const;
    bool Remove(const T& item);
    void RemoveAt(int index);
    T Pop();
    std::span<T> ToArray();
    template <class Compare>
    void Sort(Compare comparer);
    void Trim();
    void ResizeBuffer(bool bExpand, int min);

    static void RecycleBuffer(Array dirtyBuffer);
    // The returned node stays valid until the next pool lookup.
    static BufferPoolNode& GetCachedBufferPoolNode(int minLength, int desiredLength, bool bStrictLength);
    static void AppendBufferNode(std::list<Array>& bufferPool, Array recyclingBuffer);
    static BufferPoolNode CreateNewNode(int bufferLen);
    static bool IsPowerOfTwo(int n) { return (static_cast<unsigned>(n) & (static_cast<unsigned>(n) - 1U)) == 0; }
    static void CleanOldBuffer();
    static Pool& SharedPool();

private:
    struct Lengths {
        int minimum;
        int desired;
    };
    struct SearchResult {
        int index;
        bool found;
    };
    Lengths GrowthLengths(bool bExpand, int min) const;
    static SearchResult SearchPool(int length);
    bool Overlaps(std::span<const T> range) const;
    T* At(int i) const { return buffer.data.get() + i; }
};

}  // namespace keel

#include "shell/core/BetterList-inl.h"
