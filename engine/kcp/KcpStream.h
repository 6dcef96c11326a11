#pragma once
// Byte-stream use of a KcpEngine, shared by the client session and the listener's peers: writes
// are cut into pieces of at most one segment (so no write meets the fragment limit), and reads
// take every complete message out of the engine, however large.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/kcp/KcpEngine.h"

namespace keel::engine {

inline void WriteStream(KcpEngine& engine, std::span<const uint8_t> bytes) {
    const size_t piece = engine.Mss();
    for (size_t at = 0; at < bytes.size(); at += piece)
        engine.Send(bytes.subspan(at, std::min(piece, bytes.size() - at)));
}

// Calls onBytes with each complete message in order, until at least `budget` bytes have gone
// (what is left stays in the engine, whose advertised window then closes); scratch grows to the
// largest message.
template <class OnBytes>
void DrainMessages(KcpEngine& engine, std::vector<uint8_t>& scratch, OnBytes&& onBytes, size_t budget = SIZE_MAX) {
    size_t taken = 0;
    for (int size; taken < budget && (size = engine.PeekSize()) >= 0;) {
        if (scratch.size() < static_cast<size_t>(size)) scratch.resize(static_cast<size_t>(size));
        const int n = engine.Recv(scratch);
        if (n < 0) break;
        taken += static_cast<size_t>(n);
        onBytes(std::span<const uint8_t>(scratch.data(), static_cast<size_t>(n)));
    }
}

}  // namespace keel::engine
