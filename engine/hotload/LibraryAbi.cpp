#include "engine/hotload/LibraryAbi.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace keel::engine {
namespace {

// Libraries register from static initialisers, possibly while a module is being loaded on
// another thread, so the table is locked; it lives in a function so that it exists before the
// first registration whatever the initialisation order.
// A deque, so the records that FindLibraryAbi hands out stay where they are.
struct Registry {
    std::mutex mutex;
    std::deque<LibraryAbi> libraries;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

bool RegisterLibraryAbi(const LibraryAbi& abi) {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const bool known = std::any_of(registry.libraries.begin(), registry.libraries.end(),
                                   [&](const LibraryAbi& l) { return l.library == abi.library; });
    if (known) return false;
    registry.libraries.push_back(abi);
    return true;
}

const LibraryAbi* FindLibraryAbi(std::string_view library) {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (const auto& l : registry.libraries)
        if (l.library == library) return &l;
    return nullptr;
}

std::optional<std::string_view> AbiFingerprint(std::string_view library) {
    if (const auto* abi = FindLibraryAbi(library)) return abi->fingerprint;
    return std::nullopt;
}

std::vector<std::string_view> AbiLibraries() {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<std::string_view> names;
    for (const auto& l : registry.libraries) names.push_back(l.library);
    return names;
}

}  // namespace keel::engine
