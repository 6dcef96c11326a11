#pragma once
// Assets that UI components have been given, by name, so that a copy of an object (made through
// its components' field values) gets the same sprite or font back: a component records each
// asset it is given and resolves a stored name against the record. Only weak references are
// kept; an asset nobody holds any more no longer resolves. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace keel::engine {

template <class T>
class KnownAssets {
public:
    static void Remember(const std::shared_ptr<T>& asset) {
        if (asset) Table()[asset->Name()] = asset;
    }
    static std::shared_ptr<T> Find(std::string_view name) {
        auto& table = Table();
        const auto it = table.find(name);
        if (it == table.end()) return nullptr;
        auto asset = it->second.lock();
        if (!asset) table.erase(it);
        return asset;
    }

private:
    static std::map<std::string, std::weak_ptr<T>, std::less<>>& Table() {
        static std::map<std::string, std::weak_ptr<T>, std::less<>> table;
        return table;
    }
};

}  // namespace keel::engine
