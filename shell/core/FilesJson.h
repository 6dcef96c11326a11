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
//
// Numbers: nlohmann's get<T>() puts a number into an arithmetic field with a plain cast, which
// wraps an integer that does not fit (3000000000 into int, -1 into unsigned) and is undefined
// for a floating-point number past the field's range (7.8e12 into int). The decoders here read
// through DecodeValue, which first checks every number T is going to read against the type of
// its field and refuses one that does not fit (JsonNumberError, a decode failure like any
// other). A number that fits reads as get<T>() reads it: a floating-point number into an
// integer field is truncated toward zero (3.0 and 3.7 give 3), an integer into a floating-point
// field rounded to the nearest value.
//
// T is a type whose numbers the check can see: an arithmetic type or enumeration, a string,
// nlohmann::json, std::optional, a tuple-like type or built-in array (the items read), a
// container or map (std::map with keys other than strings from an array of pairs, as nlohmann
// reads it), or a structure declared with KEEL_JSON_TYPE / KEEL_JSON_TYPE_NON_INTRUSIVE (in
// place of nlohmann's NLOHMANN_DEFINE_TYPE_INTRUSIVE / _NON_INTRUSIVE: the same to_json and
// from_json, and a KeelJsonCheck that checks each member). A type with a from_json of its own
// declares `void KeelJsonCheck(const nlohmann::json& value, const Type*)` next to it, found by
// argument-dependent lookup, calling CheckJsonNumbers<Field>(item) for each item its from_json
// reads. Any other structure (NLOHMANN_DEFINE_TYPE_*, an adl_serializer) still reads as before,
// with its numbers unchecked: declare it with KEEL_JSON_TYPE to have them checked.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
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

// A number that does not fit the type of the field it would be read into: "the number
// 7777780000000.0 at /level is outside -2147483648 to 2147483647: " (the place as a JSON
// pointer, left out for the outermost value; the text ends as a decode failure's log line goes on).
class JsonNumberError : public std::exception {
public:
    JsonNumberError(std::string number, std::string range);
    const char* what() const noexcept override { return text_.c_str(); }
    // The number lies within the member key, or the item index, of an object or array around it.
    void Within(std::string_view key);
    void Within(size_t index);

private:
    void Compose();
    std::string number_, range_, pointer_, text_;
};

[[noreturn]] void ThrowJsonNumberOutOfRange(const nlohmann::json& number, int64_t low, uint64_t high);
[[noreturn]] void ThrowJsonNumberOutOfRange(const nlohmann::json& number, float low, float high);

// Throws JsonNumberError unless value, when it is a number, fits Number (an arithmetic type other
// than bool).
template <class Number>
void CheckJsonNumber(const nlohmann::json& value) {
    using Limits = std::numeric_limits<Number>;
    bool fits = true;
    if constexpr (std::is_integral_v<Number>) {
        // std::in_range takes no character type: the integer type of the same size and sign.
        using Integer = std::conditional_t<Limits::is_signed, std::make_signed_t<Number>, std::make_unsigned_t<Number>>;
        if (value.is_number_unsigned()) {
            fits = std::in_range<Integer>(value.get<uint64_t>());
        } else if (value.is_number_integer()) {
            fits = std::in_range<Integer>(value.get<int64_t>());
        } else if (value.is_number_float()) {
            // The cast truncates toward zero; it is defined when the truncated value fits. Both
            // bounds are powers of two, so exact as doubles; NaN fails both comparisons.
            const double truncated = std::trunc(value.get<double>());
            const double end = std::ldexp(1.0, Limits::digits);
            fits = truncated >= (Limits::is_signed ? -end : 0.0) && truncated < end;
        }
        if (!fits) ThrowJsonNumberOutOfRange(value, int64_t{Limits::min()}, uint64_t{Limits::max()});
    } else if constexpr (std::is_same_v<Number, float>) {
        // Every integer fits a float; a finite double past its largest value does not (double and
        // long double hold every number read).
        if (value.is_number_float()) {
            const double number = value.get<double>();
            fits = !std::isfinite(number) || std::fabs(number) <= Limits::max();
        }
        if (!fits) ThrowJsonNumberOutOfRange(value, float{Limits::lowest()}, float{Limits::max()});
    }
}

template <class T>
void CheckJsonNumbers(const nlohmann::json& value);

namespace json_detail {

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <class T>
concept HasJsonCheck = requires(const nlohmann::json& value, const T* type) {
    KeelJsonCheck(value, type);
};
template <class T>
concept TupleLike = requires {
    std::tuple_size<T>::value;
};
template <class T>
concept MapLike = requires {
    typename T::key_type;
    typename T::mapped_type;
};

// Item index of array, when there is one: nlohmann reads the items of a tuple or a built-in
// array by index and nothing past them.
template <class T>
void CheckJsonItem(const nlohmann::json& array, size_t index) {
    if (index >= array.size()) return;
    try {
        CheckJsonNumbers<T>(array[index]);
    } catch (JsonNumberError& failure) {
        failure.Within(index);
        throw;
    }
}
template <class T, size_t... I>
void CheckJsonTupleItems(const nlohmann::json& array, std::index_sequence<I...>) {
    (CheckJsonItem<std::tuple_element_t<I, T>>(array, I), ...);
}
template <class T>
void CheckJsonItems(const nlohmann::json& array) {
    for (size_t i = 0; i < array.size(); ++i) CheckJsonItem<T>(array, i);
}

}  // namespace json_detail

