#pragma once
// UtilsExtend: JSON text for any value with a JSON conversion (nlohmann/json: to_json/from_json,
// or NLOHMANN_DEFINE_TYPE_*), and JSON files in the application's persistent data folder.
//
// Files: every path is relative to Application::PersistentDataPath() and must stay inside it. An
// absolute path, or one that leaves the folder (through "..", or a link pointing outside, dangling
// or not), is refused with std::invalid_argument before anything is read or written. Files are
// opened beneath the folder (openat2 with RESOLVE_BENEATH), so the open itself refuses what
// leaves it, and a link swapped in after a check cannot lead out. A link is followed only when it
// is relative and stays inside; on kernels without openat2 (before Linux 5.6) no link is followed.
// A file that cannot be opened is a std::filesystem::filesystem_error.
//
// JSON: compact text with the library's defaults. DecodeJson reads with kDataJsonLimits applied
// while parsing (text size, nesting depth, number of values: the parser stops at the first value
// past one), logs every failure at error level (the failure's text immediately followed by the
// input, its first kLoggedInputBytes when longer) and gives std::nullopt; the JSON text "null"
// gives std::nullopt without a log line. Main thread only (the log is thread-safe).
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/BoundedJson.h"

namespace keel::UtilsExtend {

// What JSON read from outside (data files, downloads) may take: 4 MiB of text, 64 levels,
// 200000 values; past one the read fails as bad JSON does.
inline constexpr engine::JsonLimits kDataJsonLimits{size_t{4} << 20, 64, 200000};
// How much of a refused input a decode failure's log line repeats.
inline constexpr size_t kLoggedInputBytes = 1024;

// A string is returned as it is (no quotes); anything else as compact JSON; null as "null".
inline std::string EncodeObject(std::string_view text) { return std::string(text); }
inline std::string EncodeObject(const std::string& text) { return text; }
inline std::string EncodeObject(const char* text) { return text == nullptr ? "null" : std::string(text); }
inline std::string EncodeObject(std::nullptr_t) { return "null"; }
inline std::string EncodeObject(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}
template <class T>
requires(!std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, nlohmann::json>) std::string
    EncodeObject(const T& obj) {
    return nlohmann::json(obj).dump();
}
template <class T>
std::string EncodeObject(const std::optional<T>& obj) {
    return obj ? EncodeObject(*obj) : "null";
}

// "" for null, else EncodeObject.
inline std::string ToJson(std::nullptr_t) { return ""; }
template <class T>
std::string ToJson(const std::optional<T>& obj) {
    return obj ? EncodeObject(*obj) : "";
}
template <class T>
std::string ToJson(const T& obj) {
    return EncodeObject(obj);
}

// Each element's EncodeObject text followed by ",", with every leading and trailing "," then
// trimmed off: [1, "a", 2] gives "1,a,2". format is not used; null gives "".
std::string TrimCommas(std::string_view joined);
inline std::string Format(std::nullptr_t, std::string_view /*format*/) { return ""; }
template <std::ranges::input_range List>
std::string Format(const List& list, std::string_view /*format*/) {
    std::string joined;
    for (const auto& element : list) joined += EncodeObject(element) + ",";
    return TrimCommas(joined);
}

void LogDecodeFailure(const std::exception& failure, std::string_view json);
// The value of json read within kDataJsonLimits, or std::nullopt after LogDecodeFailure.
std::optional<nlohmann::json> ParseDataJson(std::string_view json);
template <class T>
std::optional<T> DecodeJson(std::string_view json) {
    const std::optional<nlohmann::json> parsed = ParseDataJson(json);
    if (!parsed || parsed->is_null()) return std::nullopt;
    try {
        return parsed->get<T>();
    } catch (const std::exception& failure) {
        LogDecodeFailure(failure, json);
        return std::nullopt;
    }
}

// The base path of the file operations: the persistent data folder.
std::string StreamPath();
// StreamPath() joined with relative, checked to stay inside it.
std::filesystem::path DataFilePath(std::string_view relative);

// The file's text (UTF-8; a byte-order mark, UTF-8 or UTF-16, is detected and dropped).
std::string ReadDataText(std::string_view filePath);
// The file's JSON value, read within kDataJsonLimits: a file larger than their text size is
// refused after reading one byte past it; a refusal is logged as DecodeJson logs it and gives
// std::nullopt. A file that cannot be opened or read is a std::filesystem::filesystem_error.
std::optional<nlohmann::json> ReadDataJson(std::string_view filePath);
template <class T>
std::optional<T> FileDecoder(std::string_view filePath) {
    const std::optional<nlohmann::json> parsed = ReadDataJson(filePath);
    if (!parsed || parsed->is_null()) return std::nullopt;
    try {
        return parsed->get<T>();
    } catch (const std::exception& failure) {
        LogDecodeFailure(failure, parsed->dump());
        return std::nullopt;
    }
}

// Replaces the file's whole content with text (UTF-8, no byte-order mark), creating it when
// missing, and logs filePath + "写入成功!!".
void WriteDataText(std::string_view filePath, std::string_view text);
template <class T>
void WriterDecoder(std::string_view filePath, const T& obj) {
    WriteDataText(filePath, EncodeObject(obj));
}

// Full paths of the files directly inside the folder, in name order, matching mask ("*" any run
// of characters, "?" one character; std::nullopt: every file).
std::vector<std::string> LoadAllFiles(std::string_view relativeFilePath, std::optional<std::string_view> mask);

// What follows the last "/" or "\\": "a/b/c.txt" gives "c.txt", "a/b/" gives "".
std::string FileOrFolderName(std::string_view path);

// "jar:file://" + the application's data path + "!/assets/": the packaged content as a URL.
std::string GetConfigPath();

}  // namespace keel::UtilsExtend
