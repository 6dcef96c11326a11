/*
 * Walks a template's JSON from the root object down, throwing ContentError at the first thing that
 * cannot be built and sending mere drawing mistakes to a warning sink shared by the process. At
 * each object the components are checked first, then the drawing warnings, then the children,
 * which inherit a copy of what the objects above provide. Fields are compared with those a default
 * instance serialises to; that instance is made once per type in a scratch player and its fields
 * are cached.
 */
#include "TemplateChecker.h"

#include <fmt/format.h>

#include "ContentFiles.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/Resources.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"

namespace keel::content {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Numbers of any kind are interchangeable in fields (1 for 1.0); everything else must match.
bool SameKind(const json& value, const json& expected) {
    // The JSON library gives signed, unsigned and floating numbers separate types, so comparing
    // type() alone would refuse one for another.
    if (value.is_number() && expected.is_number()) return true;
    return value.type() == expected.type();
}

TemplateChecker::WarningSink& Sink() {
    // Built on first use and shared by every checker. There is no lock, hence the main thread rule
    // in the header.
    static TemplateChecker::WarningSink sink;
    return sink;
}

// The components of an object by type; the first of a type wins.
std::map<std::string, json> ComponentsByType(const json& object) {
    std::map<std::string, json> byType;
    for (const json& component : object.value("components", json::array()))
        if (component.is_object())
            byType.emplace(component.value("type", std::string()), component.value("fields", json::object()));
    return byType;
}

// A text field of a component's fields, or "" when it is absent or not a text.
std::string TextField(const json& fields, const char* name) {
    const auto it = fields.find(name);
    return it != fields.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void TemplateChecker::SetWarningSink(WarningSink sink) { Sink() = std::move(sink); }

void TemplateChecker::Warn(const std::string& text) const {
    if (Sink()) Sink()(text);
}

TemplateChecker::TemplateChecker(std::set<std::string> moduleTypes, std::set<std::string> bundles,
                                 std::set<std::string> assets)
    : moduleTypes_(std::move(moduleTypes)), bundles_(std::move(bundles)), assets_(std::move(assets)) {}

// Defined here because the header only declares engine::Player, and destroying the unique_ptr
// needs the complete type.
TemplateChecker::~TemplateChecker() = default;

std::set<std::string> TemplateChecker::ModuleTypes(const fs::path& assetsDir) {
    const fs::path file = assetsDir / "components.json";
    if (!fs::exists(file)) return {};
    // With exceptions turned off, broken text parses to a discarded value. That is no array, so it
    // ends in the same error below as a list of the wrong shape.
    const json list = json::parse(ReadFileText(file), nullptr, false);
    std::set<std::string> names;
    if (list.is_array())
        for (const json& name : list)
            if (name.is_string()) names.insert(name.get<std::string>());
    // The loop skips entries that are not texts and the set drops repeats, so the sizes agree only
    // when every entry is a distinct text: ["A", "A"] gives 1 name for 2 entries and is refused.
    if (!list.is_array() || names.size() != list.size())
        throw ContentError(file.string() + " must be a list of component type names");
    return names;
}

void TemplateChecker::Check(const fs::path& file, const json& root) {
    Above above;
    // Decided once from the root's own name and handed down; an object named "Canvas" further
    // below does not set it.
    above.rootCanvas = root.value("name", std::string()) == "Canvas";
    CheckObject(file, root, root.value("name", std::string("?")), above);
}

// above is passed by value, so what this object adds reaches its children but not its siblings.
void TemplateChecker::CheckObject(const fs::path& file, const json& object, const std::string& path, Above above) {
    const std::string where = fmt::format("{}: {}", file.string(), path);
    // Runs over the raw list, not the map made next, because the map keeps only the first
    // component of a type and a second one must be checked too.
    for (const json& component : object.value("components", json::array())) CheckComponent(where, component);
    const auto components = ComponentsByType(object);
    if (components.contains("Canvas")) {
        above.canvas = true;
        // Assigned, not or-ed: the nearest Canvas decides, so an inner Canvas without a raycaster
        // cancels one found further up.
        above.raycaster = components.contains("GraphicRaycaster");
    }
    WarnAboutDrawing(where, object, above);
    for (const json& child : object.value("children", json::array()))
        CheckObject(file, child, path + "/" + child.value("name", std::string("?")), above);
}

void TemplateChecker::WarnAboutDrawing(const std::string& where, const json& object, const Above& above) {
    const auto components = ComponentsByType(object);
    const bool rect = components.contains("UIRect");
    for (const char* graphic : {"Image", "TextLabel"}) {
        if (!components.contains(graphic)) continue;
        if (!rect) Warn(fmt::format("{}: {} draws nothing: the object has no UIRect", where, graphic));
    }
    // One warning per object is enough, since the cause is the same: an object with both an Image
    // and a UIRect is named for its Image only.
    if (above.rootCanvas && !above.canvas)
        for (const char* type : {"Image", "TextLabel", "UIRect"})
            if (components.contains(type)) {
                Warn(fmt::format("{}: {} draws nothing: no Canvas on the object or above it", where, type));
                break;
            }
    if (above.canvas && !above.raycaster)
        for (const char* type : {"Button", "Toggle", "EventTrigger"})
            if (components.contains(type))
                Warn(fmt::format("{}: {} cannot be clicked: its Canvas has no GraphicRaycaster", where, type));
    if (const auto image = components.find("Image"); image != components.end()) {
        const std::string sprite = TextField(image->second, "sprite");
        if (!sprite.empty() && !assets_.contains(sprite))
            Warn(fmt::format("{}: Image shows no sprite: {} is no sprite of this build (<bundle>/<path>)", where,
                             sprite));
        const json color = image->second.value("color", json::array());
        // Only a list of four whose last number is 0 counts as transparent. A missing colour
        // becomes an empty list and gives no warning.
        const bool clear = color.is_array() && color.size() == 4 && color[3].is_number() && color[3] == 0;
        if (sprite.empty() && clear && !image->second.value("raycastTarget", true))
            Warn(fmt::format("{}: Image draws nothing: no sprite, a transparent colour and no clicks", where));
    }
    if (const auto label = components.find("TextLabel"); label != components.end()) {
        const std::string font = TextField(label->second, "font");
        // The build turns font files into text assets, so no name but the built-in one finds a font.
        if (!font.empty() && font != engine::Resources::kBuiltinFontName)
            Warn(
                fmt::format("{}: TextLabel falls back to the built-in font: {} is no font of this build", where, font));
    }
}

void TemplateChecker::CheckComponent(const std::string& where, const json& component) {
    const std::string type = component.value("type", std::string());
    const json fields = component.value("fields", json::object());
    const std::string at = fmt::format("{}: component {}", where, type);
    // Comes before the early returns below, so that module types and types without a serializer
    // still have their asset references checked.
    CheckReferences(at, fields);
    if (moduleTypes_.contains(type)) return;
    if (engine::ComponentRegistry::Global().Find(type) == nullptr)
        throw ContentError(fmt::format(
            "{}: unknown component type {} (not an engine type; list the logic module's types in components.json)",
            where, type));
    // A type that does not write its fields back (no serializer) names none to check against.
    if (engine::ComponentRegistry::Global().Find(type)->serialize == nullptr) return;
    const json& defaults = DefaultFields(type);
    for (const auto& [name, value] : fields.items()) {
        const auto expected = defaults.find(name);
        if (expected == defaults.end()) throw ContentError(fmt::format("{}: unknown field {}", at, name));
        if (!SameKind(value, *expected))
            throw ContentError(
                fmt::format("{}: field {} must be a {}, not {}", at, name, expected->type_name(), value.dump()));
    }
}

void TemplateChecker::CheckReferences(const std::string& where, const json& value) {
    if (value.is_structured()) {
        // Iterating a JSON object yields its values, so texts are found at any depth while the
        // keys are not tested.
        for (const json& item : value) CheckReferences(where, item);
        return;
    }
    if (!value.is_string()) return;
    const std::string& text = value.get_ref<const std::string&>();
    const auto slash = text.find('/');
    // Only the part before the first slash is looked up. With a bundle named "ui", "ui/icon" must
    // be an asset, while "and/or" passes as plain text unless a bundle is named "and".
    if (slash == std::string::npos || !bundles_.contains(text.substr(0, slash))) return;
    if (!assets_.contains(text)) throw ContentError(fmt::format("{}: {} is no asset of this build", where, text));
}

// The returned reference stays valid while other types are added, because a std::map does not move
// its elements. The type must be registered: entry is used without a null test, and CheckComponent
// has looked it up before calling.
const json& TemplateChecker::DefaultFields(const std::string& type) {
    if (const auto known = defaults_.find(type); known != defaults_.end()) return known->second;
    // Made only when a type's defaults are first needed, and kept for the following types. It must
    // exist before the object below is created.
    if (scratch_ == nullptr) scratch_ = std::make_unique<engine::Player>();
    const auto* entry = engine::ComponentRegistry::Global().Find(type);
    json fields = json::object();
    if (entry->serialize) {
        engine::SceneObject* object = engine::SceneObject::Create("[check]");
        fields = entry->serialize(*entry->add(*object));
        engine::Destroy(object);
    }
    // A serializer that yields no object leaves the type without fields, so any field a template
    // gives it is reported as unknown.
    if (!fields.is_object()) fields = json::object();
    return defaults_.emplace(type, std::move(fields)).first->second;
}

}  // namespace keel::content