// Throws JsonNumberError when a number that get<T>() would read from value does not fit its
// field's type (see Numbers above). Only what get<T>() reads is checked: a member T does not
// declare, or an item past a tuple's size, may hold any number. Anything else that does not
// match T is left to get<T>(), which throws nlohmann's type errors as before.
template <class T>
void CheckJsonNumbers(const nlohmann::json& value) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool> || std::is_null_pointer_v<U> || std::is_same_v<U, nlohmann::json> ||
                  std::is_same_v<U, nlohmann::ordered_json>) {
        // Read as they are: nlohmann reads a bool only from true or false.
    } else if constexpr (json_detail::HasJsonCheck<U>) {
        KeelJsonCheck(value, static_cast<const U*>(nullptr));
    } else if constexpr (std::is_arithmetic_v<U>) {
        CheckJsonNumber<U>(value);
    } else if constexpr (std::is_enum_v<U>) {
        // nlohmann reads an enumeration as its underlying integer; one with conversions of its own
        // (NLOHMANN_JSON_SERIALIZE_ENUM) declares a KeelJsonCheck to be read otherwise.
        CheckJsonNumber<std::underlying_type_t<U>>(value);
    } else if constexpr (json_detail::kIsOptional<U>) {
        if (!value.is_null()) CheckJsonNumbers<typename U::value_type>(value);
    } else if constexpr (std::is_convertible_v<const std::string&, U>) {
        // A string (std::string, std::string_view, std::filesystem::path…) holds no number.
    } else if constexpr (json_detail::TupleLike<U>) {
        if (value.is_array())
            json_detail::CheckJsonTupleItems<U>(value, std::make_index_sequence<std::tuple_size_v<U>>());
    } else if constexpr (std::is_bounded_array_v<U>) {
        if (value.is_array())
            json_detail::CheckJsonTupleItems<std::array<std::remove_extent_t<U>, std::extent_v<U>>>(
                value, std::make_index_sequence<std::extent_v<U>>());
    } else if constexpr (json_detail::MapLike<U>) {
        if (value.is_object()) {
            for (auto item = value.begin(); item != value.end(); ++item) {
                try {
                    CheckJsonNumbers<typename U::mapped_type>(item.value());
                } catch (JsonNumberError& failure) {
                    failure.Within(item.key());
                    throw;
                }
            }
        } else if (value.is_array()) {
            json_detail::CheckJsonItems<std::pair<typename U::key_type, typename U::mapped_type>>(value);
        }
    } else if constexpr (std::ranges::range<U>) {
        if (value.is_array()) json_detail::CheckJsonItems<std::ranges::range_value_t<U>>(value);
    } else {
        // A structure the check cannot see into (nlohmann's own macros, an adl_serializer): read
        // as get<T>() reads it, its numbers unchecked.
    }
}

// For KeelJsonCheck: the numbers of member key of object, when it has that member.
template <class Field>
void CheckJsonMember(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return;
    const auto found = object.find(key);
    if (found == object.end()) return;
    try {
        CheckJsonNumbers<Field>(*found);
    } catch (JsonNumberError& failure) {
        failure.Within(key);
        throw;
    }
}

// value.get<T>() after CheckJsonNumbers<T>(value): a number that does not fit its field is a
// JsonNumberError, anything else throws what get<T>() throws.
template <class T>
T DecodeValue(const nlohmann::json& value) {
    CheckJsonNumbers<T>(value);
    return value.get<T>();
}

void LogDecodeFailure(const std::exception& failure, std::string_view json);
// The value of json read within kDataJsonLimits, or std::nullopt after LogDecodeFailure.
std::optional<nlohmann::json> ParseDataJson(std::string_view json);
template <class T>
std::optional<T> DecodeJson(std::string_view json) {
    const std::optional<nlohmann::json> parsed = ParseDataJson(json);
    if (!parsed || parsed->is_null()) return std::nullopt;
    try {
        return DecodeValue<T>(*parsed);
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
        return DecodeValue<T>(*parsed);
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

// The members' numbers of a structure declared with KEEL_JSON_TYPE, checked by KeelJsonCheck.
#define KEEL_JSON_CHECK_MEMBER(member) \
    ::keel::UtilsExtend::CheckJsonMember<decltype(keel_json_type->member)>(keel_json_value, #member);
#define KEEL_JSON_CHECK_MEMBERS(Type, ...)                                                  \
    void KeelJsonCheck(const nlohmann::json& keel_json_value, const Type* keel_json_type) { \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(KEEL_JSON_CHECK_MEMBER, __VA_ARGS__))      \
    }

// Inside a structure: NLOHMANN_DEFINE_TYPE_INTRUSIVE(Type, members...) and the check of the
// members' numbers.
#define KEEL_JSON_TYPE(Type, ...)                     \
    NLOHMANN_DEFINE_TYPE_INTRUSIVE(Type, __VA_ARGS__) \
    friend KEEL_JSON_CHECK_MEMBERS(Type, __VA_ARGS__)
// After a structure, in its namespace: NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Type, members...) and
// the check of the members' numbers.
#define KEEL_JSON_TYPE_NON_INTRUSIVE(Type, ...)           \
    NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Type, __VA_ARGS__) \
    inline KEEL_JSON_CHECK_MEMBERS(Type, __VA_ARGS__)
