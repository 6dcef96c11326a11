#pragma once
// Members of a template's field object for the scene components (3-vectors, enumerations, the
// enabled flag), beside those of engine/core/FieldReader.h: an absent member leaves the target as
// it is; one of the wrong form throws std::invalid_argument naming "<component>.<member>".
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/math/Vector.h"

namespace keel::engine {
class Component;
}

namespace keel::engine::fields {

bool ReadVector3(const nlohmann::json& fields, std::string_view component, const char* member, Vector3& out);
// A whole number from 0 to last, for an enumeration numbered that way.
bool ReadIndex(const nlohmann::json& fields, std::string_view component, const char* member, int last, int& out);

// "enabled" true/false, applied to the component.
void ReadEnabled(const nlohmann::json& fields, std::string_view component, Component& target);

inline nlohmann::json ToJson(Vector2 v) { return {v.x, v.y}; }
inline nlohmann::json ToJson(Vector3 v) { return {v.x, v.y, v.z}; }

template <class Enum>
bool ReadEnum(const nlohmann::json& fields, std::string_view component, const char* member, Enum last, Enum& out) {
    int value = 0;
    if (!ReadIndex(fields, component, member, static_cast<int>(last), value)) return false;
    out = static_cast<Enum>(value);
    return true;
}

}  // namespace keel::engine::fields
