// A logic module whose registration throws while the player loads it.
#include <stdexcept>

#include "engine/assets/ComponentRegistry.h"

namespace {

class LogicSample : public keel::engine::Component {};

[[maybe_unused]] const bool kRegistered = [] {
    keel::engine::ComponentRegistry::Global().Register<LogicSample>("LogicSample");
    throw std::runtime_error("no level table");
    return true;
}();

}  // namespace
