#include "TakeOverWatch.h"

#include <mutex>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "shell/startup/HotUpdate.h"

namespace keel::player {

// Remembers the last error-level line (log lines may come from other threads).
class LastErrorLog final : public engine::LogSink {
public:
    void Write(engine::LogLevel level, std::string_view line) override {
        if (level != engine::LogLevel::Error) return;
        std::lock_guard lock(mutex_);
        last_ = line;
    }
    std::string Last() const {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    mutable std::mutex mutex_;
    std::string last_;
};

namespace {

bool HasRoot(std::string_view name) {
    for (const engine::SceneObject* root : engine::SceneManager::Current().GetRootObjects())
        if (root->Name() == name) return true;
    return false;
}

}  // namespace

TakeOverWatch::TakeOverWatch() : log_(std::make_shared<LastErrorLog>()) { engine::Log::AddSink(log_); }

TakeOverWatch::~TakeOverWatch() { engine::Log::RemoveSink(log_); }

void TakeOverWatch::LateUpdate() {
    if (checked_ || engine::SceneManager::Current().GetActiveScene().name != "main") return;
    checked_ = true;
    if (HotUpdate::mainAssembly != nullptr && HasRoot(HotUpdate::RootPrefabName)) return;
    const std::string reason = log_->Last();
    failure_ = reason.empty() ? "the logic module was not loaded or \"Canvas\" was not created" : reason;
    engine::Application::Quit();
}

}  // namespace keel::player
