#pragma once
// The walk functions of the Update and LateUpdate passes. Hidden visibility gives every program
// and shared object a copy of its own, so the components added by one image's code form runs
// that are walked by that image's copy: the pass's virtual calls are made from code next to the
// hooks they reach rather than from keel_engine. Each component's flag is read when its turn
// comes, so a hook that disables a later component of the run is seen; a hook that throws is
// logged and the run goes on with the next component. A component thus relies on the code of the
// image that added it as well as its type's: logic modules are never unloaded.
#include <cstddef>

#include "engine/core/Component.h"

namespace keel::engine::detail {

// Logs the exception being handled as thrown by hook of component. Call only inside a catch block.
void ReportHookFailure(const char* hook, const Component& component);

struct [[gnu::visibility("hidden")]] PassWalks{
    static void Update(Component* const* items, size_t count){Walk<&Component::Update>(items, count, "Update");
}  // namespace keel::engine::detail
static void LateUpdate(Component* const* items, size_t count) {
    Walk<&Component::LateUpdate>(items, count, "LateUpdate");
}

private:
template <void (Component::*Hook)()>
static void Walk(Component* const* items, size_t count, const char* hook) {
    for (size_t i = 0; i < count; ++i) {
        Component* c = items[i];
        if (!c->ticks_) continue;
        try {
            (c->*Hook)();
        } catch (...) {
            ReportHookFailure(hook, *c);
        }
    }
}
}
;

}  // namespace keel::engine::detail
