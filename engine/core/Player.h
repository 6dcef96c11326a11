#pragma once
// The frame loop. Each frame, in order: a requested scene load takes effect; time advances;
// Start for components that have not had it; Update on every enabled component of every active
// object, in creation order; routines that are due resume; LateUpdate; end of frame: requested
// destructions are carried out (OnDisable, OnDestroy, removal), a requested quit delivers
// OnApplicationQuit, and the frame count goes up by one.
//
// One Player runs at a time (constructing a second one while one exists throws); it owns every
// scene object, component and routine, and destroys them when it goes away.
#include <cstdint>

#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace keel::engine {

class Player {
public:
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    static Player& Current();
    static Player* CurrentOrNull();

    // Runs exactly one frame lasting dt seconds of unscaled time.
    void Step(float dt);
    // Runs frames paced by the real clock until Quit; at most FrameRateCap() frames a second
    // (0: unthrottled). Returns the number of frames run.
    int64_t Run();
    // Ends Run after the current frame; OnApplicationQuit is delivered at that frame's end.
    void Quit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }
    bool HasQuit() const { return hasQuit_; }

    // Focus changes (a front-end or a test injects them): OnApplicationFocus on every active
    // component at once.
    void SetFocus(bool hasFocus);
    bool HasFocus() const { return hasFocus_; }

    void SetFrameRateCap(int framesPerSecond) { frameRateCap_ = framesPerSecond < 0 ? 0 : framesPerSecond; }
    int FrameRateCap() const { return frameRateCap_; }

    World& GetWorld() { return world_; }
    TimeState& GetTime() { return time_; }
    SceneManager& Scenes() { return scenes_; }
    // Counts frames begun: a wait begun in frame n is over from frame n + 1 on.
    uint64_t StepSerial() const { return stepSerial_; }
    // Which Player this is: 1 for the process's first, one more for each later one, so state
    // kept for a Player tells a new one apart from an old one built at the same address.
    uint64_t Serial() const { return serial_; }

private:
    TimeState time_;
    SceneManager scenes_;
    World world_;
    uint64_t stepSerial_ = 0;
    uint64_t serial_ = 0;
    int frameRateCap_ = 0;
    bool hasFocus_ = true;
    bool quitRequested_ = false;
    bool hasQuit_ = false;
};

}  // namespace keel::engine
