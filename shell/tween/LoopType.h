#pragma once
#include <cstdint>

namespace keel::MyTween {

// How a tween with more than one cycle runs its next cycle.
enum class LoopType : int32_t {
    Once = 0,      // each new cycle starts again from the start value
    PingPong = 1,  // start and end values swap at the end of every cycle
};

}  // namespace keel::MyTween
