#include "TerminalFrontEnd.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "shell/startup/Const.h"
#include "shell/startup/HotUpdate.h"

namespace keel::player {

// Stands in for the console log. Lines are held until the front-end's turn in the frame, so
// that the lines which only repeat an update failure the front-end reports itself (the engine's
// error line and the driver's reason line) are printed once, as the front-end's own line with
// its cause. On a terminal with the live line each log line first clears the live line and then
// redraws it, so the two never mix.
class FrontEndLog final : public engine::LogSink {
public:
    explicit FrontEndLog(bool liveLine) : liveLine_(liveLine) {}

    void Write(engine::LogLevel level, std::string_view line) override {
        std::lock_guard lock(mutex_);
        held_.push_back({level, std::string(line)});
    }

    // Prints what is held, leaving out the lines that hold the text of the failure about to be
    // reported (none: nothing is left out).
    void Flush(std::string_view failureText = {}) {
        std::lock_guard lock(mutex_);
        for (const auto& [level, line] : held_) {
            if (!failureText.empty() && line.find(failureText) != std::string::npos) continue;
            if (liveLine_) {
                std::fputs("\r\033[K", stdout);
                std::fflush(stdout);
            }
            console_.Write(level, line);
            Draw();
        }
        held_.clear();
    }

    void SetLine(std::string line) {
        std::lock_guard lock(mutex_);
        if (line == live_) return;
        live_ = std::move(line);
        Draw();
    }

    void EndLine() {
        std::lock_guard lock(mutex_);
        if (liveLine_ && !live_.empty()) std::fputs("\n", stdout);
        std::fflush(stdout);
        live_.clear();
    }

private:
    void Draw() {
        if (!liveLine_ || live_.empty()) return;
        std::fputs("\r\033[K", stdout);
        std::fputs(live_.c_str(), stdout);
        std::fflush(stdout);
    }

