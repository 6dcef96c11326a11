#include "shell/core/TweenHelpers.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Random.h"
#include "engine/core/SceneObject.h"
#include "engine/sdk/AnimationStatePlayer.h"
#include "engine/sdk/PortraitPlayer.h"
#include "engine/tweening/Tweens.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/TextLabel.h"
#include "shell/core/Format.h"

namespace keel::UtilsExtend {

using namespace engine;

namespace {

[[maybe_unused]] const bool kRegistered = [] {
    ComponentRegistry::Global().Register<animationStepper>("animationStepper");
    return true;
}();

std::string WithoutCommas(std::string_view text) {
    std::string cleaned(text);
    std::erase(cleaned, ',');
    return cleaned;
}

// The whole text as a number of type T, or nullopt.
template <class T>
std::optional<T> ParseWhole(std::string_view text) {
    T value{};
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

TweenPtr Linked(TweenPtr tween, const Object& owner, const void* target) {
    tween->SetLink(owner).SetTarget(target);
    return tween;
}

template <class T>
void CountDecimal(TextLabel& text, T endVal, float duration) {
    const std::string cleaned = WithoutCommas(text.Text());
    const std::optional<T> start = ParseWhole<T>(cleaned);
    if (!start) throw std::invalid_argument("input string \"" + cleaned + "\" was not in a correct format");
    if (*start == endVal) return;
    Ref<TextLabel> label(&text);
    auto tween = Tweens::To<T>([start = *start] { return start; },
                               [label](T value) {
                                   if (label) label->SetText(fmt::format("{}", value));
                               },
                               endVal, duration);
    tween->OnComplete([label, endVal] {
        if (label) label->SetText(fmt::format("{}", endVal));
    });
    Linked(tween, text, &text);
}

}  // namespace

TweenPtr ScrollToY(ScrollView& rect, float endVal, float duration) {
    Ref<ScrollView> view(&rect);
    auto tween = Tweens::To<float>([view] { return view->VerticalNormalizedPosition(); },
                                   [view](float v) { view->SetVerticalNormalizedPosition(v); }, 1 - endVal, duration);
    return Linked(tween, rect, &rect);
}

TweenPtr ScrollToX(ScrollView& rect, float endVal, float duration) {
    Ref<ScrollView> view(&rect);
    auto tween = Tweens::To<float>([view] { return view->HorizontalNormalizedPosition(); },
                                   [view](float v) { view->SetHorizontalNormalizedPosition(v); }, endVal, duration);
    return Linked(tween, rect, &rect);
}

TweenPtr SizeTo(Scrollbar& bar, float endVal, float duration) {
    auto* image = dynamic_cast<Image*>(bar.TargetGraphic());
    if (image == nullptr) throw std::logic_error("SizeTo: the scroll bar has no handle image");
    Ref<Scrollbar> scrollbar(&bar);
    if (image->GetType() == Image::Type::Filled) {
        bar.SetSize(1);
        Ref<Image> fill(image);
        auto tween = Tweens::To<float>([fill] { return fill->FillAmount(); },
                                       [fill](float v) {
                                           if (fill) fill->SetFillAmount(v);
                                       },
                                       endVal, duration);
        return Linked(tween, bar, &bar);
    }
    auto tween = Tweens::To<float>([scrollbar] { return scrollbar->Size(); },
                                   [scrollbar](float v) { scrollbar->SetSize(v); }, endVal, duration);
    return Linked(tween, bar, &bar);
}

TweenPtr NumTo(TextLabel& text, int64_t endVal, float duration) {
    const int64_t start = ParseWhole<int64_t>(WithoutCommas(text.Text())).value_or(0);
    Ref<TextLabel> label(&text);
    auto tween = Tweens::To<int64_t>([start] { return start; },
                                     [label](int64_t value) {
                                         if (label) label->SetText(NumSplit(value));
                                     },
                                     endVal, duration);
    tween->OnComplete([label, endVal] {
        if (label) label->SetText(NumSplit(endVal));
    });
    return Linked(tween, text, &text);
}

void NumTo(TextLabel& text, float endVal, float duration) { CountDecimal<float>(text, endVal, duration); }
void NumTo(TextLabel& text, double endVal, float duration) { CountDecimal<double>(text, endVal, duration); }

TweenPtr WaitForSeconds(Component& form, float secs) {
    auto elapsed = std::make_shared<float>(0.0F);
    auto tween = Tweens::To<float>([elapsed] { return *elapsed; }, [elapsed](float v) { *elapsed = v; }, secs, secs);
    tween->SetEase(TweenEase::Linear);
    return Linked(tween, form, &form);
}

TweenPtr DoParabola(Node& self, Vector3 endPosition, float duration) {
    const Vector3 start = self.Position();
    SceneObject& object = self.GetSceneObject();
    Ref<SceneObject> target(&object);
    auto tween = Tweens::To<float>(
        [] { return 0.0F; },
        [target, start, endPosition](float v) { target->GetNode().SetPosition(Parabola(start, endPosition, 100, v)); },
        1.0F, duration);
    tween->SetEase(TweenEase::Linear);
    tween->OnComplete([target, endPosition] {
        if (target) target->GetNode().SetPosition(endPosition);
    });
    return Linked(tween, object, &object);
}

// ---- curves ----

Vector3 Parabola(Vector3 start, Vector3 end, float height, float t) {
    const float rise = (height * t - height * t * t) * 4;
    Vector3 p = Vector3::Lerp(start, end, std::clamp(t, 0.0F, 1.0F));
    p.y += rise;
    return p;
}

Vector2 Parabola(Vector2 start, Vector2 end, float height, float t) {
    const float rise = (height * t - height * t * t) * 4;
    Vector2 p = Vector2::Lerp(start, end, std::clamp(t, 0.0F, 1.0F));
    p.y += rise;
    return p;
}

Vector3 CalculateCubicBezierPoint(float t, Vector3 p0, Vector3 p1, Vector3 p2) {
    const float u = 1 - t;
    return p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t);
}

std::vector<Vector3> DrawCurve(Vector3 start, Vector3 end, int count) {
    const float r = Random::Range(0.1F, 0.5F);
    const Vector3 p1{start.x + end.x, (start.y + end.y) * r, start.z + end.z};
    std::vector<Vector3> points;
    for (int i = 1; i <= count; ++i)
        points.push_back(CalculateCubicBezierPoint(static_cast<float>(i) / static_cast<float>(count), start, p1, end));
    return points;
}

// ---- animation callbacks ----

std::optional<AnimationEvent> AddClipsEvent(AnimationClip& clips, std::string_view funcName, float percentOfAnimation) {
    if (funcName.empty() || clips.Events().empty()) return std::nullopt;
    AnimationEvent event{clips.Length() * percentOfAnimation, std::string(funcName), {}};
    const bool taken =
        std::ranges::any_of(clips.Events(), [&](const AnimationEvent& e) { return e.time == event.time; });
    if (!taken) clips.AddEvent(event);
    return event;
}

void OnEnd(AnimationState& state, std::function<void()> call, AnimationStatePlayer* com) {
    if (!call && com == nullptr) return;
    Ref<AnimationStatePlayer> player(com);
    const bool withPlayer = com != nullptr;
    state.End = [player, withPlayer, call = std::move(call)] {
        if (withPlayer && player) player->StopAll();
        if (call) call();
    };
}

animationStepper& PlayStagelet() {
    if (animationStepper* live = animationListenerObj.Get()) return *live;
    SceneObject* host = SceneObject::Create("[AnimationObj]");
    auto* stepper = host->AddComponent<animationStepper>();
    animationListenerObj = stepper;
    host->DontDestroyOnLoad();
    return *stepper;
}

Routine ListenEnd(std::shared_ptr<PortraitPlayback> animPlayData, std::function<void()> action) {
    co_await NextFrame{};
    for (;;) {
        if (!animPlayData) throw std::logic_error("ListenEnd: no play data");
        if (!animPlayData->IsPlaying()) break;
        co_await NextFrame{};
    }
    if (action) action();
}

void PlayOnEnd(PortraitPlayer& ap, std::shared_ptr<const PortraitAnimation> animPlayData, std::function<void()> onEnd) {
    AnyOnEnd(ap.Play(std::move(animPlayData), 0, PortraitBlend::Interpolate, true), std::move(onEnd));
}

void PlayOnEnd(PortraitPlayer& ap, std::string_view animPlayData, std::function<void()> onEnd) {
    AnyOnEnd(ap.Play(animPlayData, 0, PortraitBlend::Interpolate, true), std::move(onEnd));
}

void AnyOnEnd(std::shared_ptr<PortraitPlayback> ap, std::function<void()> onEnd) {
    PlayStagelet().StartRoutine(ListenEnd(std::move(ap), std::move(onEnd)));
}

}  // namespace keel::UtilsExtend
