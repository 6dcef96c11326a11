#pragma once
// Checks templates at build time, so a template of the wrong shape is a build error naming the
// file, the object path and the field instead of a silent no-op when the player builds it:
//  - every component type is registered with the engine's component registry, or is one of the
//    logic module's types named in the source tree's components.json (["LogicSample", ...]);
//  - every field of a registered type is one the type has, with a value of the type's JSON type
//    (what a default instance of the type serialises to);
//  - every text value that starts with a bundle name of this build and "/" names an asset of
//    that build (a texture's sprites count as "<texture>/<sprite name>").
// Module types are not loaded, so only their asset references are checked.
//
// It also warns, without failing the build, about what is legal but shows nothing on screen
// (the logic module may still add what is missing at run time):
//  - an Image or TextLabel on an object without a UIRect (it has no rectangle to draw in);
//  - in the root template "Canvas", a UIRect, Image or TextLabel with no Canvas on its object or
//    above it (nothing draws it);
//  - a Button, Toggle or EventTrigger below a Canvas without a GraphicRaycaster (no click finds it);
//  - an Image whose sprite names nothing of this build; a TextLabel whose font is not the
//    built-in one's name (a build makes no font assets);
//  - an Image without a sprite whose colour is fully transparent and that catches no clicks.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace keel::engine {
class Player;
}

namespace keel::content {

class TemplateChecker {
public:
    // moduleTypes: type names the logic module registers. bundles: every bundle of the build;
    // assets: every asset (and sprite) name of the build.
    TemplateChecker(std::set<std::string> moduleTypes, std::set<std::string> bundles, std::set<std::string> assets);
    ~TemplateChecker();

    // Throws ContentError "<file>: <object path>: <problem>". Warnings go to the warning sink.
    void Check(const std::filesystem::path& file, const nlohmann::json& root);

    // Where warnings ("<file>: <object path>: <what>") go: set by the program before it builds;
    // none (the default) drops them. Main thread only.
    using WarningSink = std::function<void(const std::string&)>;
    static void SetWarningSink(WarningSink sink);

    // The module types of a source tree: its components.json, or none.
    static std::set<std::string> ModuleTypes(const std::filesystem::path& assetsDir);

private:
    // What the objects above an object give it.
    struct Above {
        bool rootCanvas = false;  // in the root template "Canvas", whose objects need a Canvas to draw
        bool canvas = false;      // a Canvas on the object or above it
        bool raycaster = false;   // a GraphicRaycaster on the nearest Canvas's object
    };
    void CheckObject(const std::filesystem::path& file, const nlohmann::json& object, const std::string& path,
                     Above above);
    void WarnAboutDrawing(const std::string& where, const nlohmann::json& object, const Above& above);
    void Warn(const std::string& text) const;
    void CheckComponent(const std::string& where, const nlohmann::json& component);
    void CheckReferences(const std::string& where, const nlohmann::json& value);
    const nlohmann::json& DefaultFields(const std::string& type);

    std::set<std::string> moduleTypes_;
    std::set<std::string> bundles_;
    std::set<std::string> assets_;
    std::unique_ptr<engine::Player> scratch_;  // a world to make default instances in
    std::map<std::string, nlohmann::json> defaults_;
};

}  // namespace keel::content
