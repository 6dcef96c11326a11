#pragma once
// The game-server frame format, for the clients and for servers that speak it. A frame is a signed 32-bit little-endian
// length (the bytes that follow it: message id plus payload), a signed 32-bit little-endian message id and the payload.
// FindFrames finds every complete frame at the start of a receive buffer and hands each to a callback; CutFrames also
// moves the unconsumed tail to the front, so the next receive appends to it.
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

namespace keel::NetFrame {

inline constexpr int LengthWidth = 4;  // width of the length field
inline constexpr int IdWidth = 4;      // width of the message-id field
inline constexpr int HeaderWidth = LengthWidth + IdWidth;

constexpr int32_t ReadInt32(const uint8_t* p) {
    const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return static_cast<int32_t>(v);
}

constexpr void WriteInt32(int32_t value, uint8_t* p) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The frame of a message with no payload (the heartbeat and the close frame).
constexpr std::array<uint8_t, HeaderWidth> EmptyFrame(int32_t id) {
    std::array<uint8_t, HeaderWidth> frame{};
    WriteInt32(IdWidth, frame.data());
    WriteInt32(id, frame.data() + LengthWidth);
    return frame;
}

// Walks buffer[0, totalCount) and calls onFrame(id, payload) for each complete frame in order.
// A length below the width of the id (0, negative, or 1 to 3, which would give a negative payload
// length) is skipped one byte at a time. When onFrame returns false the frame it was given is
// not consumed and walking stops there. Returns where the unconsumed tail starts.
template <class OnFrame>
int64_t FindFrames(const uint8_t* buffer, int64_t totalCount, OnFrame&& onFrame) {
    int64_t pos = 0;
    const int64_t total = totalCount;
    while (pos < total) {
        if (total - pos < HeaderWidth) break;
        const int64_t length = ReadInt32(buffer + pos);
        if (length < IdWidth) {
            ++pos;
            continue;
        }
        if (pos + LengthWidth + length > total) break;
        const int32_t id = ReadInt32(buffer + pos + LengthWidth);
        const std::span<const uint8_t> payload(buffer + pos + HeaderWidth, static_cast<size_t>(length - IdWidth));
        if constexpr (std::is_same_v<decltype(onFrame(id, payload)), bool>) {
            if (!onFrame(id, payload)) break;
        } else {
            onFrame(id, payload);
        }
        pos += LengthWidth + length;
    }
    return pos;
}

// FindFrames over buffer[0, totalCount), then the unconsumed tail moved to the buffer's start, so
// the next receive appends to it. Returns the tail's length.
template <class OnFrame>
int CutFrames(std::span<uint8_t> buffer, int totalCount, OnFrame&& onFrame) {
    const int64_t pos = FindFrames(buffer.data(), totalCount, std::forward<OnFrame>(onFrame));
    const auto tail = static_cast<size_t>(totalCount - pos);
    if (tail > 0 && pos > 0) std::memmove(buffer.data(), buffer.data() + pos, tail);
    return static_cast<int>(tail);
}

// True when the tail left by CutFrames starts a frame that cannot fit into the buffer at all, so
// no later receive could ever complete it.
inline bool CanNeverComplete(std::span<const uint8_t> buffer, int len) {
    if (len < HeaderWidth) return false;
    const int64_t length = ReadInt32(buffer.data());
    return LengthWidth + length > static_cast<int64_t>(buffer.size());
}

}  // namespace keel::NetFrame
