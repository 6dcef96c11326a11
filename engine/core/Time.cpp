/*
 * Forwards each call to the TimeState of the current Player, looked up anew every time, so nothing
 * is cached between calls.
 */
#include "engine/core/Time.h"

#include "engine/core/Player.h"

namespace keel::engine {
namespace {

const TimeState& State() {
    static const TimeState idle;
    Player* p = Player::CurrentOrNull();
    return p != nullptr ? p->GetTime() : idle;
}

}  // namespace

float Time::DeltaTime() { return State().deltaTime; }
float Time::UnscaledDeltaTime() { return State().unscaledDeltaTime; }
float Time::TimeScale() { return State().timeScale; }
void Time::SetTimeScale(float scale) {
    // The current deltaTime keeps its value; a new scale counts from the next Advance.
    if (Player* p = Player::CurrentOrNull()) p->GetTime().timeScale = scale < 0 ? 0 : scale;
}
double Time::ElapsedTimeAsDouble() { return State().elapsed; }
double Time::RealtimeSinceStartupAsDouble() { return State().realtime; }
// Subtracts as doubles and narrows last, which keeps small differences between large times
// precise.
float Time::TimeSinceLevelLoad() { return static_cast<float>(State().elapsed - State().sceneLoadedAt); }
int64_t Time::FrameCount() { return State().frameCount; }

}  // namespace keel::engine
