// A texture's PNG bytes from a hostile bundle: the header is read for the size, or refused.
#include <cstdint>
#include <vector>

#include "engine/assets/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)keel::engine::Texture::FromPng("fuzz", std::vector<uint8_t>(data, data + size));
    } catch (const std::exception&) {
    }
    return 0;
}
