// A logic module whose root component throws in Start, where the game would take over.
#include <stdexcept>

#include "engine/assets/ComponentRegistry.h"

namespace {

class LogicSample : public keel::engine::Component {
public:
    void Start() override { throw std::runtime_error("the level file is missing"); }
};

[[maybe_unused]] const bool kRegistered = [] {
    keel::engine::ComponentRegistry::Global().Register<LogicSample>("LogicSample");
    return true;
}();

}  // namespace
