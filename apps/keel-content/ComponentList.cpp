#include "ComponentList.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>

#include "ComponentNotes.h"
#include "ContentFiles.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"

namespace keel::content {
namespace {

using json = nlohmann::json;

std::string Demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

std::string TypeName(const json& value) {
    switch (value.type()) {
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer";
        case json::value_t::number_float:
            return "number";
        case json::value_t::string:
            return "text";
        case json::value_t::boolean:
            return "true/false";
        case json::value_t::array:
            return value.size() > 0 && value.size() <= 4 &&
                           std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_number(); })
                       ? fmt::format("list of {} numbers", value.size())
                       : "list";
        case json::value_t::object:
            return "object";
        default:
            return "any";
    }
}

// A value as a template writes it; numbers held as float are shown at float precision (0.3,
// not 0.30000001192092896).
std::string Shown(const json& value) {
    if (value.is_number_float()) return fmt::format("{}", static_cast<float>(value.get<double>()));
    if (value.is_array()) {
        std::string out = "[";
        for (const json& item : value) out += (out.size() > 1 ? ", " : "") + Shown(item);
        return out + "]";
    }
    return value.dump();
}

int OriginRank(const std::string& origin) { return origin == "engine" ? 0 : origin == "shell" ? 1 : 2; }

}  // namespace

std::set<std::string> LoadModuleTypes(const std::filesystem::path& module) {
    const auto before = engine::ComponentRegistry::Global().Names();
    // Kept loaded for the life of the process: the registry holds functions of the module.
    if (dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
        const char* error = dlerror();
        throw ContentError(fmt::format("{}: the module does not load: {}", module.string(), error ? error : "?"));
    }
    std::set<std::string> added;
    for (const std::string& name : engine::ComponentRegistry::Global().Names())
        if (std::find(before.begin(), before.end(), name) == before.end()) added.insert(name);
    return added;
}

std::vector<ComponentInfo> ListComponents(const std::set<std::string>& moduleTypes) {
    const auto& registry = engine::ComponentRegistry::Global();
    engine::Player scratch;  // a world to make default instances in
    std::vector<ComponentInfo> list;
    std::set<std::string> names(moduleTypes);
    for (const std::string& name : registry.Names()) names.insert(name);
    for (const std::string& name : names) {
        ComponentInfo info;
        info.type = name;
        const auto* entry = registry.Find(name);
        if (moduleTypes.contains(name))
            info.origin = "module";
        else
            info.origin = Demangled(entry->type.name()).starts_with("keel::engine::") ? "engine" : "shell";
        if (entry != nullptr) {
            info.registered = true;
            info.takesFields = static_cast<bool>(entry->deserialize);
            info.listed = static_cast<bool>(entry->serialize);
            if (entry->serialize) {
                engine::SceneObject* object = engine::SceneObject::Create("[list]");
                const json fields = entry->serialize(*entry->add(*object));
                engine::Destroy(object);
                if (fields.is_object())
                    for (const auto& [field, value] : fields.items())
                        info.fields.push_back({field, TypeName(value), value, ""});
            }
        }
        list.push_back(std::move(info));
    }
    for (const ComponentNote& note : kComponentNotes) {
        auto type = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.type == note.type; });
        if (type == list.end())
            throw ContentError(fmt::format("component note for {}: no such type is registered", note.type));
        if (note.field.empty()) {
            type->note = note.text;
            continue;
        }
        auto field = std::find_if(type->fields.begin(), type->fields.end(),
                                  [&](const FieldInfo& f) { return f.name == note.field; });
        if (field == type->fields.end())
            throw ContentError(
                fmt::format("component note for {}.{}: the type has no such field", note.type, note.field));
        field->note = note.text;
    }
    std::stable_sort(list.begin(), list.end(), [](const ComponentInfo& a, const ComponentInfo& b) {
        return OriginRank(a.origin) < OriginRank(b.origin);
    });
    return list;
}

std::string ComponentsText(const std::vector<ComponentInfo>& components) {
    std::string out;
    for (const ComponentInfo& c : components) {
        out += fmt::format("{} ({})", c.type, c.origin);
        if (!c.note.empty()) out += ": " + c.note;
        out += "\n";
        if (!c.registered)
            out += "  fields not known (the module is not loaded; give --module)\n";
        else if (!c.takesFields && c.fields.empty())
            out += "  takes no fields\n";
        else if (!c.listed)
            out += "  fields not listed (the type does not write its fields back)\n";
        for (const FieldInfo& f : c.fields) {
            out += fmt::format("  {}: {} = {}", f.name, f.type, Shown(f.defaultValue));
            if (!f.note.empty()) out += "  (" + f.note + ")";
            out += "\n";
        }
    }
    return out;
}

std::string ComponentsMarkdown(const std::vector<ComponentInfo>& components) {
    std::string out =
        "# Component reference\n\n"
        "<!-- Generated by `keel-content components --markdown` (scripts/gen-docs); do not edit. -->\n\n"
        "Every component type a template may name, with its fields. A field's type and default are\n"
        "what a default instance of the type writes back; a field left out of a template keeps its\n"
        "default; numbers of any kind are accepted for a number field. UI positions and sizes are in\n"
        "canvas pixels (a root canvas is the screen, y up), world positions in world units; see\n"
        "[making content](making-content.md). `keel-content components --module logic.so` lists a\n"
        "logic module's own types as well.\n";
    std::string origin;
    for (const ComponentInfo& c : components) {
        if (c.origin != origin) {
            origin = c.origin;
            out += fmt::format("\n## {} types\n", origin == "engine"  ? "Engine"
                                                  : origin == "shell" ? "Shell"
                                                                      : "Logic module");
        }
        out += fmt::format("\n### {}\n\n", c.type);
        if (!c.note.empty())
            out += fmt::format("{}{}.\n\n", static_cast<char>(std::toupper(static_cast<unsigned char>(c.note[0]))),
                               c.note.substr(1));
        if (!c.registered) {
            out += "Named in components.json; its fields are not known without the module.\n";
            continue;
        }
        if (!c.takesFields && c.fields.empty()) {
            out += "Takes no fields.\n";
            continue;
        }
        if (!c.listed) {
            out += "Takes fields, but does not write them back, so they are not listed here.\n";
            continue;
        }
        out += "| field | type | default | note |\n|---|---|---|---|\n";
        for (const FieldInfo& f : c.fields) {
            std::string shown = Shown(f.defaultValue);
            std::replace(shown.begin(), shown.end(), '|', '/');
            out += fmt::format("| `{}` | {} | `{}` | {} |\n", f.name, f.type, shown, f.note);
        }
    }
    return out;
}

}  // namespace keel::content
