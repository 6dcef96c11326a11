#pragma once
// The component types a template may name, with their fields, read from the component registry
// itself: each type's fields, their JSON types and their defaults are what a default instance
// of the type serialises to, so the list cannot disagree with what the player reads. A short
// note per field (its unit, its codes) comes from a table beside the list; a note naming a type
// or field the registry does not have is an error, so the table cannot outlive a renamed field.
//
// Engine and shell types are registered by the libraries keel-content links. A logic module's
// types are registered when its shared object is loaded (LoadModuleTypes), which runs its static
// initialisers in this process: give only a module you built yourself.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace keel::content {

struct FieldInfo {
    std::string name;
    std::string type;  // "number", "integer", "text", "true/false", "list", "object"
    nlohmann::json defaultValue;
    std::string note;  // unit, codes or meaning; may be empty
};

struct ComponentInfo {
    std::string type;
    std::string origin;        // "engine", "shell" or "module"
    bool registered = false;   // false: only named by a components.json, its module not loaded
    bool takesFields = false;  // the type reads template fields
    bool listed = false;       // its fields are known (it writes them back)
    std::vector<FieldInfo> fields;
    std::string note;
};

// Loads a logic module so that its types register; returns the names it added. Throws
// ContentError when the module does not load.
std::set<std::string> LoadModuleTypes(const std::filesystem::path& module);

// Every registered type, sorted by origin (engine, shell, module) and name. moduleTypes: names
// that count as the module's (those LoadModuleTypes added, or a components.json's list); a name
// listed but not registered is given with listed = false. Throws ContentError when the note
// table names a type or field that is not registered.
std::vector<ComponentInfo> ListComponents(const std::set<std::string>& moduleTypes);

// The list as plain text (one block per type) or as the Markdown reference page.
std::string ComponentsText(const std::vector<ComponentInfo>& components);
std::string ComponentsMarkdown(const std::vector<ComponentInfo>& components);

}  // namespace keel::content
