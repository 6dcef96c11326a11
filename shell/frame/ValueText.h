#pragma once
// The text form of a value as the log facade and the player cache write it: texts as they are,
// bool as "True"/"False", a char as its one-character text, floating-point numbers in the
// shortest form that reads back to the same value, other formattable values (numbers, ranges)
// through {fmt}, and anything else as its type's name.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace keel {

// The readable (demangled) name of a type.
std::string TypeName(const std::type_info& type);

template <typename T>
concept TextLike = std::is_convertible_v<const T&, std::string_view> && !std::is_null_pointer_v<T>;

template <typename T>
std::string ValueText(const T& value) {
    if constexpr (std::is_null_pointer_v<T>) {
        return "Null";
    } else if constexpr (TextLike<T>) {
        if constexpr (std::is_pointer_v<T>) {
            if (value == nullptr) return "Null";
        }
        return std::string(std::string_view(value));
    } else if constexpr (std::same_as<T, bool>) {
        return value ? "True" : "False";
    } else if constexpr (std::same_as<T, char>) {
        return std::string(1, value);
    } else if constexpr (fmt::is_formattable<T>::value) {
        return fmt::format("{}", value);
    } else {
        return TypeName(typeid(T));
    }
}

}  // namespace keel
