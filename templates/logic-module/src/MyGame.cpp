// The game's root component. The template "Canvas" (content/prefab_p/canvas.template.json)
// carries it; the player creates that template once the content is up to date, and this
// component's Start is where the game takes over: it gives the tree the sprites its template
// names, logs its line, shows its label and counts frames on a routine.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/ui/TextLabel.h"
#include "shell/resources/TemplateAssets.h"

namespace {

using keel::engine::Log;

constexpr int kVersion = 1;

class MyGame : public keel::engine::Component {
public:
    // The template's fields: the node whose label this component writes, and how many frames
    // the game runs before it quits (0: until Escape, or Android's back button).
    void Deserialize(const nlohmann::json& fields) {
        label_ = fields.value("label", label_);
        quitAfterFrames_ = fields.value("quitAfterFrames", quitAfterFrames_);
    }

    void Start() override {
        keel::TemplateAssets::Resolve(GetSceneObject());
        Log::Info(fmt::format("my-game: version {} took over", kVersion));
        const auto* node = GetSceneObject().GetNode().Find(label_);
        if (auto* text = node ? node->GetSceneObject().GetComponent<keel::engine::TextLabel>() : nullptr)
            text->SetText(fmt::format("My game, version {}", kVersion));
        else
            Log::Error(fmt::format("my-game: no label {}", label_));
        StartRoutine(QuitLater());
    }

    void Update() override {
        if (!keel::engine::Input::GetKeyDown(keel::engine::KeyCode::Escape)) return;
        Log::Info("my-game: escape pressed, quitting");
        keel::engine::Application::Quit();
    }

private:
    keel::engine::Routine QuitLater() {
        if (quitAfterFrames_ <= 0) co_return;
        for (int frame = 0; frame < quitAfterFrames_; ++frame) co_await keel::engine::NextFrame{};
        Log::Info(fmt::format("my-game: {} frames shown, quitting", quitAfterFrames_));
        keel::engine::Application::Quit();
    }

    std::string label_ = "txtLabel";
    int quitAfterFrames_ = 0;
};

// Loading the module registers its components under the names the templates use.
[[maybe_unused]] const bool kRegistered = [] {
    keel::engine::ComponentRegistry::Global().Register<MyGame>("MyGame");
    return true;
}();

}  // namespace
