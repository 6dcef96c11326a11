/*
 * Maps names to weak references, one table per asset type, and drops a dead entry when a lookup
 * meets it.
 */
#include "engine/core/KnownAssets.h"

#include <map>
#include <string>
#include <utility>

namespace keel::engine::detail {
namespace {

using Table = std::map<std::string, std::weak_ptr<void>, std::less<>>;

// Written and read by components on the main thread.
Table& TableOf(std::type_index type) {
    static std::map<std::type_index, Table> tables;
    return tables[type];
}

}  // namespace

void RememberAsset(std::type_index type, std::string_view name, std::shared_ptr<void> asset) {
    // A name already present is overwritten, so the asset remembered last wins.
    TableOf(type).insert_or_assign(std::string(name), std::move(asset));
}

std::shared_ptr<void> FindAsset(std::type_index type, std::string_view name) {
    Table& table = TableOf(type);
    const auto it = table.find(name);
    if (it == table.end()) return nullptr;
    // Lock once and test the result: the asset is then held until the caller has it.
    auto asset = it->second.lock();
    if (!asset) table.erase(it);
    return asset;
}

}  // namespace keel::engine::detail
