#pragma once
// The payload of one received message as its handler gets it: read-only bytes that stay valid and
// unchanged for as long as any copy of the Payload lives, so a handler may keep it past its call.
// Copies share the bytes (one atomic count); the storage returns to a pool when the last copy
// goes, which keeps the receive path free of allocations. A null Payload means the payload could
// not be deciphered. Any thread may hold, copy and drop Payloads.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "shell/net/detail/PayloadBlock.h"

namespace keel {

class Payload {
public:
    Payload() = default;  // null
    Payload(const Payload& other) noexcept : block_(other.block_) {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    Payload(Payload&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    Payload& operator=(Payload other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~Payload() { Reset(); }

    // A payload holding a copy of bytes.
    static Payload Copy(std::span<const uint8_t> bytes);
    // Takes over a block's one reference (the receive path fills the block first).
    static Payload Adopt(detail::PayloadBlock* block) noexcept { return Payload(block); }

    bool has_value() const { return block_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    // The bytes; empty for a null payload.
    std::span<const uint8_t> bytes() const {
        return block_ ? std::span<const uint8_t>(block_->Bytes(), block_->size) : std::span<const uint8_t>();
    }
    const uint8_t* data() const { return bytes().data(); }
    size_t size() const { return bytes().size(); }
    bool empty() const { return bytes().empty(); }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size(); }
    uint8_t operator[](size_t i) const { return bytes()[i]; }

    // An owned copy, none for a null payload: lets a handler take std::optional<std::vector<uint8_t>>.
    operator std::optional<std::vector<uint8_t>>() const {  // NOLINT(google-explicit-constructor)
        if (!block_) return std::nullopt;
        return std::vector<uint8_t>(begin(), end());
    }

    // For the receive path: makes this handle the sole owner of storage with room for capacity
    // bytes, reusing its own block when nobody else holds it, and returns the bytes to write;
    // SetSize then says how many were written. Other holders' copies are never touched.
    uint8_t* PrepareWrite(size_t capacity) {
        if (!block_ || block_->refs.load(std::memory_order_acquire) != 1 || block_->capacity < capacity) {
            Reset();
            block_ = detail::AcquirePayloadBlock(capacity);
        }
        block_->size = 0;
        return block_->Bytes();
    }
    void SetSize(size_t size) { block_->size = static_cast<uint32_t>(size); }
    // Asks for the storage's first lines ahead of a write (the receive path, a hint only).
    void Prefetch() const {
        if (!block_) return;
        __builtin_prefetch(block_, 1);
        __builtin_prefetch(reinterpret_cast<const char*>(block_) + 64, 1);
    }
    size_t Capacity() const { return block_ ? block_->capacity : 0; }

    void Reset() noexcept {
        if (auto* block = std::exchange(block_, nullptr)) detail::ReleasePayloadBlock(block);
    }

private:
    explicit Payload(detail::PayloadBlock* block) noexcept : block_(block) {}

    detail::PayloadBlock* block_ = nullptr;
};

}  // namespace keel
