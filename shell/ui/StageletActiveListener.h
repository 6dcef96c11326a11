#pragma once
// Reports the component's enabling and disabling (its object's activation included) through
// enableEvent(true / false). _StageletActiveListener::ListenActiveEvent puts one on an object.
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/SceneObject.h"

namespace keel {

class StageletActiveListener : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "StageletActiveListener";

    std::function<void(bool)> enableEvent;

    void ListenEnableDisableEvent(std::function<void(bool)> a) { enableEvent = std::move(a); }

    void OnEnable() override {
        if (enableEvent) enableEvent(true);
    }
    void OnDisable() override {
        if (enableEvent) enableEvent(false);
    }
};

namespace _StageletActiveListener {

// Finds the object's StageletActiveListener (adding one when missing) and sets its callback,
// replacing any earlier one.
StageletActiveListener& ListenActiveEvent(engine::SceneObject& obj, std::function<void(bool)> active);
StageletActiveListener& ListenActiveEvent(engine::Node& obj, std::function<void(bool)> active);

}  // namespace _StageletActiveListener

}  // namespace keel
