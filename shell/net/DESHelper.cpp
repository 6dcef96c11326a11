#include "shell/net/DESHelper.h"

#include <algorithm>
#include <vector>

#include "shell/core/Bytes.h"
#include "shell/core/Settings.h"
#include "shell/core/TextEncoding.h"
#include "shell/net/DesCbc.h"

namespace keel::DESHelper {
namespace {

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from)) {
        out.append(text.substr(0, at)).append(to);
        text.remove_prefix(at + from.size());
    }
    return out.append(text);
}

std::array<uint8_t, 8> Copy(std::span<const uint8_t> bytes) {
    std::array<uint8_t, 8> out{};
    std::copy_n(bytes.begin(), out.size(), out.begin());
    return out;
}

}  // namespace

std::array<uint8_t, 8> _KEY() { return Copy(Settings::Current()->TextKey()); }

std::array<uint8_t, 8> _IV() { return Copy(Settings::Current()->TextIv()); }

std::string DesEncrypt(std::string_view normalTxt) {
    const auto cipher = DesCbc::Transform(true, TextEncoding::AsBytes(normalTxt), _KEY(), _IV());
    return UtilsExtend::ToBase64(cipher);
}

std::optional<std::string> DesDecrypt(std::optional<std::string_view> securityTxt) {
    if (!securityTxt) return std::nullopt;
    const std::string text = ReplaceAll(ReplaceAll(*securityTxt, "_%_", "/"), "-%-", "#");
    std::vector<uint8_t> cipher;
    try {
        cipher = UtilsExtend::Base64ToBytes(text);
    } catch (const UtilsExtend::FormatError&) {
        return std::nullopt;
    }
    const auto plain = DesCbc::Transform(false, cipher, _KEY(), _IV());
    return TextEncoding::DecodeDetectingBom(plain);
}

}  // namespace keel::DESHelper
