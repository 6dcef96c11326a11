/*
 * Checks trees of scene objects against their required form and against process-wide ceilings on
 * depth and count. Text passes two stages: a watcher counts scene objects while the parser runs,
 * so an oversized tree is stopped before it is fully built, and the Template constructor then
 * walks the finished tree to check its members. A tree passed straight to the constructor gets the
 * second stage alone. The ceilings live in atomics shared by both stages, so they can be changed
 * while other threads read templates.
 */
#include "engine/assets/Template.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <vector>

#include "engine/core/BoundedJson.h"

namespace keel::engine {
namespace {

// A missing member passes, since the three vectors are optional; a present one must be complete:
// [0, 90, 0] passes, [0, 90] throws.
void CheckVector(const nlohmann::json& object, const char* member, const std::string& where) {
    const auto it = object.find(member);
    if (it == object.end()) return;
    if (!it->is_array() || it->size() != 3 ||
        !std::all_of(it->begin(), it->end(), [](const auto& v) { return v.is_number(); }))
        throw AssetError(where + ": " + member + " must be three numbers");
}

std::atomic<int> maxDepth{TemplateLimits{}.maxDepth};
std::atomic<int64_t> maxNodes{TemplateLimits{}.maxNodes};

// One budget is passed by reference through the whole walk, so nodesLeft counts across all
// branches, while depth travels by value and belongs to a single branch.
struct Budget {
    int maxDepth;
    int64_t nodesLeft;
};

// Depth is 0 for the root. With maxDepth 64 an object at depth 64 passes and one at 65 throws. The
// test comes before the descent into the children, which also bounds the recursion.
void CheckObject(const nlohmann::json& object, const std::string& where, int depth, Budget& budget) {
    if (depth > budget.maxDepth)
        throw AssetError(fmt::format("{}: nested too deeply (more than {} levels)", where, budget.maxDepth));
    // With 100000 nodes allowed, the 100000th object brings the count to 0 and passes; the next
    // brings it to -1 and throws.
    if (--budget.nodesLeft < 0) throw AssetError(fmt::format("{}: more than {} scene objects", where, maxNodes.load()));
    if (!object.is_object()) throw AssetError(where + ": a scene object must be a JSON object");
    const auto name = object.find("name");
    if (name == object.end() || !name->is_string()) throw AssetError(where + ": scene object without a name");
    // The path grows by one name per level, so a message can point at an object such as "template
    // Menu/Canvas/Button".
    const std::string here = where + "/" + name->get<std::string>();
    if (auto active = object.find("active"); active != object.end() && !active->is_boolean())
        throw AssetError(here + ": active must be true or false");
    if (auto tag = object.find("tag"); tag != object.end() && !tag->is_string())
        throw AssetError(here + ": tag must be text");
    for (const char* member : {"position", "rotation", "scale"}) CheckVector(object, member, here);
    if (auto components = object.find("components"); components != object.end()) {
        if (!components->is_array()) throw AssetError(here + ": components must be an array");
        // Only the shape is checked: the type name is not looked up and the contents of fields are
        // not examined.
        for (const auto& c : *components) {
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                throw AssetError(here + ": component without a type");
            if (auto enabled = c.find("enabled"); enabled != c.end() && !enabled->is_boolean())
                throw AssetError(here + ": enabled of " + c["type"].get<std::string>() + " must be true or false");
            if (auto fields = c.find("fields"); fields != c.end() && !fields->is_object())
                throw AssetError(here + ": fields of " + c["type"].get<std::string>() + " must be an object");
        }
    }
    if (auto children = object.find("children"); children != object.end()) {
        if (!children->is_array()) throw AssetError(here + ": children must be an array");
        for (const auto& child : *children) CheckObject(child, here, depth + 1, budget);
    }
}

}  // namespace

Template::Template(std::string name, nlohmann::json root) : Asset(kType, std::move(name)), root_(std::move(root)) {
    // The limits are copied once, so a SetLimits call during the walk does not move the thresholds
    // it compares against. The error path uses Name() because the parameter has been moved from.
    Budget budget{maxDepth.load(), maxNodes.load()};
    CheckObject(root_, "template " + Name(), 0, budget);
}

TemplateLimits Template::Limits() { return {maxDepth.load(), maxNodes.load()}; }

void Template::SetLimits(const TemplateLimits& limits) {
    maxDepth = limits.maxDepth;
    maxNodes = limits.maxNodes;
}

namespace {

// Counts scene objects and their levels while the text is parsed, so a tree past the limits stops
// the parser there. A scene object is the outermost object or an object in the "children" array
// of a scene object.
class SceneObjectWatcher final : public JsonWatcher {
public:
    explicit SceneObjectWatcher(const TemplateLimits& limits) : limits_(limits) {}

