#include "shell/core/Settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/core/BoundedJson.h"
#include "engine/core/Log.h"

namespace keel {
namespace {

using Json = nlohmann::json;

// A whole-number setting and the range it must lie in.
struct Number {
    void (*set)(Settings&, int64_t);
    int64_t min;
    int64_t max;
    std::string_view unit;
};

// Where each dotted name lives: a text, a folder or a whole number (one accessor is set).
struct Field {
    std::string_view name;
    std::string* (*text)(Settings&);
    std::filesystem::path* (*folder)(Settings&);
    Number number{};
};

constexpr std::array kFields = {
    Field{"Const.ipUrl", [](Settings& s) { return &s.ipUrl; }, nullptr},
    Field{"Const.updateUrl", [](Settings& s) { return &s.updateUrl; }, nullptr},
    Field{"payloadCipher.key", [](Settings& s) { return &s.payloadCipher.key; }, nullptr},
    Field{"payloadCipher.iv", [](Settings& s) { return &s.payloadCipher.iv; }, nullptr},
    Field{"textCipher.key", [](Settings& s) { return &s.textCipher.key; }, nullptr},
    Field{"textCipher.iv", [](Settings& s) { return &s.textCipher.iv; }, nullptr},
    Field{"contentPublicKey", [](Settings& s) { return &s.contentPublicKey; }, nullptr},
    Field{"ScriptName", [](Settings& s) { return &s.ScriptName; }, nullptr},
    Field{"ad.AppId", [](Settings& s) { return &s.adAppId; }, nullptr},
    Field{"ad.UnitID", [](Settings& s) { return &s.adUnitID; }, nullptr},
    Field{"login.clientId", [](Settings& s) { return &s.loginClientId; }, nullptr},
    Field{"folders.packagedContent", nullptr, [](Settings& s) { return &s.packagedContentFolder; }},
    Field{"folders.data", nullptr, [](Settings& s) { return &s.dataFolder; }},
    Field{"folders.cache", nullptr, [](Settings& s) { return &s.cacheFolder; }},
    Field{"frameCap",
          nullptr,
          nullptr,
          {[](Settings& s, int64_t v) { s.frameCap = static_cast<int>(v); }, 0, INT32_MAX, "frames per second"}},
    Field{"templates.maxDepth",
          nullptr,
          nullptr,
          {[](Settings& s, int64_t v) { s.templateMaxDepth = static_cast<int>(v); }, 1, 10000,
           "levels below a template's root"}},
    Field{"templates.maxNodes",
          nullptr,
          nullptr,
          {[](Settings& s, int64_t v) { s.templateMaxNodes = v; }, 1, INT32_MAX, "scene objects in one template"}},
    Field{"update.connectTimeoutMs",
          nullptr,
          nullptr,
          {[](Settings& s, int64_t v) { s.connectTimeoutMs = static_cast<int>(v); }, 0, INT32_MAX, "milliseconds"}},
    Field{"update.lowSpeedBytesPerSecond",
          nullptr,
          nullptr,
          {[](Settings& s, int64_t v) { s.lowSpeedBytesPerSecond = static_cast<int>(v); }, 0, INT32_MAX,
           "bytes per second"}},
    Field{"update.lowSpeedSeconds",
          nullptr,
          nullptr,
          {[](Settings& s, int64_t v) { s.lowSpeedSeconds = static_cast<int>(v); }, 0, INT32_MAX, "seconds"}},
    Field{"update.offlineStart",
          nullptr,
          nullptr,
          {[](Settings& s, int64_t v) { s.offlineStart = static_cast<int>(v); }, 0, 1, "(0 off, 1 on)"}},
    Field{"update.clockSkewSeconds",
          nullptr,
          nullptr,
          {[](Settings& s, int64_t v) { s.clockSkewSeconds = static_cast<int>(v); }, 0, INT32_MAX, "seconds"}},
    Field{"bundles.maxUncompressedBytes",
          nullptr,
          nullptr,
          {[](Settings& s, int64_t v) { s.bundleMaxUncompressedBytes = v; }, 1, INT64_MAX,
           "bytes one bundle may inflate to"}},
    Field{"update.parallelTransfers",
          nullptr,
          nullptr,
          {[](Settings& s, int64_t v) { s.parallelTransfers = static_cast<int>(v); }, 1, 64, "transfers in flight"}},
    Field{"update.frameBudgetMs",
          nullptr,
          nullptr,
          {[](Settings& s, int64_t v) { s.frameBudgetMs = static_cast<int>(v); }, 1, 1000, "milliseconds a frame"}},
    Field{"update.autoRetryLimit",
          nullptr,
          nullptr,
          {[](Settings& s, int64_t v) { s.autoRetryLimit = static_cast<int>(v); }, 1, 1000000, "retries of one step"}},
    Field{"update.trialSeconds",
          nullptr,
          nullptr,
          {[](Settings& s, int64_t v) { s.trialSeconds = static_cast<int>(v); }, 0, 86400, "seconds"}},
};

const Field* FindField(std::string_view name) {
    const auto* it = std::find_if(kFields.begin(), kFields.end(), [name](const Field& f) { return f.name == name; });
    return it == kFields.end() ? nullptr : it;
}

std::string RangeText(std::string_view name, const Number& number) {
    return fmt::format("setting {} must be a whole number of {} from {} to {}", name, number.unit, number.min,
                       number.max);
}

int64_t ParseNumber(std::string_view name, const Number& number, std::string_view text) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < number.min || value > number.max)
        throw SettingsError(RangeText(name, number));
    return value;
}

