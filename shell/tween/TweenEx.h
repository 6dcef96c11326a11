#pragma once
// Entry points that animate common properties of scene objects and UI elements. Each returns the
// new TweenState, already running with Liner easing, Loop 1 and Once; the start value is read
// from the target now and the state's start time is the real time since start-up now. On every
// step the lerp does nothing once its target has been destroyed; otherwise it sets the property
// to the eased value at CurTime / duration (a duration of 0 or less sets the end value).
//
// The UI entry points take any component with the property's accessors (see the concepts), so
// canvas groups, UI rectangles and images of the UI layer plug in as they are.
#include <concepts>
#include <memory>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "shell/tween/EasyUtil.h"
#include "shell/tween/TweenState.h"

namespace keel::MyTween {

// A canvas group: alpha of everything below it.
template <class T>
concept AlphaGroup = std::derived_from<T, engine::Object> && requires(T& t, float v) {
    { t.Alpha() } -> std::convertible_to<float>;
    t.SetAlpha(v);
};
// A UI rectangle: position of its pivot relative to its anchors, with z.
template <class T>
concept AnchoredRect = std::derived_from<T, engine::Object> && requires(T& t, engine::Vector3 v) {
    { t.AnchoredPosition3D() } -> std::convertible_to<engine::Vector3>;
    t.SetAnchoredPosition3D(v);
};
// A UI image: fill amount and colour.
template <class T>
concept FillImage = std::derived_from<T, engine::Object> && requires(T& t, float v) {
    { t.FillAmount() } -> std::convertible_to<float>;
    t.SetFillAmount(v);
};
template <class T>
concept TintedImage = std::derived_from<T, engine::Object> && requires(T& t, engine::Color c) {
    { t.GetColor() } -> std::convertible_to<engine::Color>;
    t.SetColor(c);
};

class TweenEx {
public:
    using StatePtr = std::shared_ptr<TweenState>;

    // The canvas group's alpha.
    template <AlphaGroup G>
    static StatePtr DoAlpha(G& group, float EndState, float TweenTime, bool IgnoreTimeScale) {
        return Make(group.Alpha(), EndState, TweenTime, IgnoreTimeScale,
                    [target = engine::Ref<G>(&group)](TweenState& s) {
                        if (G* g = target.Get()) g->SetAlpha(Eased<float>(s, s.TweenTime));
                    });
    }
    static StatePtr DoLocalScale(engine::SceneObject& obj, engine::Vector3 EndState, float TweenTime,
                                 bool IgnoreTimeScale);
    // The duration is the TweenTime given here, even if the state's TweenTime changes later.
    static StatePtr DoLocalMove(engine::SceneObject& obj, engine::Vector3 EndState, float TweenTime,
                                bool IgnoreTimeScale);
    // The rectangle's anchored 3D position; the duration is captured like DoLocalMove's.
    template <AnchoredRect R>
    static StatePtr DoAnchorPostion3DMove(R& rect, engine::Vector3 EndState, float TweenTime, bool IgnoreTimeScale) {
        return Make(rect.AnchoredPosition3D(), EndState, TweenTime, IgnoreTimeScale,
                    [target = engine::Ref<R>(&rect), TweenTime](TweenState& s) {
                        if (R* r = target.Get()) r->SetAnchoredPosition3D(Eased<engine::Vector3>(s, TweenTime));
                    });
    }
    // DoLocalMove to (EndState, y now, z now).
    static StatePtr DoLocalMoveX(engine::SceneObject& obj, float EndState, float TweenTime, bool IgnoreTimeScale);
    // DoLocalMove to (x now, EndState, z now): x and z stay at their values of this call.
    static StatePtr DoLocalMoveY(engine::SceneObject& obj, float EndState, float TweenTime, bool IgnoreTweenTime);
    // From the current local rotation to the rotation of the Euler angles (degrees), eased
    // component by component on the quaternion and set without normalising.
    static StatePtr DoLocalRotate(engine::SceneObject& obj, engine::Vector3 EndState, float TweenTime,
                                  bool IgnoreTimeScale);
    // DoLocalRotate to (Euler x now, Euler y now, EndState).
    static StatePtr DoLocalRotateZ(engine::SceneObject& obj, float EndState, float TweenTime, bool IgnoreTweenTime);
    // The image's fill amount.
    template <FillImage I>
    static StatePtr DoFillAmount(I& image, float EndState, float TweenTime, bool IgnoreTimeScale) {
        return Make(image.FillAmount(), EndState, TweenTime, IgnoreTimeScale,
                    [target = engine::Ref<I>(&image)](TweenState& s) {
                        if (I* i = target.Get()) i->SetFillAmount(Eased<float>(s, s.TweenTime));
                    });
    }
    // The alpha of the image's colour; red, green and blue are read again on every step and kept.
    template <TintedImage I>
    static StatePtr DoAphach(I& image, float EndState, float TweenTime, bool IgnoreTimeScale) {
        const engine::Color start = image.GetColor();
        return Make(start.a, EndState, TweenTime, IgnoreTimeScale, [target = engine::Ref<I>(&image)](TweenState& s) {
            I* i = target.Get();
            if (i == nullptr) return;
            engine::Color c = i->GetColor();
            c.a = Eased<float>(s, s.TweenTime);
            i->SetColor(c);
        });
    }

    // The eased value of a state's boxed values at CurTime / duration; the end value itself
    // when the duration is 0 or less (the progress would be infinite or undefined).
    template <class T>
    static T Eased(const TweenState& s, float duration) {
        const T& to = std::get<T>(s.EndState);
        if (!(duration > 0)) return to;
        return EasyUtil::TweenSmooth(std::get<T>(s.StartState), to, s.CurTime / duration, s.easeType);
    }

private:
    static StatePtr Make(TweenValue start, TweenValue end, float tweenTime, bool ignoreTimeScale,
                         std::function<void(TweenState&)> lerp);
};

}  // namespace keel::MyTween
