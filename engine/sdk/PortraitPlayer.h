#pragma once
// Desktop stand-in of the 2D portrait animation package. A PortraitAnimation is a named clip of a
// given length; a PortraitPlayer component (the portrait) plays one on a layer and returns the
// play data, a PortraitPlayback that reports playing until the clip's length has passed in scaled
// time, or until it is stopped (by Stop, or by a later play on the same layer that stops that
// layer). A playback without a clip, or of a clip of length 0, never reports playing.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace keel::engine {

struct PortraitAnimation {
    std::string name;
    float length = 0;
};

enum class PortraitBlend : int { Interpolate = 0, Additive = 1 };

class PortraitPlayback {
public:
    PortraitPlayback(std::shared_ptr<const PortraitAnimation> clip, int layer, double startedAt)
        : clip_(std::move(clip)), layer_(layer), startedAt_(startedAt) {}

    bool IsPlaying() const;
    void Stop() { stopped_ = true; }
    int Layer() const { return layer_; }
    const std::shared_ptr<const PortraitAnimation>& Clip() const { return clip_; }

private:
    std::shared_ptr<const PortraitAnimation> clip_;
    int layer_;
    double startedAt_;
    bool stopped_ = false;
};

class PortraitPlayer : public Component {
public:
    static constexpr std::string_view kTypeName = "PortraitPlayer";

    // The clips Play can choose by name.
    void AddAnimation(std::shared_ptr<const PortraitAnimation> clip);

    // Plays clip on layer; with stopSameLayer what plays on that layer stops first.
    std::shared_ptr<PortraitPlayback> Play(std::shared_ptr<const PortraitAnimation> clip, int layer,
                                           PortraitBlend blend, bool stopSameLayer);
    // The same with the clip chosen by name; nullptr (and nothing stopped) for an unknown name.
    std::shared_ptr<PortraitPlayback> Play(std::string_view name, int layer, PortraitBlend blend, bool stopSameLayer);
    void StopAll();

private:
    std::vector<std::shared_ptr<const PortraitAnimation>> animations_;
    std::vector<std::shared_ptr<PortraitPlayback>> playbacks_;
};

}  // namespace keel::engine
