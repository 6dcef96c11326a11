/*
 * Attaches a callback to an object's enabling and disabling; the Node overload forwards to the
 * node's scene object.
 */
#include "shell/ui/StageletActiveListener.h"

namespace keel {

using namespace engine;

namespace StageletActiveListenerExtensions {

StageletActiveListener& ListenActiveEvent(SceneObject& obj, std::function<void(bool)> active) {
    auto* listener = obj.GetOrAddComponent<StageletActiveListener>();
    // Set after the component is in place, so an OnEnable raised while adding it has no callback
    // to run.
    listener->ListenEnableDisableEvent(std::move(active));
    return *listener;
}

StageletActiveListener& ListenActiveEvent(Node& obj, std::function<void(bool)> active) {
    return ListenActiveEvent(obj.GetSceneObject(), std::move(active));
}

}  // namespace StageletActiveListenerExtensions

}  // namespace keel
