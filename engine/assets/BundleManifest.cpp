/*
 * Turns a bundle manifest's JSON text into a list of bundles with the names each depends on, and
 * answers dependency questions from it. Parsing checks the shape of the text and hands the entries
 * to the constructor, which indexes them by name; lookups go through that index back into the
 * list. Malformed text and duplicate names throw AssetError, while asking about an unknown bundle
 * gives an empty result.
 */
#include "engine/assets/BundleManifest.h"

#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/BoundedJson.h"

namespace keel::engine {

BundleManifest::BundleManifest(std::string name, std::vector<Entry> entries)
    : Asset(kType, std::move(name)), entries_(std::move(entries)) {
    // The index stores positions in entries_, so the order of entries_ must not change once this
    // loop has run.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!index_.emplace(entries_[i].name, i).second)
            throw AssetError("bundle manifest lists " + entries_[i].name + " twice");
}

std::shared_ptr<BundleManifest> BundleManifest::FromJsonText(std::string name, std::string_view text) {
    const auto read = ReadJson(text, {kMaxTextBytes, JsonLimits{}.maxDepth, JsonLimits{}.maxValues});
    // NotJson passes through here so that it gets the same message as valid JSON whose top level
    // is not an object; other faults report the reader's detail.
    if (read.fault != JsonFault::None && read.fault != JsonFault::NotJson)
        throw AssetError("bundle manifest " + read.detail);
    const nlohmann::json& data = read.value;
    if (!read || !data.is_object()) throw AssetError("bundle manifest is not a JSON object");
    const auto bundles = data.find("bundles");
    if (bundles == data.end() || !bundles->is_array()) throw AssetError("bundle manifest has no bundles array");
    std::vector<Entry> entries;
    for (const auto& b : *bundles) {
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string())
            throw AssetError("bundle manifest entry without a name");
        Entry entry{b["name"].get<std::string>(), {}};
        // A missing key means no dependencies, but a key that is present must hold an array, so
        // null is refused.
        if (auto deps = b.find("dependencies"); deps != b.end()) {
            if (!deps->is_array()) throw AssetError("dependencies of " + entry.name + " are not an array");
            for (const auto& d : *deps) {
                if (!d.is_string()) throw AssetError("dependency of " + entry.name + " is not a name");
                entry.dependencies.push_back(d.get<std::string>());
            }
        }
        entries.push_back(std::move(entry));
    }
    return std::make_shared<BundleManifest>(std::move(name), std::move(entries));
}

std::string BundleManifest::ToJsonText() const {
    // Starting from an explicit array makes an empty manifest write [], which FromJsonText
    // accepts; a null would be refused.
    auto bundles = nlohmann::json::array();
    for (const auto& e : entries_) bundles.push_back({{"name", e.name}, {"dependencies", e.dependencies}});
    return nlohmann::json{{"bundles", std::move(bundles)}}.dump(2);
}

std::vector<std::string> BundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& e : entries_) names.push_back(e.name);
    return names;
}

const BundleManifest::Entry* BundleManifest::Find(std::string_view bundle) const {
    const auto it = index_.find(bundle);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

std::vector<std::string> BundleManifest::GetDirectDependencies(std::string_view bundle) const {
    const Entry* e = Find(bundle);
    return e ? e->dependencies : std::vector<std::string>{};
}

std::vector<std::string> BundleManifest::GetAllDependencies(std::string_view bundle) const {
    // Depth-first, post-order, with an explicit stack so a long chain cannot exhaust the call
    // stack; a bundle is marked when first reached, which also ends every cycle.
    std::vector<std::string> order;
    // The asked bundle counts as reached from the start, so a cycle back to it never lists it.
    std::set<std::string, std::less<>> reached{std::string(bundle)};
    struct Frame {
        const Entry* entry;
        size_t next;
    };
    std::vector<Frame> stack;
    if (const Entry* root = Find(bundle)) stack.push_back({root, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.entry->dependencies.size()) {
            // A bundle is listed after its dependencies, except the root at the bottom of the
            // stack. With A needing B and C, and B needing C, the result for A is C, B.
            if (stack.size() > 1) order.push_back(top.entry->name);
            stack.pop_back();
            continue;
        }
        const std::string& dep = top.entry->dependencies[top.next++];
        if (!reached.insert(dep).second) continue;
        if (const Entry* child = Find(dep)) {
            // This may reallocate the stack and invalidate top, so next is advanced before it.
            stack.push_back({child, 0});
        } else {
            order.push_back(dep);  // named but not described: nothing further to follow
        }
    }
    return order;
}

}  // namespace keel::engine
