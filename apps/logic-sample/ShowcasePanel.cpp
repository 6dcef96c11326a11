// The showcase's right-hand card, wired by its children's names: "Star" punches its scale every
// 1.6 s, "Fade" fades between two colours and back, "Counter" counts up to 1,234,567 in digit
// groups (NumTo), the BtnPress "Hold" repeats while held (each repeat counted in "txtHoldCount"
// and adding coins to "txtAmount" in Chinese units), "txtUptime" shows the time since start as a
// duration, and "fmtAmount"/"fmtDuration" show the formatting helpers on fixed values.
#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/tweening/Tweens.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "shell/core/Format.h"
#include "shell/core/TweenHelpers.h"
#include "shell/ui/BtnPress.h"

namespace logic_sample {
namespace {

using keel::engine::Color;
using keel::engine::SceneObject;
using keel::engine::TextLabel;
using keel::engine::Tweens;
using keel::engine::Vector3;

// Start wires the whole panel by child name, then hands the motion over: two routines and a
// looping tween run by themselves, callbacks on the hold button change the counters, and Update
// keeps only the uptime current. Labels are written through SetText, except the counter, which its
// routine drives directly. A missing child switches off its own part and leaves the others
// running. The hold callbacks share the fields at the end of the class, and coins_ is drawn once
// at the start and again after each repeat.
constexpr int64_t kCountTo = 1'234'567;
constexpr int64_t kCoinsPerPress = 1'250;

class ShowcasePanel : public keel::engine::Component {
public:
    void Start() override {
        SetText("fmtAmount",
                fmt::format("NumShowChinese(12345) → {}", keel::UtilsExtend::NumShowChinese(int64_t{12345})));
        SetText("fmtDuration", fmt::format("GetDay(125) → {}", keel::UtilsExtend::GetDay(int64_t{125}, false)));
        ShowCoins();
        if (SceneObject* star = Child("Star")) StartRoutine(PunchForever(*star));
        FadeForever();
        StartRoutine(CountForever());
        WireHoldButton();
        startedAt_ = keel::engine::Time::RealtimeSinceStartupAsDouble();
    }

    void Update() override {
        // The cast drops the fraction, so 61.9 s counts as 61 and the label is rewritten only when
        // a whole second has passed, not on each frame.
        const auto seconds = static_cast<int64_t>(keel::engine::Time::RealtimeSinceStartupAsDouble() - startedAt_);
        if (seconds == shownSeconds_) return;
        shownSeconds_ = seconds;
        // Zero has its own text and does not go through GetDay.
        SetText("txtUptime",
                "已运行 " + (seconds == 0 ? std::string("0秒") : keel::UtilsExtend::GetDay(seconds, false)));
    }

private:
    // Returns null when no node has that name, so callers test the result before using it.
    SceneObject* Child(std::string_view name) const {
        const auto* node = GetSceneObject().GetNode().Find(name);
        return node != nullptr ? &node->GetSceneObject() : nullptr;
    }
    // Does nothing when the child or its TextLabel is absent; a misspelt name therefore shows up
    // as an unchanged label, not as an error.
    void SetText(std::string_view name, std::string text) const {
        if (SceneObject* child = Child(name))
            if (auto* label = child->GetComponent<TextLabel>()) label->SetText(std::move(text));
    }
    void ShowCoins() const { SetText("txtAmount", "金币 " + keel::UtilsExtend::NumShowChinese(coins_)); }

    // The reference is kept across every wait, so the star has to live as long as this routine
    // runs.
    keel::engine::Routine PunchForever(SceneObject& star) {
        for (;;) {
            Tweens::PunchScale(star, Vector3(0.35F, 0.35F, 0), 0.7F, 8, 0.8F);
            // The punch is not awaited: the 1.6 s run from its start, not from its end.
            co_await keel::engine::WaitForSeconds{1.6F};
        }
    }

    void FadeForever() {
        SceneObject* fade = Child("Fade");
        keel::engine::Ref<keel::engine::Image> image = fade ? fade->GetComponent<keel::engine::Image>() : nullptr;
        if (!image) return;
        const Color from(0.35F, 0.6F, 1.0F), to(1.0F, 0.42F, 0.62F);
        // The getter and setter below outlive this call and need the same value, so it lives on
        // the heap and both own it; a captured reference to a local would dangle.
        auto mix = std::make_shared<float>(0.0F);
        Tweens::To<float>([mix] { return *mix; },
                          [mix, image, from, to](float t) {
                              *mix = t;
                              // The tween can outlast the image, hence the test on each step.
                              // Halfway, at t = 0.5, the colour is (0.675, 0.51, 0.81).
                              if (image) image->SetColor(Color::Lerp(from, to, t));
                          },
                          1.0F, 1.4F)
            ->SetEase(keel::engine::TweenEase::InOutSine)
            .SetLoops(-1, keel::engine::LoopMode::Yoyo)
            .SetLink(*fade);
    }

    // Counts 0 → kCountTo over 3 s, holds the total for 1.5 s, and again.
    keel::engine::Routine CountForever() {
        SceneObject* counter = Child("Counter");
        keel::engine::Ref<TextLabel> label = counter ? counter->GetComponent<TextLabel>() : nullptr;
        // Tested again after each wait, so the routine ends once the label is gone, and at once if
        // it was never found.
        while (label) {
            label->SetText("0");
            keel::UtilsExtend::NumTo(*label, kCountTo, 3.0F);
            // Covers the 3 s given to NumTo plus the 1.5 s pause; a longer count needs a longer
            // wait, or the next round starts over it.
            co_await keel::engine::WaitForSeconds{4.5F};
        }
    }

    void WireHoldButton() {
        SceneObject* hold = Child("Hold");
        auto* button = hold ? hold->GetComponent<keel::BtnPress>() : nullptr;
        if (button == nullptr) {
            keel::engine::Log::Error("logic-sample: the hold button is missing");
            return;
        }
        // Clears only the count of the current press. After a press with four repeats fired_ is 4
        // and coins_ has grown by 5,000; the next press starts fired_ from 0 while presses_ and
        // coins_ carry on.
        button->OnPreeDown([this] { fired_ = 0; });
        button->OnPressStart(
            [this] {
                ++fired_;
                ++presses_;
                coins_ += kCoinsPerPress;
                SetText("txtHoldCount", fmt::format("已触发 {} 次", presses_));
                ShowCoins();
            },
            button->gapMills);
        button->OnPressCancel([this] {
            keel::engine::Log::Info(
                fmt::format("logic-sample: held button fired {} {}", fired_, fired_ == 1 ? "time" : "times"));
        });
    }

    int fired_ = 0;  // by the press in progress
    int presses_ = 0;
    int64_t coins_ = 0;
    double startedAt_ = 0;
    // No real uptime is -1, so the first Update always differs and draws the zero.
    int64_t shownSeconds_ = -1;
};

// The flag exists for its initialiser, which registers the class under its name during static
// initialisation, with no call from elsewhere.
[[maybe_unused]] const bool kRegistered = [] {
    keel::engine::ComponentRegistry::Global().Register<ShowcasePanel>("ShowcasePanel");
    return true;
}();

}  // namespace
}  // namespace logic_sample
