#pragma once
// UtilsExtend tween, curve and animation helpers: UI values animated through the tween package
// (scroll positions, scroll-bar fill, counting number labels, a timer), moves along a parabola,
// quadratic Bézier samples, and end-of-animation callbacks for animation clips, animation-state
// states and portrait playbacks. Every tween returned is already playing; chain OnComplete on it
// or kill it through its target. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/assets/AnimationClip.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/math/Vector.h"
#include "engine/tweening/Tweener.h"

namespace keel::engine {
class ScrollView;
class Scrollbar;
class TextLabel;
class AnimationState;
class AnimationStatePlayer;
class PortraitPlayer;
class PortraitPlayback;
struct PortraitAnimation;
}  // namespace keel::engine

namespace keel::UtilsExtend {

using TweenPtr = std::shared_ptr<engine::Tweener>;

// ---- tweens ----

// The vertical normalized position to 1 - endVal (0 scrolls to the top, 1 to the bottom).
TweenPtr ScrollToY(engine::ScrollView& rect, float endVal, float duration);
// The horizontal normalized position to endVal (0 left edge, 1 right edge).
TweenPtr ScrollToX(engine::ScrollView& rect, float endVal, float duration);
// A filled handle image: size 1, then its fill amount to endVal; otherwise the bar's size to
// endVal. Targeted at bar. std::logic_error when the bar's target graphic is not an image.
TweenPtr SizeTo(engine::Scrollbar& bar, float endVal, float duration);
// Counts the label from its number (its text without ","; 0 when that is not a whole number) to
// endVal, showing digit groups ("1,200"), and ends on NumSplit(endVal).
TweenPtr NumTo(engine::TextLabel& text, int64_t endVal, float duration);
// The same for plain decimals: the text must be a number (std::invalid_argument otherwise,
// before anything starts); when it already equals endVal nothing happens.
void NumTo(engine::TextLabel& text, float endVal, float duration);
void NumTo(engine::TextLabel& text, double endVal, float duration);
// A timer of secs seconds targeted at form (Tweens::Kill(&form) cancels it) and linked to it.
TweenPtr WaitForSeconds(engine::Component& form, float secs);
// Moves the node from where it is to endPosition along a parabola rising 100 units at the middle.
TweenPtr DoParabola(engine::Node& self, engine::Vector3 endPosition, float duration);

// ---- curves ----

// start + (end - start) * clamp(t, 0, 1), y raised by 4 * height * t * (1 - t) with t unclamped.
engine::Vector3 Parabola(engine::Vector3 start, engine::Vector3 end, float height, float t);
engine::Vector2 Parabola(engine::Vector2 start, engine::Vector2 end, float height, float t);
// The quadratic Bézier point (1 - t)^2 p0 + 2 (1 - t) t p1 + t^2 p2.
engine::Vector3 CalculateCubicBezierPoint(float t, engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2);
// count points of a curve from start (excluded) to end (the last point), its control point the
// sum of the two with y scaled by a random factor in [0.1, 0.5]; none for count < 1.
std::vector<engine::Vector3> DrawCurve(engine::Vector3 start, engine::Vector3 end, int count);

// ---- animation callbacks ----

// Adds an event calling funcName at percentOfAnimation of the clip's length and returns it.
// Nothing (nullopt) for an empty name or a clip without events; when an event already sits at
// that time the new event is returned but not added.
std::optional<engine::AnimationEvent> AddClipsEvent(engine::AnimationClip& clips, std::string_view funcName,
                                                    float percentOfAnimation);
// Sets the state's end callback to: stop everything com plays (when set), then call (when set).
// With neither set the state keeps its callback.
void OnEnd(engine::AnimationState& state, std::function<void()> call, engine::AnimationStatePlayer* com);

// The shared host of the portrait listeners: a component with no behaviour, so routines can run
// on an object that survives scene loads.
class animationStepper : public engine::Component {};
// The logic module's interface: the host, written by PlayStagelet (main thread).
inline engine::Ref<animationStepper> animationListenerObj;
// The host, made on the object "[AnimationObj]" (kept across scene loads) when missing.
animationStepper& PlayStagelet();

// Waits one frame, then every frame while the playback plays; then calls action and ends. A
// missing playback fails the routine at its first check (logged), action never runs.
engine::Routine ListenEnd(std::shared_ptr<engine::PortraitPlayback> animPlayData, std::function<void()> action);
// Plays on layer 0 (interpolation blend, stopping that layer) and listens for its end on the host.
void PlayOnEnd(engine::PortraitPlayer& ap, std::shared_ptr<const engine::PortraitAnimation> animPlayData,
               std::function<void()> onEnd);
void PlayOnEnd(engine::PortraitPlayer& ap, std::string_view animPlayData, std::function<void()> onEnd);
// Listens for the end of a playback already running, on the host.
void AnyOnEnd(std::shared_ptr<engine::PortraitPlayback> ap, std::function<void()> onEnd);

}  // namespace keel::UtilsExtend
