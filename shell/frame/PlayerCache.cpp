#include "shell/frame/PlayerCache.h"

#include <fmt/format.h>

#include "engine/core/AsciiText.h"
#include "engine/prefs/PreferenceStore.h"

namespace keel {
namespace PlayerCacheText {

std::string_view Number(std::string_view text) {
    text = engine::AsciiTrim(text);
    // from_chars takes "-" but not "+"; "+-1" must still fail, which it does.
    if (text.starts_with('+')) text.remove_prefix(1);
    return text;
}

bool ParseBool(std::string_view text) { return engine::AsciiEqualsIgnoringCase(engine::AsciiTrim(text), "true"); }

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
