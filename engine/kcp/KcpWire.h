#pragma once
// The KCP segment header as it goes on the wire: 24 bytes, every multi-byte field little-endian
// whatever the host. A datagram is whole segments back to back, with no header of its own.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace keel::engine::kcp {

inline constexpr uint32_t Overhead = 24;  // header bytes per segment

enum Command : uint8_t {
    CmdPush = 81,  // data; the receiver acknowledges it
    CmdAck = 82,   // acknowledges one sn and echoes that transmission's ts
    CmdWask = 83,  // window probe
    CmdWins = 84,  // window report
};

struct Header {
    uint32_t conv = 0;
    uint8_t cmd = 0;
    uint8_t frg = 0;
    uint16_t wnd = 0;
    uint32_t ts = 0;
    uint32_t sn = 0;
    uint32_t una = 0;
    uint32_t len = 0;
};

inline uint32_t Read32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void Append32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads a header from at least Overhead bytes.
inline Header Decode(const uint8_t* p) {
    Header h;
    h.conv = Read32(p);
    h.cmd = p[4];
    h.frg = p[5];
    h.wnd = static_cast<uint16_t>(p[6] | p[7] << 8);
    h.ts = Read32(p + 8);
    h.sn = Read32(p + 12);
    h.una = Read32(p + 16);
    h.len = Read32(p + 20);
    return h;
}

inline void Encode(const Header& h, std::vector<uint8_t>& out) {
    Append32(out, h.conv);
    out.push_back(h.cmd);
    out.push_back(h.frg);
    out.push_back(static_cast<uint8_t>(h.wnd));
    out.push_back(static_cast<uint8_t>(h.wnd >> 8));
    Append32(out, h.ts);
    Append32(out, h.sn);
    Append32(out, h.una);
    Append32(out, h.len);
}

// Sequence numbers, una and timestamps compare only through their signed distance (mod 2^32).
inline int32_t Diff(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }

}  // namespace keel::engine::kcp
