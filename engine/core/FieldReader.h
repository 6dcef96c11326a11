#pragma once
// Reads typed members of a template's field object for components (UI and scene alike). A
// member that is absent leaves the target unchanged; one of the wrong form throws
// std::invalid_argument naming "<component>.<member>".
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"

namespace keel::engine::fields {

bool ReadBool(const nlohmann::json& fields, std::string_view component, const char* member, bool& out);
bool ReadFloat(const nlohmann::json& fields, std::string_view component, const char* member, float& out);
bool ReadInt(const nlohmann::json& fields, std::string_view component, const char* member, int& out);
bool ReadString(const nlohmann::json& fields, std::string_view component, const char* member, std::string& out);
bool ReadVector2(const nlohmann::json& fields, std::string_view component, const char* member, Vector2& out);
bool ReadColor(const nlohmann::json& fields, std::string_view component, const char* member, Color& out);
// Throws unless fields is a JSON object.
void RequireObject(const nlohmann::json& fields, std::string_view component);

}  // namespace keel::engine::fields
