// A round of the sample game: for "seconds" seconds the player steers the ball with the joystick
// and picks up the spinning coin, which then hops to a new place (it also hops on its own every
// kHopMillis). The countdown and the hops are tasks of the frame scheduler; the coin is a
// flip-book (SrcAnimator over ui_p/coin0..coin5) whose first frame raises a frame event, it
// floats (Floating) and the HUD's coin beats (PunchScale); the ball's glow keeps to the ball
// (AlwaySamePosition). The arena's floor is a tile map, and a pickup sounds and sparkles
// (GameEffects). The joystick listens only during a round; with "autopilot" (demos) the
// ball rolls to the coin by itself while the joystick is not held.
//
// Log lines: "game: round started (N s)", "game: picked a coin (N this round) at frame F", "game:
// the coin turned (frame event)".
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "apps/logic-sample/GameEffects.h"
#include "apps/logic-sample/GameFlow.h"
#include "apps/logic-sample/GameParts.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/Sprite.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/Time.h"
#include "engine/tweening/Tweens.h"
#include "engine/ui/UIRect.h"
#include "shell/core/Format.h"
#include "shell/frame/TaskHelper.h"
#include "shell/resources/HUResources.h"
#include "shell/ui/AlwaySamePosition.h"
#include "shell/ui/MoveStick.h"
#include "shell/ui/SrcAnimator.h"

namespace logic_sample {
namespace {

using keel::engine::Log;
using keel::engine::SceneObject;
using keel::engine::Vector2;

constexpr int64_t kCoinValue = 10;
constexpr float kHopMillis = 3000;
constexpr float kPickDistance = 48;
constexpr int kCoinFrames = 6;
constexpr float kAutoplaySpeed = 160;  // pixels per second

class GameRound : public keel::engine::Component {
public:
    // "seconds": a round's length; "autopilot" (true/false).
    void Deserialize(const nlohmann::json& fields) {
        seconds_ = fields.value("seconds", seconds_);
        autopilot_ = fields.value("autopilot", autopilot_);
    }

    void Start() override {
        const SceneObject& root = GetSceneObject();
        stick_ = Part<keel::MoveStick>(root, "StickCard/StickArea/Stick");
        ball_ = Part<keel::engine::UIRect>(root, "StickCard/Arena/Ball");
        coin_ = Part<keel::engine::UIRect>(root, "StickCard/Arena/Coin");
        if (auto* glow = Part<keel::AlwaySamePosition>(root, "StickCard/Arena/Glow"); glow && ball_)
            glow->target = &ball_->GetSceneObject();
        if (coin_) Animate(coin_->GetSceneObject());
        arena_ = Part<keel::engine::UIRect>(root, "StickCard/Arena");
        stage_.Build();
        if (stick_) stick_->SetOpen(false);
        if (coin_) coin_->GetSceneObject().SetActive(false);
        SetLabel(root, "txtCountdown", "");
        if (GameFlow::instance)
            GameFlow::instance->onPlay = [self = keel::engine::Ref<GameRound>(this)] {
                if (self) self->Begin();
            };
    }

    void OnDestroy() override { stage_.TearDown(); }

    void Update() override {
        if (arena_) stage_.Follow(*arena_);
        if (!playing_ || !ball_ || !coin_) return;
        if (autopilot_ && stick_ && !stick_->drag) Steer();
        const Vector2 b = ball_->AnchoredPosition();
        const Vector2 c = coin_->AnchoredPosition();
        if (std::hypot(b.x - c.x, b.y - c.y) > kPickDistance) return;
        picked_ += 1;
        Wallet::AddCoins(kCoinValue);
        Log::Info(
            fmt::format("game: picked a coin ({} this round) at frame {}", picked_, keel::engine::Time::FrameCount()));
        ShowRound();
        if (auto* icon = Find(GetSceneObject(), "hudCoin"))
            keel::engine::Tweens::PunchScale(*icon, keel::engine::Vector3(0.5F, 0.5F, 0), 0.4F, 6, 0.8F);
        Sounds::Play(Sounds::kCoin, 0.8F);
        const auto at = coin_->WorldRect();
        stage_.Sparkle({at.x + at.width / 2, at.y + at.height / 2, 0});
        Hop();
    }

private:
    void Animate(SceneObject& coin) {
        auto* animator = coin.GetComponent<keel::SrcAnimator>();
        if (animator == nullptr) return;
        keel::SrcAnimator::Sprites frames;
        for (int i = 0; i < kCoinFrames; ++i)
            if (auto sprite = keel::HUResources::Load<keel::engine::Sprite>(fmt::format("ui_p/coin{}", i)))
                frames.push_back(std::move(sprite));
        if (frames.empty()) return;
        animator->SetClips(frames, 10, true);
        animator->OnEvent(
            0,
            [this] {
                if (++turns_ == 2) Log::Info("game: the coin turned (frame event)");
            },
            false);
        if (auto* hud = Part<keel::SrcAnimator>(GetSceneObject(), "hudCoin")) hud->SetClips(frames, 8, true);
    }

