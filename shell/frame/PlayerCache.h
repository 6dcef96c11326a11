#pragma once
// Typed values under string keys in the process-wide preference store
// (engine::PreferenceStore::Default(), which the application opens under its persistent data
// folder), held there as text. Keys are used as given. Main thread, like the store.
//
// Supported types and their text form:
//   std::string (and texts: string_view, char pointers, literals)  the text itself
//   int32_t, int64_t, uint32_t, uint64_t                           decimal
//   double, float                                                  shortest text that reads back
//                                                                  to the same value (exact)
//   char                                                           its one-character text
//   bool                                                           "True" / "False"
// Restoring an absent key gives the type's default ("" for a string, 0, '\0', false); text that
// does not parse as the requested type gives its zero value. Any other type throws
// std::invalid_argument "Not support this type {0}" (the value's text when storing, the type's
// name when restoring) and nothing is written.
#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "shell/frame/ValueText.h"

namespace keel {

namespace PlayerCacheText {

template <typename T>
concept Integer = std::is_integral_v<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                  !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                  !std::same_as<T, char32_t> && (sizeof(T) == 4 || sizeof(T) == 8);

template <typename T>
concept Floating = std::same_as<T, float> || std::same_as<T, double>;

template <typename T>
concept Storable = TextLike<T> || Integer<T> || Floating<T> || std::same_as<T, char> || std::same_as<T, bool>;

template <typename T>
concept Restorable =
    std::same_as<T, std::string> || Integer<T> || Floating<T> || std::same_as<T, char> || std::same_as<T, bool>;

// The text without leading and trailing white space and without a leading "+".
std::string_view Number(std::string_view text);
bool ParseBool(std::string_view text);
char ParseChar(std::string_view text);

template <typename T>
T Parse(std::string_view text) {
    const std::string_view number = Number(text);
    T value{};
    const char* end = number.data() + number.size();
    const auto result = std::from_chars(number.data(), end, value);
    return result.ec == std::errc() && result.ptr == end ? value : T{};
}

[[noreturn]] void NotSupported(std::string_view text);
void Store(std::string_view key, std::string_view text);
std::optional<std::string> Restore(std::string_view key);

}  // namespace PlayerCacheText

class PlayerCache {
public:
    // Type descriptors, kept for callers that name them; the operations do not use them.
    static constexpr const std::type_info& typeInt = typeid(int32_t);
    static constexpr const std::type_info& typeIntArray = typeid(std::vector<int32_t>);
    static constexpr const std::type_info& typeLong = typeid(int64_t);
    static constexpr const std::type_info& typeLongArray = typeid(std::vector<int64_t>);
    static constexpr const std::type_info& typeFloat = typeid(float);
    static constexpr const std::type_info& typeFloatArray = typeid(std::vector<float>);
    static constexpr const std::type_info& typeDouble = typeid(double);
    static constexpr const std::type_info& typeDoubleArray = typeid(std::vector<double>);
    static constexpr const std::type_info& typeBytes = typeid(uint8_t);
    static constexpr const std::type_info& typeBytesArray = typeid(std::vector<uint8_t>);

    template <typename T>
    static void StoreInQuarn(std::string_view key, const T& value) {
        using namespace PlayerCacheText;
        if constexpr (std::is_null_pointer_v<T>) {
            NotSupported("");
        } else if constexpr (Storable<T>) {
            if constexpr (std::is_pointer_v<T>) {
                if (value == nullptr) NotSupported("");
            }
            Store(key, ValueText(value));
        } else {
            NotSupported(ValueText(value));
        }
    }

    template <typename T>
    static T RestoreInQuarn(std::string_view key) {
        using namespace PlayerCacheText;
        if constexpr (!Restorable<T>) {
            NotSupported(TypeName(typeid(T)));
        } else {
            const std::optional<std::string> text = Restore(key);
            if (!text) return T{};
            if constexpr (std::same_as<T, std::string>) return *text;
            if constexpr (std::same_as<T, bool>) return ParseBool(*text);
            if constexpr (std::same_as<T, char>) return ParseChar(*text);
            if constexpr (Integer<T> || Floating<T>) return Parse<T>(*text);
        }
    }

    static bool HasKey(std::string_view key);
    static void RemoveKey(std::string_view key);
};

}  // namespace keel
