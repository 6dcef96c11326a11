// A sample logic module. Loading it registers the component "LogicSample", which the root
// template "Canvas" of prefab_p carries, the showcase's components below it (ShowcaseList,
// StickMover, ShowcasePanel) and the sample game's on the root (GameFlow, GameNet, GameRound:
// login, lobby, rounds). When it starts it shows that it runs inside the
// player: it gives the tree the sprites its template names, loads an asset through the bundle
// registry, runs work on a frame-stepped routine and, in demo mode, quits the application after
// a configurable time; otherwise the escape key (Android's back button) quits.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/TextLabel.h"
#include "shell/resources/HUResources.h"
#include "shell/resources/TemplateAssets.h"
#include "shell/startup/Const.h"

namespace {

using keel::engine::Log;

class LogicSample : public keel::engine::Component {
public:
    // "asset": path of a text asset to show; "demo": quit after "quitAfterSeconds" (real time).
    void Deserialize(const nlohmann::json& fields) {
        asset_ = fields.value("asset", asset_);
        demo_ = fields.value("demo", demo_);
        quitAfterSeconds_ = fields.value("quitAfterSeconds", quitAfterSeconds_);
    }

    // The root's first component starts first: the tree has its sprites before the list copies
    // its row template.
    void Start() override {
        keel::TemplateAssets::Resolve(GetSceneObject());
        Log::Info(fmt::format("logic-sample: running on {} (game server {})", GetSceneObject().Name(),
                              keel::Const::ipUrl.empty() ? "not configured" : keel::Const::ipUrl));
        if (const auto text = keel::HUResources::Load<keel::engine::TextAsset>(asset_)) {
            const auto said = keel::engine::AsciiTrim(text->Text());
            Log::Info(fmt::format("logic-sample: {} says \"{}\"", asset_, said));
            ShowHello(fmt::format("{}: {}", asset_, said));
        } else
            Log::Error(fmt::format("logic-sample: {} is not available", asset_));
        StartRoutine(Work());
    }

    void Update() override {
        if (demo_ || !keel::engine::Input::GetKeyDown(keel::engine::KeyCode::Escape)) return;
        Log::Info("logic-sample: escape pressed, quitting");
        keel::engine::Application::Quit();
    }

private:
    void ShowHello(const std::string& text) const {
        const auto* node = GetSceneObject().GetNode().Find("txtHello");
        if (auto* label = node ? node->GetSceneObject().GetComponent<keel::engine::TextLabel>() : nullptr)
            label->SetText(text);
    }

    keel::engine::Routine Work() {
        co_await keel::engine::NextFrame{};
        Log::Info(fmt::format("logic-sample: routine ran at frame {}", keel::engine::Time::FrameCount()));
        if (!demo_) co_return;
        co_await keel::engine::WaitForSecondsRealtime{quitAfterSeconds_};
        Log::Info("logic-sample: demo over, quitting");
        keel::engine::Application::Quit();
    }

    std::string asset_ = "ui_p/hello.txt";
    bool demo_ = false;
    float quitAfterSeconds_ = 1;
};

[[maybe_unused]] const bool kRegistered = [] {
    keel::engine::ComponentRegistry::Global().Register<LogicSample>("LogicSample");
    return true;
}();

}  // namespace