    bool liveLine_;
    mutable std::mutex mutex_;
    engine::ConsoleSink console_;
    std::vector<std::pair<engine::LogLevel, std::string>> held_;
    std::string live_;
};

namespace {

engine::SceneObject* RootNamed(std::string_view name) {
    for (engine::SceneObject* root : engine::SceneManager::Current().GetRootObjects())
        if (root->Name() == name) return root;
    return nullptr;
}

// The driver of the update screen while its scene is open.
HotUpdate* ActiveDriver() {
    for (engine::SceneObject* root : engine::SceneManager::Current().GetRootObjects())
        if (auto* driver = root->GetComponent<HotUpdate>()) return driver;
    return nullptr;
}

// "<address>-reason:<text> (<step> <subject>: <cause>)", the failure as the driver holds it.
std::string Describe(const std::optional<UpdateFailure>& failure) {
    if (!failure) return Const::updateUrl + "-reason:";
    const std::string subject = failure->subject.empty() ? "" : " " + failure->subject;
    return fmt::format("{}-reason:{} ({}{}: {})", Const::updateUrl, failure->status.Text(),
                       UpdateStepName(failure->step), subject, engine::FailureCauseName(failure->status.Cause()));
}

std::string Bar(float fill) {
    constexpr int kWidth = 30;
    const int full = static_cast<int>(std::lround(fill * kWidth));
    std::string bar = "[";
    for (int i = 0; i < kWidth; ++i) bar += i < full ? "#" : "-";
    return bar + "]";
}

}  // namespace

void TerminalFrontEnd::Configure(const FrontEndOptions& options) {
    options_ = options;
    if (options.autoRetry) backOff_ = RetryBackOff(RetryPolicy{.first = *options.autoRetry});
    log_ = std::make_shared<FrontEndLog>(options.terminal && !options.quiet);
    engine::Log::SetConsoleEnabled(false);
    engine::Log::AddSink(log_);
}

void TerminalFrontEnd::FlushLog() {
    if (log_ != nullptr) log_->Flush();
}

TerminalFrontEnd::~TerminalFrontEnd() {
    if (log_ == nullptr) return;
    log_->Flush();
    log_->EndLine();
    engine::Log::RemoveSink(log_);
    engine::Log::SetConsoleEnabled(true);
}

void TerminalFrontEnd::LateUpdate() {
    HotUpdate* driver = ActiveDriver();
    // A failure the dialog is about to report is printed once, by the front-end.
    const bool reporting = driver != nullptr && driver->DialogShown() && !dialogShownAt_ && driver->LastFailure();
    log_->Flush(reporting ? std::string_view(driver->LastFailure()->status.Text()) : std::string_view());
    if (driver != nullptr) {
        ShowProgress(*driver);
        if (driver->DialogShown())
            AnswerDialog(*driver);
        else
            dialogShownAt_.reset();
    }
    if (!canvasCreated_ && RootNamed(HotUpdate::RootPrefabName) != nullptr) {
        canvasCreated_ = true;
        log_->EndLine();
    }
}

void TerminalFrontEnd::ShowProgress(const HotUpdate& driver) {
    log_->SetLine(fmt::format("{} {:>7} {}", Bar(driver.ProgressFill()), driver.ProgressText(), driver.SpeedText()));
}

void TerminalFrontEnd::AnswerDialog(HotUpdate& driver) {
    const std::string failure = Describe(driver.LastFailure());
    if (options_.onScreen && !options_.autoRetry) {
        // The user answers on screen: the failure is reported once, a Cancel is heard.
        if (dialogShownAt_) return;
        dialogShownAt_ = engine::Time::RealtimeSinceStartupAsDouble();
        std::cerr << "keel-player: update failed: " << failure << "\n";
        engine::Node* cancel = driver.GetNode().Find("Dialog/btnCancel");
        if (auto* button = cancel == nullptr ? nullptr : cancel->GetSceneObject().GetComponent<engine::Button>())
            button->OnClick().AddListener([this] { exitCode_ = Exit::UpdateFailed; });
        return;
    }
    if (options_.terminal) {
        log_->EndLine();
        std::cout << "update failed: " << failure << "\nretry? [Y/n] " << std::flush;
        std::string answer;
        const bool read = static_cast<bool>(std::getline(std::cin, answer));
        const bool retry = read && (answer.empty() || answer[0] == 'y' || answer[0] == 'Y');
        if (!retry) exitCode_ = Exit::UpdateFailed;
        if (retry) {
            ++retries_;
            driver.Confirm();
        } else {
            driver.Cancel();
        }
        return;
    }
    if (!options_.autoRetry) {
        std::cerr << "keel-player: update failed: " << failure << "\n";
        exitCode_ = Exit::UpdateFailed;
        driver.Cancel();
        return;
    }
    AutoRetry(driver, failure);
}

void TerminalFrontEnd::AutoRetry(HotUpdate& driver, const std::string& failure) {
    if (exitCode_ != Exit::TookOver) return;  // given up: the quit takes effect at the frame's end
    const double now = engine::Time::RealtimeSinceStartupAsDouble();
    if (!dialogShownAt_) {
        dialogShownAt_ = now;
        const auto& last = driver.LastFailure();
        const std::string step = last ? fmt::format("{} {}", UpdateStepName(last->step), last->subject) : "";
        // Another step failing starts its own count and its back-off from the first wait.
        if (step != failingStep_) {
            failingStep_ = step;
            backOff_.Reset();
        }
        if (backOff_.Failures() >= options_.autoRetryLimit) {
            std::cerr << fmt::format("keel-player: update failed: {}; giving up after {} automatic retries\n", failure,
                                     backOff_.Failures());
            exitCode_ = Exit::UpdateFailed;
            driver.Cancel();
            return;
        }
        wait_ = backOff_.Next();
        std::cerr << fmt::format("keel-player: update failed: {}; retrying in {:.2f} s ({} of {})\n", failure, wait_,
                                 backOff_.Failures(), options_.autoRetryLimit);
    }
    if (now - *dialogShownAt_ < wait_) return;
    dialogShownAt_.reset();
    ++retries_;
    driver.Confirm();
}

}  // namespace keel::player
