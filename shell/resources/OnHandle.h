#pragma once
// The per-item work of a loading queue: takes the item and a result action and returns the
// routine that does the work, handing its result to the action at any point before it ends.
// Returning no routine (an invalid Routine) makes the queue wait one frame instead.
#include <functional>

#include "engine/core/Routine.h"

namespace keel {

template <class TA, class TR>
using OnHandle = std::function<engine::Routine(TA item, std::function<void(TR)> result)>;

}  // namespace keel
