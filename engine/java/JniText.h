#pragma once
// UTF-8 <-> UTF-16 for strings crossing JNI (Java strings are UTF-16; JNI's own "UTF" is a
// modified form that differs for characters outside the BMP). Malformed input becomes U+FFFD.
#include <string>
#include <string_view>

namespace keel::engine {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace keel::engine
