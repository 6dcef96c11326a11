/*
 * Lets tests write and read datagrams at the byte level without an engine: headers and text are
 * encoded into segments that can be joined, and received bytes are decoded back into headers. The
 * functions share no state.
 */
#pragma once
// Hand-made KCP segments and datagram inspection for the engine tests.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/kcp/KcpWire.h"

namespace keel::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Segment(const engine::kcp::Header& header, std::string_view payload = {}) {
    Bytes out;
    engine::kcp::Header h = header;
    // Set from the payload, so whatever length the caller left in the header is ignored.
    h.len = static_cast<uint32_t>(payload.size());
    engine::kcp::Encode(h, out);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The headers of every whole segment in a datagram (a shorter tail is ignored).
inline std::vector<engine::kcp::Header> Headers(const Bytes& datagram) {
    std::vector<engine::kcp::Header> headers;
    size_t pos = 0;
    while (datagram.size() - pos >= engine::kcp::Overhead) {
        headers.push_back(engine::kcp::Decode(datagram.data() + pos));
        pos += engine::kcp::Overhead + headers.back().len;
    }
    return headers;
}

inline bool Carries(const Bytes& datagram, uint8_t cmd) {
    for (const auto& h : Headers(datagram))
        if (h.cmd == cmd) return true;
    return false;
}

// The same seed gives the same bytes, so both ends can be compared.
inline Bytes Pattern(size_t size, uint32_t seed = 7) {
    Bytes bytes(size);
    uint32_t x = seed;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte because the lowest byte of such a generator repeats after at most 256
        // steps, which could hide misplaced blocks.
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

}  // namespace keel::test
