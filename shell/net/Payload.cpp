/*
 * Copies bytes into an acquired block, sets its size and hands the block to the returned Payload.
 */
#include "shell/net/Payload.h"

#include <algorithm>

namespace keel {

Payload Payload::Copy(std::span<const uint8_t> bytes) {
    auto* block = detail::AcquirePayloadBlock(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block->Bytes());
    block->size = static_cast<uint32_t>(bytes.size());
    return Adopt(block);
}

}  // namespace keel
