#pragma once
// BufferPoolNodeList: a minimal growable array list. BetterList keeps its pool index in one, so
// it must not depend on BetterList's own pool.
#include <memory>
#include <stdexcept>
#include <utility>

namespace keel {

template <class T>
class BufferPoolNodeList {
public:
    // Backing array, null until the first Add or Insert; its length is Capacity().
    std::unique_ptr<T[]> buffer;
    // Number of elements in use, at the front of buffer.
    int size = 0;

    constexpr BufferPoolNodeList() = default;

    void Add(T item) {
        if (!buffer || size == length_) EnsureCapacity();
        buffer[size++] = std::move(item);
    }

    // Any index outside 0 .. size-1 appends.
    void Insert(int index, T item) {
        if (!buffer || size == length_) EnsureCapacity();
        if (index < 0 || index >= size) {
            Add(std::move(item));
            return;
        }
        for (int i = size; i > index; --i) buffer[i] = std::move(buffer[i - 1]);
        buffer[index] = std::move(item);
        ++size;
    }

    int Count() const { return size; }
    int Capacity() const { return length_; }

    // Twice the current length, or 4 for the first array; the elements in use move over.
    void EnsureCapacity() {
        const int newLength = buffer ? length_ * 2 : 4;
        auto grown = std::make_unique<T[]>(static_cast<size_t>(newLength));
        for (int i = 0; i < size; ++i) grown[i] = std::move(buffer[i]);
        buffer = std::move(grown);
        length_ = newLength;
    }

    // Bounds-checked against the array, like the array itself.
    T& operator[](int i) { return buffer[CheckIndex(i)]; }
    const T& operator[](int i) const { return buffer[CheckIndex(i)]; }

private:
    int CheckIndex(int i) const {
        if (i < 0 || i >= length_) throw std::out_of_range("BufferPoolNodeList index out of range");
        return i;
    }

    int length_ = 0;
};

}  // namespace keel
