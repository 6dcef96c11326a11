// A logic module for the hot-load tests, built twice (KEEL_TEST_MODULE "a" and "b"). Its static
// initialiser registers the component type "Greeter_<variant>" and logs; a template naming that
// type then runs the module's code inside the frame loop.
#include <string>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Log.h"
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

const bool kRegistered = [] {
    keel::engine::ComponentRegistry::Global().Register<Greeter>("Greeter_" + kName);
    keel::engine::Log::Info("module " + kName + " initialised");
    return true;
}();

}  // namespace

extern "C" const char* keel_test_module_name() { return kRegistered ? kName.c_str() : nullptr; }
