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
#include <filesystem>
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

    // Throws ContentError "<file>: <object path>: <problem>".
    void Check(const std::filesystem::path& file, const nlohmann::json& root);

    // The module types of a source tree: its components.json, or none.
    static std::set<std::string> ModuleTypes(const std::filesystem::path& assetsDir);

private:
    void CheckObject(const std::filesystem::path& file, const nlohmann::json& object, const std::string& path);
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
