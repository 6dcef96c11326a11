/*
 * Forwards the bridge's static accessors to one holder, keyed by the interface and its fallback
 * type, so that installing and reading act on the same bridge.
 */
#include "engine/java/JavaBridge.h"

#include <utility>

#include "engine/core/Installed.h"
#include "engine/java/InProcessBridge.h"

namespace keel::engine {

JavaBridge& JavaBridge::Current() { return detail::Installed<JavaBridge, InProcessBridge>::Current(); }

std::shared_ptr<JavaBridge> JavaBridge::CurrentShared() {
    return detail::Installed<JavaBridge, InProcessBridge>::Shared();
}

void JavaBridge::Install(std::shared_ptr<JavaBridge> bridge) {
    detail::Installed<JavaBridge, InProcessBridge>::Install(std::move(bridge));
}

}  // namespace keel::engine
