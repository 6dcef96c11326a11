#include "TakeOverWatch.h"

#include <fmt/format.h>

#include <mutex>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/hotload/Module.h"
#include "shell/core/Settings.h"
#include "shell/startup/HotUpdate.h"
#include "shell/startup/ReleaseTrial.h"

namespace keel::player {

// Remembers the first few error-level lines once told to start, root cause first (log lines
// may come from any thread).
class FirstErrorLog final : public engine::LogSink {
public:
    static constexpr size_t kKept = 3;

    // The engine's line for an exception out of a hook of the root's components.
    static constexpr std::string_view kRootStartThrew = "Exception in Start of \"Canvas\"";

    // The engine's lines for an exception out of any component's hook.
    static constexpr std::string_view kHookThrew = "Exception in ";

    void Write(engine::LogLevel level, std::string_view line) override {
        if (level != engine::LogLevel::Error) return;
        std::lock_guard lock(mutex_);
        if (recording_ && rootStartFailure_.empty() && line.starts_with(kRootStartThrew)) rootStartFailure_ = line;
        if (onTrial_ && trialFailure_.empty() && line.starts_with(kHookThrew)) trialFailure_ = line;
        if (!recording_ || kept_ == kKept) return;
        if (kept_++ > 0) first_ += "; ";
        first_ += line;
    }
    void Start() {
        std::lock_guard lock(mutex_);
        recording_ = true;
    }
    std::string First() const {
        std::lock_guard lock(mutex_);
        return first_;
    }
    std::string RootStartFailure() const {
        std::lock_guard lock(mutex_);
        return rootStartFailure_;
    }
    // From the take-over on, the first exception out of a component's hook is kept: one while the
    // release is on trial fails it.
    void WatchTrial() {
        std::lock_guard lock(mutex_);
        onTrial_ = true;
    }
    std::string TrialFailure() const {
        std::lock_guard lock(mutex_);
        return trialFailure_;
    }

private:
    mutable std::mutex mutex_;
    bool recording_ = false;
    bool onTrial_ = false;
    size_t kept_ = 0;
    std::string first_;
    std::string rootStartFailure_;
    std::string trialFailure_;
};

namespace {

bool HasRoot(std::string_view name) {
    for (const engine::SceneObject* root : engine::SceneManager::Current().GetRootObjects())
        if (root->Name() == name) return true;
    return false;
}

}  // namespace

// Subscribed before the "Update" scene exists, so this runs before the start-up driver's own
// handler loads the module.
TakeOverWatch::TakeOverWatch() : log_(std::make_shared<FirstErrorLog>()) {
    engine::Log::AddSink(log_);
    unloadedSubscription_ = engine::SceneManager::Current().AddSceneUnloaded([log = log_](const engine::Scene& scene) {
        if (scene.name == "Update") log->Start();
    });
}

TakeOverWatch::~TakeOverWatch() {
    if (engine::Player* player = engine::Player::CurrentOrNull())
        player->Scenes().RemoveSceneUnloaded(unloadedSubscription_);
    engine::Log::RemoveSink(log_);
}

void TakeOverWatch::LateUpdate() {
    // A module that throws out of its first frames fails its release's trial; the game goes on,
    // and the next start falls back to the last known-good version.
    if (const std::string threw = tookOverAt_ ? log_->TrialFailure() : std::string(); !threw.empty()) {
        tookOverAt_.reset();
        ReleaseTrial::Fail(fmt::format("{} threw in its first frames: {}", HotUpdate::mainAssembly->Name(), threw));
    }
    if (tookOverAt_ &&
        engine::Time::RealtimeSinceStartupAsDouble() - *tookOverAt_ >= Settings::Current()->trialSeconds) {
        tookOverAt_.reset();
        ReleaseTrial::Pass();
    }
    if (checked_ || engine::SceneManager::Current().GetActiveScene().name != "main") return;
    checked_ = true;
    if (HotUpdate::mainAssembly != nullptr && HasRoot(HotUpdate::RootPrefabName)) {
        // The root's Start ran in this frame, before this LateUpdate.
        const std::string startFailure = log_->RootStartFailure();
        if (startFailure.empty()) {
            // Taken over: the release's trial time runs from here.
            tookOverAt_ = engine::Time::RealtimeSinceStartupAsDouble();
            log_->WatchTrial();
            return;
        }
        failure_ = fmt::format("{}: {}", HotUpdate::mainAssembly->Name(), startFailure);
    } else {
        const std::string reason = log_->First();
        failure_ = reason.empty() ? "the logic module was not loaded or \"Canvas\" was not created" : reason;
    }
    engine::Application::Quit();
}

}  // namespace keel::player
