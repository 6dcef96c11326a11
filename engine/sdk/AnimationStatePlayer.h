#pragma once
// Desktop stand-in of the animation-state package: an AnimationState is one named animation of a
// given length with an end-of-animation callback; an AnimationStatePlayer component plays states
// in scaled time, calls a state's end callback once when its length has passed, and stops
// everything it plays on StopAll. A device build plugs the real package in behind the same calls.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace keel::engine {

class AnimationState {
public:
    AnimationState(std::string name, float length) : name_(std::move(name)), length_(length) {}

    const std::string& Name() const { return name_; }
    float Length() const { return length_; }
    // Called once when a play of this state reaches its end (not when it is stopped).
    std::function<void()> End;

private:
    std::string name_;
    float length_;
};

class AnimationStatePlayer : public Component {
public:
    static constexpr std::string_view kTypeName = "AnimationStatePlayer";

    // Starts the state from its beginning (restarting it when it plays already).
    void Play(std::shared_ptr<AnimationState> state);
    // Stops every state this player plays; no end callback runs.
    void StopAll() { playing_.clear(); }
    bool IsPlaying(const AnimationState& state) const;
    size_t PlayingCount() const { return playing_.size(); }

    void Update() override;

private:
    struct Playing {
        std::shared_ptr<AnimationState> state;
        float elapsed = 0;
    };
    std::vector<Playing> playing_;
};

}  // namespace keel::engine
