#pragma once
// Frame time of the running Player. Scaled values follow the time scale; "real" time is the sum
// of the unscaled frame durations the loop measured (so it is deterministic under Player::Step).
// Outside a running Player every value reads as 0 (time scale 1).
#include <cstdint>

namespace keel::engine {

class Time {
public:
    static float DeltaTime();
    static float UnscaledDeltaTime();
    static float TimeScale();
    static void SetTimeScale(float scale);
    // Scaled time since start-up.
    static float ElapsedTime() { return static_cast<float>(ElapsedTimeAsDouble()); }
    static double ElapsedTimeAsDouble();
    static float UnscaledTime() { return RealtimeSinceStartup(); }
    static float RealtimeSinceStartup() { return static_cast<float>(RealtimeSinceStartupAsDouble()); }
    static double RealtimeSinceStartupAsDouble();
    // Scaled time since the active scene was loaded.
    static float TimeSinceLevelLoad();
    // Frames completed so far: 0 during the first frame.
    static int64_t FrameCount();
};

struct TimeState {
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    double elapsed = 0;
    double realtime = 0;
    double sceneLoadedAt = 0;
    int64_t frameCount = 0;

    void Advance(float dt) {
        unscaledDeltaTime = dt;
        deltaTime = dt * timeScale;
        elapsed += deltaTime;
        realtime += dt;
    }
};

}  // namespace keel::engine
