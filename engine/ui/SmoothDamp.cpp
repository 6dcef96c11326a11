#include "engine/ui/SmoothDamp.h"

#include <algorithm>

namespace keel::engine {

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
    if (deltaTime <= 0) return current;
    smoothTime = std::max(0.0001F, smoothTime);
    const float omega = 2 / smoothTime;
    const float x = omega * deltaTime;
    // A polynomial close to exp(-x), cheap and stable for the step sizes of a frame.
    const float decay = 1 / (1 + x + 0.48F * x * x + 0.235F * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    // Arrived (or passed it): stop there.
    if ((target - current > 0) == (output > target)) {
        output = target;
        velocity = 0;
    }
    return output;
}

}  // namespace keel::engine
