#pragma once
// Component types compiled into a shared object of their own, as a logic module's components
// are: the frame loop in keel_engine reaches their hooks across shared objects that the loader
// maps next to each other. (A type defined in the benchmark program itself sits in the program
// image, far from the libraries; on some processors an indirect call over that distance costs
// several times a near one, which no module component pays.)
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace keel::bench {

struct ModuleEmpty : engine::Component {
    void Update() override;
};
// Adds a ModuleEmpty from this shared object's code, as a logic module adds its components
// (directly, or through the templates of the types it registers).
ModuleEmpty* AddModuleEmpty(engine::SceneObject& object);

// Plain virtual calls made from this shared object, for types the caller defines: the baseline
// that pays the same distance as the frame loop calling components of the benchmark program.
struct PlainHook {
    virtual ~PlainHook() = default;
    virtual void Update() = 0;
};
void UpdateAll(const std::vector<std::unique_ptr<PlainHook>>& hooks);

}  // namespace keel::bench
