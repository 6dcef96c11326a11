/*
 * Turns members of a parsed JSON object into typed values. Each reader looks its member up,
 * returns false if it is absent, checks the form and only then converts and writes the target, so
 * a failed check throws with that target untouched. Targets filled by earlier calls keep their new
 * values.
 */
#include "engine/core/FieldReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace keel::engine::fields {
namespace {

// Does not return, so a reader may convert straight after its check. A wrong "size" of "Label"
// gives "Label.size must be a number".
[[noreturn]] void Fail(std::string_view component, const char* member, std::string_view expected) {
    throw std::invalid_argument(fmt::format("{}.{} must be {}", component, member, expected));
}

// Null means absent. A member written as JSON null is found, and then fails the reader's form
// check.
const nlohmann::json* Find(const nlohmann::json& fields, const char* member) {
    const auto it = fields.find(member);
    return it == fields.end() ? nullptr : &*it;
}

}  // namespace

void RequireObject(const nlohmann::json& fields, std::string_view component) {
    // Needed before the readers: find on an array or a number gives end(), so every member would
    // pass for absent.
    if (!fields.is_object()) throw std::invalid_argument(fmt::format("{} fields must be a JSON object", component));
}

bool ReadBool(const nlohmann::json& fields, std::string_view component, const char* member, bool& out) {
    const auto* value = Find(fields, member);
    if (value == nullptr) return false;
    if (!value->is_boolean()) Fail(component, member, "true or false");
    out = value->get<bool>();
    return true;
}

bool ReadFloat(const nlohmann::json& fields, std::string_view component, const char* member, float& out) {
    const auto* value = Find(fields, member);
    if (value == nullptr) return false;
    if (!value->is_number()) Fail(component, member, "a number");
    out = value->get<float>();
    return true;
}

bool ReadInt(const nlohmann::json& fields, std::string_view component, const char* member, int& out) {
    const auto* value = Find(fields, member);
    if (value == nullptr) return false;
    // Compared in 64 bits before narrowing, so 3000000000 is refused and not cut down to an int.
    // 2.0 is refused too, since the parser keeps it as a floating-point number.
    const bool fits = value->is_number_integer() && value->get<int64_t>() >= std::numeric_limits<int>::min() &&
                      value->get<int64_t>() <= std::numeric_limits<int>::max();
    if (!fits) Fail(component, member, "a whole number");
    out = value->get<int>();
    return true;
}

bool ReadString(const nlohmann::json& fields, std::string_view component, const char* member, std::string& out) {
    const auto* value = Find(fields, member);
    if (value == nullptr) return false;
    if (!value->is_string()) Fail(component, member, "a string");
    out = value->get<std::string>();
    return true;
}

bool ReadVector2(const nlohmann::json& fields, std::string_view component, const char* member, Vector2& out) {
    const auto* value = Find(fields, member);
    if (value == nullptr) return false;
    // The size is tested before the items, because indexing a const array past its end is
    // undefined.
    if (!value->is_array() || value->size() != 2 || !(*value)[0].is_number() || !(*value)[1].is_number())
        Fail(component, member, "two numbers");
    out = Vector2((*value)[0].get<float>(), (*value)[1].get<float>());
    return true;
}

bool ReadColor(const nlohmann::json& fields, std::string_view component, const char* member, Color& out) {
    const auto* value = Find(fields, member);
    if (value == nullptr) return false;
    const bool numbers = value->is_array() && (value->size() == 3 || value->size() == 4) &&
                         std::all_of(value->begin(), value->end(), [](const auto& v) { return v.is_number(); });
    if (!numbers) Fail(component, member, "three or four numbers");
    const auto& v = *value;
    // Three numbers give an opaque colour: [0.2, 0.4, 0.6] gets alpha 1. Values are passed on as
    // they stand, with no clamping here.
    out = Color(v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() == 4 ? v[3].get<float>() : 1.0f);
    return true;
}

}  // namespace keel::engine::fields
