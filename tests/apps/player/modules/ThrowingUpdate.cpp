// A logic module that takes over, throws out of its Update in its first frames and then goes on
// and quits by itself, as a game whose level fails to load but keeps its menu does.
#include <stdexcept>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Application.h"

namespace {

class LogicSample : public keel::engine::Component {
public:
    void Update() override {
        ++frames_;
        if (frames_ == 3) throw std::runtime_error("the first level did not load");
        if (frames_ == 10) keel::engine::Application::Quit();
    }

private:
    int frames_ = 0;
};

[[maybe_unused]] const bool kRegistered = [] {
    keel::engine::ComponentRegistry::Global().Register<LogicSample>("LogicSample");
    return true;
}();

}  // namespace
