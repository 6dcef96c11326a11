/*
 * Reads template members in two steps: the value is checked first and written to the target
 * afterwards. A member that is absent or throws therefore leaves the target untouched, and the
 * bool result tells the caller whether something was read.
 */
#include "engine/scene/SceneFields.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/Component.h"
#include "engine/core/FieldReader.h"

namespace keel::engine::fields {
namespace {

// The member as an array of three numbers, nullptr when absent.
const nlohmann::json* ThreeNumbers(const nlohmann::json& fields, std::string_view component, const char* member) {
    const auto it = fields.find(member);
    if (it == fields.end()) return nullptr;
    // A member that is present but null is not an array, so it throws instead of counting as
    // absent.
    const bool numbers = it->is_array() && it->size() == 3 &&
                         std::all_of(it->begin(), it->end(), [](const auto& v) { return v.is_number(); });
    if (!numbers) throw std::invalid_argument(fmt::format("{}.{} must be three numbers", component, member));
    return &*it;
}

}  // namespace

bool ReadVector3(const nlohmann::json& fields, std::string_view component, const char* member, Vector3& out) {
    const auto* v = ThreeNumbers(fields, component, member);
    if (v == nullptr) return false;
    out = {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()};
    return true;
}

bool ReadIndex(const nlohmann::json& fields, std::string_view component, const char* member, int last, int& out) {
    // Read into a local so that an out-of-range number never reaches out; ReadEnum relies on this
    // range check before its cast.
    int value = 0;
    if (!ReadInt(fields, component, member, value)) return false;
    if (value < 0 || value > last)
        throw std::invalid_argument(fmt::format("{}.{} must be 0 to {}", component, member, last));
    out = value;
    return true;
}

void ReadEnabled(const nlohmann::json& fields, std::string_view component, Component& target) {
    // SetEnabled is called only when the member is present, so a template without it causes no
    // call.
    if (bool enabled = target.Enabled(); ReadBool(fields, component, "enabled", enabled)) target.SetEnabled(enabled);
}

}  // namespace keel::engine::fields
