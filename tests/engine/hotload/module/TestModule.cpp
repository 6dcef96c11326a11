// A logic module for the hot-load tests, built twice (KEEL_TEST_MODULE "a" and "b"). Loading it
// logs from a static initialiser; keel_test_module_build puts a component of the module's own
// type on a new scene object, so the test sees the module's code run inside the frame loop.
#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/TextLabel.h"

namespace {

const std::string kName = KEEL_TEST_MODULE;

class Greeter : public keel::engine::Component {
public:
    void Start() override {
        GetSceneObject().GetComponent<keel::engine::TextLabel>()->SetText("hello from " + kName);
        keel::engine::Log::Info("module " + kName + " started");
    }
};

const bool kAnnounced = [] {
    keel::engine::Log::Info("module " + kName + " initialised");
    return true;
}();

}  // namespace

extern "C" keel::engine::SceneObject* keel_test_module_build() {
    auto* object = keel::engine::SceneObject::Create("Canvas");
    object->AddComponent<keel::engine::TextLabel>();
    object->AddComponent<Greeter>();
    return object;
}

extern "C" const char* keel_test_module_name() { return kAnnounced ? kName.c_str() : nullptr; }
