#pragma once
// Reports the component's enabling and disabling (its object's activation included) through
// enableEvent(true / false). StageletActiveListenerExtensions::ListenActiveEvent puts one on an
// object; the logic module calls it by the name _StageletActiveListener::ListenActiveEvent.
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

namespace StageletActiveListenerExtensions {

// Finds the object's StageletActiveListener (adding one when missing) and sets its callback,
// replacing any earlier one.
StageletActiveListener& ListenActiveEvent(engine::SceneObject& obj, std::function<void(bool)> active);
StageletActiveListener& ListenActiveEvent(engine::Node& obj, std::function<void(bool)> active);

}  // namespace StageletActiveListenerExtensions

// The logic module's interface fixes this spelling, although an underscore followed by a capital
// is reserved to the implementation in every scope. It is kept as an alias only, so that code of
// our own can use the conforming name above and this is the one declaration that uses it.
namespace _StageletActiveListener = StageletActiveListenerExtensions;  // NOLINT(bugprone-reserved-identifier)

}  // namespace keel
