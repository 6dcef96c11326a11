/*
 * Plays a list of sprites on an image or a sprite renderer and fires callbacks tied to frame
 * indexes. InitState picks the target and may load a clip; SetClips runs it first, so a clip can
 * be given before Awake. LateUpdate then shows curFrame, fires the callback waiting on it and
 * moves to the next index. Both SetClips overloads empty keyFramePool, so callbacks must be
 * registered after the clip is set.
 */
#include "shell/ui/SrcAnimator.h"

#include <nlohmann/json.hpp>

#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/Resources.h"
#include "engine/core/FieldReader.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/scene/SpriteRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIRect.h"
#include "shell/core/SceneHelpers.h"

namespace keel {

using namespace engine;

namespace {

[[maybe_unused]] const bool kRegistered = engine::RegisterGlobally<SrcAnimator>();

}  // namespace

void SrcAnimator::InitState() {
    if (inited) return;
    // Set before the work below, because SetClips calls InitState again and the two would
    // otherwise recurse without end.
    inited = true;
    SceneObject& object = GetSceneObject();
    if (UIRect::Of(object) != nullptr) {
        image = object.GetOrAddComponent<Image>();
        // A UI image counts as visible from set-up, while a sprite renderer waits for
        // OnBecameVisible.
        visible = true;
    } else {
        render = object.GetOrAddComponent<SpriteRenderer>();
    }
    if (path.empty()) return;
    Sprites loaded = Resources::LoadAllSprites(path);
    // A rate of twice the sprite count makes the clip last half a second: 8 sprites run at 16
    // frames a second. loop and speedTime are set here too, over values read earlier.
    if (!loaded.empty()) SetClips(loaded, 2 * static_cast<int32_t>(loaded.size()), true);
}

SrcAnimator& SrcAnimator::SetClips(std::nullopt_t, int32_t /*speed*/, bool /*loopClip*/) {
    InitState();
    clipsCount = 0;
    clips.reset();
    keyFramePool.clear();
    return *this;
}

SrcAnimator& SrcAnimator::SetClips(std::span<const std::shared_ptr<Sprite>> sprites, int32_t speed, bool loopClip) {
    InitState();
    clipsCount = 0;
    if (UtilsExtend::Count(sprites) == 0) return SetClips(std::nullopt, speed, loopClip);
    clips = Sprites(sprites.begin(), sprites.end());
    clipsCount = static_cast<int32_t>(clips->size());
    if (clipsCount == 0)
        Log::Error("clips length is 0");
    else
        setSprite((*clips)[0]);
    // 12 sprites with speed 0 run at 12 frames a second, which makes speedTime 1/12.
    if (speed == 0) speed = clipsCount;
    speedTime = 1.0F / static_cast<float>(speed);
    loop = loopClip;
    keyFramePool.clear();
    curFrame = 0;
    return *this;
}

SrcAnimator& SrcAnimator::SetSpeed(float secFrame) {
    speedTime = 1.0F / secFrame;
    return *this;
}

SrcAnimator& SrcAnimator::SetPath(std::string resourcePath) {
    path = std::move(resourcePath);
    return *this;
}

void SrcAnimator::FireNow(const std::function<void()>& a) const {
    Log::Warning(kNoFrames);
    if (a) a();
}

void SrcAnimator::OnEvent(int32_t frameCnt, std::function<void()> a, bool endDel) {
    if (!clips || clips->empty()) {
        FireNow(a);
        return;
    }
    if (auto found = keyFramePool.find(frameCnt); found != keyFramePool.end()) {
        // The earlier record leaves the pool before it is invoked, so a callback that registers on
        // this frame again does not find itself and recurse. The local pointer keeps it alive
        // during the call.
        const std::shared_ptr<EventFrame> earlier = found->second;
        keyFramePool.erase(found);
        earlier->Invoke();
    }
    keyFramePool[frameCnt] = std::make_shared<EventFrame>(EventFrame::Get(std::move(a), endDel));
}

void SrcAnimator::OnHalf(std::function<void()> a, bool endDel) {
    // 7 sprites put the callback on frame 3; a clip of one or two sprites calls it at once.
    if (clips && clips->size() > 2)
        OnEvent(clipsCount / 2, std::move(a), endDel);
    else
        FireNow(a);
}

void SrcAnimator::OnComplete(std::function<void()> a, bool endDel) {
    if (clips && !clips->empty())
        OnEvent(clipsCount - 1, std::move(a), endDel);
    else
        FireNow(a);
}

SrcAnimator& SrcAnimator::setNativeSize(int32_t rate) {
    const auto r = static_cast<float>(rate);
    return setNativeSize(Vector3{r, r, r});
}

SrcAnimator& SrcAnimator::setNativeSize(Vector3 size) {
    if (image) image->SetNativeSize();
    GetNode().SetLocalScale(size);
    return *this;
}

void SrcAnimator::setSprite(const std::shared_ptr<Sprite>& sp) {
    if (image) image->SetSprite(sp);
    if (render) render->SetSprite(sp);
}

void SrcAnimator::LateUpdate() {
    if (!visible && keyFramePool.empty()) return;
    if (!clips || clipsCount < 1) return;
    const float t = Time::TimeSinceLevelLoad();
    if (t - lastTime < speedTime) return;
    // The wait restarts from the current time, so a long stall advances one frame only and skips
    // no frame or callback.
    lastTime = t;
    setSprite((*clips)[static_cast<size_t>(curFrame)]);
    if (auto found = keyFramePool.find(curFrame); found != keyFramePool.end()) {
        // The callback may register, replace or clear callbacks: remove this record only when it
        // is still the one on this frame.
        const std::shared_ptr<EventFrame> record = found->second;
        // The callback may call SetClips, which puts curFrame back to 0, so the index is saved for
        // the lookup after it.
        const int32_t frame = curFrame;
        if (record->Invoke()) {
            auto again = keyFramePool.find(frame);
            if (again != keyFramePool.end() && again->second == record) keyFramePool.erase(again);
        }
    }
    if (!clips || clipsCount < 1) return;  // the callback dropped the clip
    // Without loop the index stays on the last frame, which is shown again at each later step,
    // along with any callback still registered there.
    if (curFrame < clipsCount - 1)
        ++curFrame;
    else if (loop)
        curFrame = 0;
}

void SrcAnimator::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadString(fields, kTypeName, "path", path);
    fields::ReadBool(fields, kTypeName, "loop", loop);
    fields::ReadFloat(fields, kTypeName, "speedTime", speedTime);
}

nlohmann::json SrcAnimator::Serialize() const { return {{"path", path}, {"loop", loop}, {"speedTime", speedTime}}; }

}  // namespace keel
