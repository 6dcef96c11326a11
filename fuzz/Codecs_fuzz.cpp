// The text and byte codecs fed hostile input: base64, the 128-bit hash's hex form, gzip, the
// payload cipher and the DES text cipher. Each either decodes or refuses; what decodes must
// encode back to what a fresh decode reads the same.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/Log.h"
#include "engine/math/Hash128.h"
#include "shell/core/Bytes.h"
#include "shell/core/Settings.h"
#include "shell/net/Compress.h"
#include "shell/net/DESHelper.h"
#include "shell/net/PayloadCipher.h"

namespace {

constexpr std::string_view kKey = "fuzzkey1";
constexpr std::string_view kIv = "fuzziv01";

std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool setUp = [] {
        keel::engine::Log::SetConsoleEnabled(false);
        keel::Settings settings;
        settings.textCipher = {std::string(kKey), std::string(kIv)};
        keel::Settings::Install(settings);
        return true;
    }();
    (void)setUp;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::span<const uint8_t> bytes(data, size);

    try {
        const auto decoded = keel::UtilsExtend::Base64ToBytes(text);
        if (keel::UtilsExtend::Base64ToBytes(keel::UtilsExtend::ToBase64(decoded)) != decoded) std::abort();
    } catch (const keel::UtilsExtend::FormatError&) {  // not base64: refused by design
    }

    try {
        const auto hash = keel::engine::Hash128::Parse(text);
        if (keel::engine::Hash128::Parse(hash.ToString()) != hash) std::abort();
    } catch (const std::exception&) {
    }

    try {
        (void)keel::Compress::Decompress(bytes);
    } catch (const std::exception&) {
    }

    if (const auto plain = keel::PayloadCipher::Decrypt(bytes, AsBytes(kKey), AsBytes(kIv))) {
        const auto again = keel::PayloadCipher::Encrypt(*plain, AsBytes(kKey), AsBytes(kIv));
        if (!again || keel::PayloadCipher::Decrypt(*again, AsBytes(kKey), AsBytes(kIv)) != plain) std::abort();
    }
    try {
        (void)keel::DESHelper::DesDecrypt(text);
    } catch (const std::runtime_error&) {  // decodes as base64 but is no ciphertext: raised by design
    }
    return 0;
}
