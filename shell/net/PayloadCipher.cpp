#include "shell/net/PayloadCipher.h"

#include <stdexcept>

#include "engine/core/Log.h"
#include "shell/net/DesCbc.h"

namespace keel::PayloadCipher {
namespace {

std::optional<Bytes> Run(bool encrypt, std::span<const uint8_t> input, std::span<const uint8_t> key,
                         std::span<const uint8_t> iv) {
    try {
        return DesCbc::Transform(encrypt, input, key, iv);
    } catch (const std::exception& e) {
        engine::Log::Error(e.what());
        return std::nullopt;
    }
}

}  // namespace

std::optional<Bytes> Decrypt(std::span<const uint8_t> cryptBytes, std::span<const uint8_t> key,
                             std::span<const uint8_t> iv) {
    return Run(false, cryptBytes, key, iv);
}

std::optional<Bytes> Encrypt(std::span<const uint8_t> plainBytes, std::span<const uint8_t> key,
                             std::span<const uint8_t> iv) {
    return Run(true, plainBytes, key, iv);
}

}  // namespace keel::PayloadCipher
