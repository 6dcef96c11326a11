#include "TerminalFrontEnd.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"

namespace keel::player {

// Stands in for the console log while the live line is shown: each log line first clears the
// live line and then redraws it, so the two never mix. Remembers the last failure reason.
class FrontEndLog final : public engine::LogSink {
public:
    explicit FrontEndLog(bool terminal) : terminal_(terminal) {}

    void Write(engine::LogLevel level, std::string_view line) override {
        std::lock_guard lock(mutex_);
        if (line.find("-reason:") != std::string_view::npos) lastFailure_ = std::string(line);
        if (!terminal_) return;  // the console sink stays on and prints it
        std::fputs("\r\033[K", stdout);
        std::fflush(stdout);
        console_.Write(level, line);
        Draw();
    }

    void SetLine(std::string line) {
        std::lock_guard lock(mutex_);
        if (line == live_) return;
        live_ = std::move(line);
        Draw();
    }

    void EndLine() {
        std::lock_guard lock(mutex_);
        if (terminal_ && !live_.empty()) std::fputs("\n", stdout);
        std::fflush(stdout);
        live_.clear();
    }

    std::string LastFailure() const {
        std::lock_guard lock(mutex_);
        return lastFailure_;
    }

private:
    void Draw() {
        if (!terminal_ || live_.empty()) return;
        std::fputs("\r\033[K", stdout);
        std::fputs(live_.c_str(), stdout);
        std::fflush(stdout);
    }

    bool terminal_;
    mutable std::mutex mutex_;
    engine::ConsoleSink console_;
    std::string live_;
    std::string lastFailure_;
};

namespace {

engine::SceneObject* Child(engine::SceneObject& parent, std::string_view path) {
    engine::Node* node = parent.GetNode().Find(path);
    return node == nullptr ? nullptr : &node->GetSceneObject();
}

engine::SceneObject* RootNamed(std::string_view name) {
    for (engine::SceneObject* root : engine::SceneManager::Current().GetRootObjects())
        if (root->Name() == name) return root;
    return nullptr;
}

std::string Bar(float fill) {
    constexpr int kWidth = 30;
    const int full = static_cast<int>(std::lround(fill * kWidth));
    std::string bar = "[";
    for (int i = 0; i < kWidth; ++i) bar += i < full ? "#" : "-";
    return bar + "]";
}

std::string LabelText(engine::SceneObject* object) {
    if (object == nullptr || !object->ActiveInHierarchy()) return {};
    const auto* label = object->GetComponent<engine::TextLabel>();
    return label == nullptr ? std::string() : label->Text();
}

}  // namespace

void TerminalFrontEnd::Configure(const FrontEndOptions& options) {
    options_ = options;
    log_ = std::make_shared<FrontEndLog>(options.terminal && !options.quiet);
    if (options.terminal && !options.quiet) engine::Log::SetConsoleEnabled(false);
    engine::Log::AddSink(log_);
}

TerminalFrontEnd::~TerminalFrontEnd() {
    if (log_ == nullptr) return;
    log_->EndLine();
    engine::Log::RemoveSink(log_);
    engine::Log::SetConsoleEnabled(true);
}

void TerminalFrontEnd::LateUpdate() {
    if (engine::SceneObject* update = RootNamed("Update")) {
        ShowProgress(*update);
        if (engine::SceneObject* dialog = Child(*update, "Dialog"); dialog != nullptr && dialog->ActiveSelf())
            AnswerDialog(*dialog);
        else
            dialogShownAt_.reset();
    }
    if (!canvasCreated_ && RootNamed("Canvas") != nullptr) {
        canvasCreated_ = true;
        log_->EndLine();
    }
}

void TerminalFrontEnd::ShowProgress(engine::SceneObject& update) {
    engine::SceneObject* bar = Child(update, "pgsDownloader/val");
    const auto* image = bar == nullptr ? nullptr : bar->GetComponent<engine::Image>();
    const float fill = image == nullptr ? 0.0F : image->FillAmount();
    log_->SetLine(fmt::format("{} {:>7} {}", Bar(fill), LabelText(Child(update, "pgsDownloader/txtProgress")),
                              LabelText(Child(update, "pgsDownloader/txtSpeed"))));
}

void TerminalFrontEnd::Press(engine::SceneObject& dialog, const char* button) {
    engine::SceneObject* object = Child(dialog, button);
    if (auto* b = object == nullptr ? nullptr : object->GetComponent<engine::Button>()) b->Click();
}

void TerminalFrontEnd::AnswerDialog(engine::SceneObject& dialog) {
    if (options_.onScreen && !options_.autoRetry) {
        // The player answers on screen: report the failure once, and hear a Cancel.
        if (dialogShownAt_) return;
        dialogShownAt_ = engine::Time::RealtimeSinceStartupAsDouble();
        std::cerr << "keel-player: update failed: " << log_->LastFailure() << "\n";
        engine::SceneObject* cancel = Child(dialog, "btnCancel");
        if (auto* b = cancel == nullptr ? nullptr : cancel->GetComponent<engine::Button>())
            b->OnClick().AddListener([this] { exitCode_ = 1; });
        return;
    }
    if (options_.terminal) {
        log_->EndLine();
        std::cout << "update failed: " << log_->LastFailure() << "\nretry? [Y/n] " << std::flush;
        std::string answer;
        const bool read = static_cast<bool>(std::getline(std::cin, answer));
        const bool retry = read && (answer.empty() || answer[0] == 'y' || answer[0] == 'Y');
        if (!retry) exitCode_ = 1;
        if (retry) ++retries_;
        Press(dialog, retry ? "btnOk" : "btnCancel");
        return;
    }
    if (!options_.autoRetry) {
        std::cerr << "keel-player: update failed: " << log_->LastFailure() << "\n";
        exitCode_ = 1;
        Press(dialog, "btnCancel");
        return;
    }
    const double now = engine::Time::RealtimeSinceStartupAsDouble();
    if (!dialogShownAt_) {
        dialogShownAt_ = now;
        std::cerr << fmt::format("keel-player: update failed: {}; retrying in {} s\n", log_->LastFailure(),
                                 *options_.autoRetry);
    }
    if (now - *dialogShownAt_ < *options_.autoRetry) return;
    dialogShownAt_.reset();
    ++retries_;
    Press(dialog, "btnOk");
}

}  // namespace keel::player