    bool Open(bool isObject, const std::string* key) override {
        // With nothing open yet, the root is treated as an entry of a children array at depth -1,
        // which makes its own depth 0.
        const Kind parent = open_.empty() ? Kind::Children : open_.back().kind;
        const int depth = open_.empty() ? -1 : open_.back().depth;
        if (isObject && parent == Kind::Children) {
            if (depth + 1 > limits_.maxDepth)
                return Refuse(fmt::format("nested too deeply (more than {} levels)", limits_.maxDepth));
            if (++sceneObjects_ > limits_.maxNodes)
                return Refuse(fmt::format("more than {} scene objects", limits_.maxNodes));
            // The root gets depth 0, its children array keeps 0, and an object in that array gets
            // 1.
            open_.push_back({Kind::SceneObject, depth + 1});
        } else if (!isObject && parent == Kind::SceneObject && key != nullptr && *key == "children") {
            open_.push_back({Kind::Children, depth});
        } else {
            // Everything else is Other, and so is all that lies inside it. A "children" array
            // within component fields therefore does not count towards the limits.
            open_.push_back({Kind::Other, depth});
        }
        return true;
    }
    void Close() override { open_.pop_back(); }

    const std::optional<std::string>& Refusal() const { return refusal_; }

private:
    enum class Kind { SceneObject, Children, Other };
    struct Level {
        Kind kind;
        int depth;  // of the scene object this is or lies in
    };

    bool Refuse(std::string why) {
        refusal_ = std::move(why);
        return false;
    }

    TemplateLimits limits_;
    // One entry for each JSON object or array now open, innermost last; Close relies on Open
    // having pushed one.
    std::vector<Level> open_;
    int64_t sceneObjects_ = 0;
    std::optional<std::string> refusal_;
};

// Two JSON levels per level of scene objects (the object and its "children" array), and room for
// component fields below the deepest one.
JsonLimits TextLimits(const TemplateLimits& limits) {
    // With maxDepth 64 this gives 2 * 65 + 32 = 162 levels. The sum is done in 64 bits because
    // doubling a large setting could overflow an int; the result is capped at the int maximum
    // below.
    const int64_t levels = 2 * (int64_t{std::max(limits.maxDepth, 0)} + 1) + 32;
    return {Template::kMaxTextBytes, static_cast<int>(std::min<int64_t>(levels, std::numeric_limits<int>::max())),
            Template::kMaxValues};
}

}  // namespace

std::shared_ptr<Template> Template::FromJsonText(std::string name, std::string_view text) {
    const TemplateLimits limits = Limits();
    SceneObjectWatcher watcher(limits);
    auto read = ReadJson(text, TextLimits(limits), &watcher);
    // Tested before the reader's own faults, so a tree past the limits is reported with the
    // watcher's reason.
    if (watcher.Refusal()) throw AssetError("template " + name + ": " + *watcher.Refusal());
    if (read.fault == JsonFault::NotJson) throw AssetError("template " + name + " is not valid JSON");
    if (!read) throw AssetError("template " + name + " " + read.detail);
    return std::make_shared<Template>(std::move(name), std::move(read.value));
}

}  // namespace keel::engine