    void Begin() {
        playing_ = true;
        picked_ = 0;
        left_ = seconds_;
        if (stick_) stick_->SetOpen(true);
        if (coin_) coin_->GetSceneObject().SetActive(true);
        Hop();
        ShowRound();
        Log::Info(fmt::format("game: round started ({} s)", seconds_));
        keel::engine::Ref<GameRound> self = this;
        countdown_ = keel::TaskHelper::NewRoundTask(1000, [self](keel::TaskHelper::GameTaskCell& cell) {
            if (!self) return cell.Cancel();
            if (--self->left_ <= 0) {
                cell.Cancel();
                self->End();
            }
            self->ShowRound();
        });
        hops_ = keel::TaskHelper::NewRoundTask(kHopMillis, [self](keel::TaskHelper::GameTaskCell& cell) {
            if (!self || !self->playing_) return cell.Cancel();
            self->Hop();
        });
    }

    void End() {
        playing_ = false;
        hops_.Cancel();
        if (stick_) stick_->SetOpen(false);
        if (coin_) coin_->GetSceneObject().SetActive(false);
        SetLabel(GetSceneObject(), "txtCountdown", "本局结束");
        if (GameFlow::instance) GameFlow::instance->RoundOver(picked_ * kCoinValue);
    }

    // Autoplay: the ball rolls towards the coin by itself while nobody holds the joystick.
    void Steer() {
        Vector2 b = ball_->AnchoredPosition();
        const Vector2 c = coin_->AnchoredPosition();
        const float d = std::hypot(c.x - b.x, c.y - b.y);
        const float step = kAutoplaySpeed * keel::engine::Time::DeltaTime();
        if (d < 1) return;
        const float t = std::min(1.0F, step / d);
        b.x += (c.x - b.x) * t;
        b.y += (c.y - b.y) * t;
        ball_->SetAnchoredPosition(b);
    }

    // The coin moves to the next of a fixed walk of places in the arena, away from the ball.
    void Hop() {
        if (!coin_) return;
        static constexpr std::array<Vector2, 7> kPlaces{
            {{-110, 80}, {120, -70}, {40, 95}, {-130, -85}, {135, 60}, {-20, -95}, {-75, 10}}};
        const Vector2 ball = ball_ ? ball_->AnchoredPosition() : Vector2{};
        for (size_t tries = 0; tries < kPlaces.size(); ++tries) {
            const Vector2 next = kPlaces[place_++ % kPlaces.size()];
            if (std::hypot(next.x - ball.x, next.y - ball.y) > 2 * kPickDistance) {
                coin_->SetAnchoredPosition(next);
                return;
            }
        }
    }

    void ShowRound() const {
        const SceneObject& root = GetSceneObject();
        SetLabel(root, "txtCountdown",
                 left_ > 0 ? "剩余 " + keel::UtilsExtend::GetDay(static_cast<int64_t>(left_), false) : "本局结束");
        SetLabel(root, "txtRoundCoins",
                 fmt::format("本局 +{}", keel::UtilsExtend::NumShowChinese(picked_ * kCoinValue)));
    }

    int seconds_ = 30;
    int left_ = 0;
    int64_t picked_ = 0;
    int turns_ = 0;
    size_t place_ = 0;
    bool playing_ = false;
    bool autopilot_ = false;
    keel::engine::Ref<keel::MoveStick> stick_;
    keel::engine::Ref<keel::engine::UIRect> ball_;
    keel::engine::Ref<keel::engine::UIRect> coin_;
    keel::engine::Ref<keel::engine::UIRect> arena_;
    ArenaStage stage_;
    keel::TaskHelper::TaskRef countdown_;
    keel::TaskHelper::TaskRef hops_;
};

[[maybe_unused]] const bool kRegistered = [] {
    keel::engine::ComponentRegistry::Global().Register<GameRound>("GameRound");
    return true;
}();

}  // namespace
}  // namespace logic_sample
