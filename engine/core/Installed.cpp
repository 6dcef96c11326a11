/*
 * Keeps one shared instance per service type in a map behind a single mutex, filling an empty slot
 * on the first request.
 */
#include "engine/core/Installed.h"

#include <map>
#include <mutex>
#include <utility>

namespace keel::engine::detail {
namespace {

struct Slots {
    std::mutex mutex;
    std::map<std::type_index, std::shared_ptr<void>> installed;
};

Slots& AllSlots() {
    static Slots slots;
    return slots;
}

}  // namespace

std::shared_ptr<void> SharedService(std::type_index service, std::shared_ptr<void> (*makeDefault)()) {
    Slots& slots = AllSlots();
    const std::lock_guard lock(slots.mutex);
    auto& slot = slots.installed[service];
    // Made under the lock, so two threads cannot each make one; makeDefault must not ask for a
    // service itself, as the mutex is not recursive.
    if (!slot) slot = makeDefault();
    return slot;
}

void InstallService(std::type_index service, std::shared_ptr<void> instance) {
    Slots& slots = AllSlots();
    const std::lock_guard lock(slots.mutex);
    slots.installed[service] = std::move(instance);
}

}  // namespace keel::engine::detail
