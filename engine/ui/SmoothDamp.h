#pragma once
// A critically damped spring towards a target: the value reaches it in about smoothTime seconds
// without overshooting; velocity carries the motion from call to call.
namespace keel::engine {

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime);

}  // namespace keel::engine
