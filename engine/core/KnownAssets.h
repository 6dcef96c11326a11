#pragma once
// Assets that components have been given, by name, so that a copy of an object (made through its
// components' field values) gets the same sprite or font back: a component records each asset it
// is given and resolves a stored name against the record. Only weak references are kept; an asset
// nobody holds any more no longer resolves. One table per asset type, kept in KnownAssets.cpp;
// components write and read it on the main thread only.
#include <memory>
#include <string_view>
#include <typeindex>
#include <typeinfo>

namespace keel::engine {

namespace detail {
void RememberAsset(std::type_index type, std::string_view name, std::shared_ptr<void> asset);
std::shared_ptr<void> FindAsset(std::type_index type, std::string_view name);
}  // namespace detail

template <class T>
class KnownAssets {
public:
    static void Remember(const std::shared_ptr<T>& asset) {
        if (asset) detail::RememberAsset(typeid(T), asset->Name(), asset);
    }
    static std::shared_ptr<T> Find(std::string_view name) {
        return std::static_pointer_cast<T>(detail::FindAsset(typeid(T), name));
    }
};

}  // namespace keel::engine
