#pragma once
// The DES text cipher: DES-CBC with PKCS#7 padding over UTF-8 text, the ciphertext carried as
// base64. Its key and IV are the "textCipher" settings (Settings::Current()), apart from the
// payload cipher's. Stateless; callable from any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keel::DESHelper {

// The text cipher's key and IV, copied from the installed settings; SettingsError when they are
// not configured. The names are the ones callers know, reserved spelling and all.
std::array<uint8_t, 8> _KEY();  // NOLINT(bugprone-reserved-identifier)
std::array<uint8_t, 8> _IV();   // NOLINT(bugprone-reserved-identifier)

// base64 of the ciphertext of normalTxt's UTF-8 bytes (1 to 8 bytes of padding, so never empty).
std::string DesEncrypt(std::string_view normalTxt);

// Undoes the transport replacements ("_%_" back to "/", then "-%-" to "#"), base64-decodes and
// deciphers. nullopt for a missing text or one that is not base64 after the replacements; a
// ciphertext of the wrong length or with bad padding throws std::runtime_error. The plain bytes
// are UTF-8 unless a leading byte-order mark names another encoding.
std::optional<std::string> DesDecrypt(std::optional<std::string_view> securityTxt);

}  // namespace keel::DESHelper