void Apply(Settings& settings, std::string_view source, const std::string& name, const Json& value) {
    const Field* field = FindField(name);
    if (field == nullptr) {
        engine::Log::Warning(fmt::format("{}: unknown setting {} ignored", source, name));
        return;
    }
    if (field->number.set != nullptr) {
        // An unsigned value past INT64_MAX would wrap in get<int64_t>: it is out of range anyway.
        if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<uint64_t>() > INT64_MAX))
            throw SettingsError(RangeText(name, field->number));
        settings.Set(name, std::to_string(value.get<int64_t>()));
        return;
    }
    // The content servers may also be given as an array of addresses: the text lists them
    // separated by "|".
    if (name == "Const.updateUrl" && value.is_array()) {
        std::string list;
        for (const Json& server : value) {
            if (!server.is_string()) throw SettingsError(fmt::format("setting {} must be texts", name));
            list += (list.empty() ? "" : "|") + server.get<std::string>();
        }
        settings.Set(name, list);
        return;
    }
    if (!value.is_string()) throw SettingsError(fmt::format("setting {} must be a text", name));
    settings.Set(name, value.get<std::string>());
}

void ApplyTree(Settings& settings, std::string_view source, const std::string& prefix, const Json& node) {
    for (const auto& [key, value] : node.items()) {
        const std::string name = prefix.empty() ? key : fmt::format("{}.{}", prefix, key);
        if (value.is_object())
            ApplyTree(settings, source, name, value);
        else
            Apply(settings, source, name, value);
    }
}

void CheckKey(const std::string& text, std::string_view name) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!text.empty() && (text.size() != 8 || !ascii))
        throw SettingsError(fmt::format("setting {} must be 8 ASCII characters (it has {} bytes)", name, text.size()));
}

// A settings file is small and shallow: these limits stop the parser long before hostile text
// could cost memory, and keep ApplyTree's recursion (one level per nesting level) short.
constexpr engine::JsonLimits kSettingsLimits{size_t{1} << 20, 16, 10000};

// The parsed root, or the error naming the source: a syntax error (a number no double holds,
// 1e999, included) reads "{source} is not valid JSON: {what the parser said}", any other limit
// "{source} {what was exceeded}".
Json RootOrThrow(engine::JsonRead read, std::string_view source) {
    if (read) return std::move(read.value);
    if (read.fault == engine::JsonFault::NotJson) {
        std::string_view detail = read.detail;
        constexpr std::string_view kPrefix = "is not valid JSON (";
        if (detail.starts_with(kPrefix) && detail.ends_with(')'))
            detail = detail.substr(kPrefix.size(), detail.size() - kPrefix.size() - 1);
        throw SettingsError(fmt::format("{} is not valid JSON: {}", source, detail));
    }
    throw SettingsError(fmt::format("{} {}", source, read.detail));
}

Settings FromRoot(const Json& root, std::string_view source) {
    if (!root.is_object()) throw SettingsError(fmt::format("{} must hold one JSON object", source));
    Settings settings;
    ApplyTree(settings, source, "", root);
    return settings;
}

std::mutex& CurrentMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const Settings>& CurrentSlot() {
    static std::shared_ptr<const Settings> current = std::make_shared<const Settings>();
    return current;
}

}  // namespace

Settings Settings::Load(const std::filesystem::path& file) {
    // Read to at most the size limit (one byte more tells it is too large), never the whole file.
    engine::JsonRead read = engine::ReadJsonFile(file, kSettingsLimits);
    if (read.fault == engine::JsonFault::Unreadable)
        throw SettingsError(fmt::format("cannot read settings file {}", file.string()));
    return FromRoot(RootOrThrow(std::move(read), file.string()), file.string());
}

Settings Settings::Parse(std::string_view jsonText, std::string_view source) {
    return FromRoot(RootOrThrow(engine::ReadJson(jsonText, kSettingsLimits), source), source);
}

void Settings::Set(std::string_view name, std::string_view value) {
    const Field* field = FindField(name);
    if (field == nullptr) throw SettingsError(fmt::format("unknown setting {}", name));
    if (field->text != nullptr) {
        std::string text(value);
        if (name.ends_with(".key") || name.ends_with(".iv")) CheckKey(text, name);
        *field->text(*this) = std::move(text);
    } else if (field->folder != nullptr) {
        *field->folder(*this) = std::filesystem::path(value);
    } else {
        field->number.set(*this, ParseNumber(name, field->number, value));
    }
}

void Settings::Validate() const {
    CheckKey(payloadCipher.key, "payloadCipher.key");
    CheckKey(payloadCipher.iv, "payloadCipher.iv");
    CheckKey(textCipher.key, "textCipher.key");
    CheckKey(textCipher.iv, "textCipher.iv");
}

std::span<const uint8_t> Settings::Bytes(const std::string& text, std::string_view name) {
    if (text.empty()) throw SettingsError(fmt::format("setting {} is not configured", name));
    CheckKey(text, name);
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::shared_ptr<const Settings> Settings::Current() {
    const std::lock_guard lock(CurrentMutex());
    return CurrentSlot();
}

void Settings::Install(Settings settings) {
    settings.Validate();
    auto installed = std::make_shared<const Settings>(std::move(settings));
    const std::lock_guard lock(CurrentMutex());
    CurrentSlot() = std::move(installed);
}

}  // namespace keel
