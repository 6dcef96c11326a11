// A logic module that takes over and then dies by a signal a few frames later, as a module that
// corrupts memory does during its first seconds.
#include <csignal>

#include "engine/assets/ComponentRegistry.h"

namespace {

class LogicSample : public keel::engine::Component {
public:
    void Update() override {
        if (++frames_ == 5) std::raise(SIGKILL);
    }

private:
    int frames_ = 0;
};

[[maybe_unused]] const bool kRegistered = [] {
    keel::engine::ComponentRegistry::Global().Register<LogicSample>("LogicSample");
    return true;
}();

}  // namespace
