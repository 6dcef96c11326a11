#pragma once
// A flip-book animation: shows the sprites of a clip one after the other at a fixed frame rate on
// the object's UI image (a UI object) or 2-D sprite renderer (a world object), loops or stays on
// the last frame, and calls callbacks registered on given frames. Frames change after all
// per-frame updates, timed by the scene's time since it was loaded. An invisible sprite renderer
// is not stepped unless frame callbacks are waiting, so those still come on time.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector.h"
#include "engine/scene/VisibilityHandler.h"
#include "shell/ui/EventFrame.h"

namespace keel::engine {
class Image;
class Sprite;
class SpriteRenderer;
}  // namespace keel::engine

namespace keel {

class SrcAnimator : public engine::Component, public engine::VisibilityHandler {
public:
    static constexpr std::string_view kTypeName = "SrcAnimator";
    using Sprites = std::vector<std::shared_ptr<engine::Sprite>>;

    engine::Ref<engine::Image> image;
    engine::Ref<engine::SpriteRenderer> render;
    std::optional<Sprites> clips;  // nullopt: no clip
    int32_t clipsCount = 0;
    bool loop = true;
    float speedTime = 0;  // seconds per frame
    std::string path;     // built-in resources path of a clip loaded at set-up
    // Frame index -> callback; shared so a callback that re-registers its own frame is safe.
    std::map<int32_t, std::shared_ptr<EventFrame>> keyFramePool;
    bool inited = false;
    bool visible = false;
    int32_t curFrame = 0;
    float lastTime = 0;

    // speed frames per second (0: one second for the whole clip). An empty clip drops the clip
    // and its callbacks. Restarts at frame 0, shown at once; lastTime is kept.
    SrcAnimator& SetClips(std::span<const std::shared_ptr<engine::Sprite>> sprites, int32_t speed, bool loopClip);
    // No clip at all.
    SrcAnimator& SetClips(std::nullopt_t, int32_t speed, bool loopClip);
    // The argument is a frame rate: speedTime = 1 / secFrame.
    SrcAnimator& SetSpeed(float secFrame);
    SrcAnimator& SetPath(std::string resourcePath);
    void Loop(bool loopClip) { loop = loopClip; }
    // Calls a when frame frameCnt is shown (every time unless endDel). A callback already on that
    // frame fires at once and goes. Without frames a is called at once, with a warning.
    void OnEvent(int32_t frameCnt, std::function<void()> a, bool endDel);
    void OnHalf(std::function<void()> a, bool endDel);
    void OnComplete(std::function<void()> a, bool endDel);
    SrcAnimator& setNativeSize(int32_t rate);
    SrcAnimator& setNativeSize(engine::Vector3 size);
    void setSprite(const std::shared_ptr<engine::Sprite>& sp);
    // Set-up: picks the target (adding it when missing) and loads path; only the first run acts.
    void InitState();

    // "path", "loop", "speedTime".
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void Awake() override { InitState(); }
    void LateUpdate() override;
    void OnDestroy() override { keyFramePool.clear(); }
    void OnBecameVisible() override { visible = true; }
    void OnBecameInvisible() override { visible = false; }

private:
    static constexpr const char* kNoFrames = "frame img length is 0,so this event is happened now";
    void FireNow(const std::function<void()>& a) const;
};

}  // namespace keel
