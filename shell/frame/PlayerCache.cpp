#include "shell/frame/PlayerCache.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "engine/prefs/PreferenceStore.h"

namespace keel {
namespace PlayerCacheText {
namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::string_view Number(std::string_view text) {
    text = Trim(text);
    // from_chars takes "-" but not "+"; "+-1" must still fail, which it does.
    if (text.starts_with('+')) text.remove_prefix(1);
    return text;
}

bool ParseBool(std::string_view text) { return EqualsIgnoringCase(Trim(text), "true"); }

char ParseChar(std::string_view text) { return text.size() == 1 ? text.front() : '\0'; }

void NotSupported(std::string_view text) {
    throw std::invalid_argument(fmt::format("Not support this type {0}", text));
}

void Store(std::string_view key, std::string_view text) { engine::PreferenceStore::Default().Set(key, text); }

std::optional<std::string> Restore(std::string_view key) { return engine::PreferenceStore::Default().Get(key); }

}  // namespace PlayerCacheText

bool PlayerCache::HasKey(std::string_view key) { return engine::PreferenceStore::Default().Has(key); }

void PlayerCache::RemoveKey(std::string_view key) { engine::PreferenceStore::Default().Delete(key); }

}  // namespace keel
