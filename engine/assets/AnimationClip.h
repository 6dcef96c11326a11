#pragma once
// A keyframe animation as stored data. The payload is a JSON object: "length" in seconds
// (default 0), "frameRate" (default 60), "loop" (default false), "events" [{"time", "function",
// "parameter"}] in time order; any further members stay available through Data().
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"

namespace keel::engine {

struct AnimationEvent {
    float time = 0;
    std::string function;
    std::string parameter;
};

class AnimationClip final : public Asset {
public:
    static constexpr AssetType kType = AssetType::AnimationClip;
    // What a clip's text may hold: bytes, and JSON values (keyframes are values of Data()).
    static constexpr size_t kMaxTextBytes = size_t{8} << 20;
    static constexpr size_t kMaxValues = 400000;
    AnimationClip(std::string name, nlohmann::json data);

    // Throws AssetError when the text is not JSON of the form above or past the limits above.
    static std::shared_ptr<AnimationClip> FromJsonText(std::string name, std::string_view text);

    float Length() const { return length_; }
    float FrameRate() const { return frameRate_; }
    bool Loop() const { return loop_; }
    const std::vector<AnimationEvent>& Events() const { return events_; }
    // Adds an event, keeping the list in time order (after the events of the same time).
    void AddEvent(AnimationEvent event);
    const nlohmann::json& Data() const { return data_; }

private:
    nlohmann::json data_;
    float length_ = 0;
    float frameRate_ = 60;
    bool loop_ = false;
    std::vector<AnimationEvent> events_;
};

}  // namespace keel::engine
