#pragma once
// The player's front-end for the update screen. On a terminal it keeps one live line (progress
// bar from the image's fill amount, the item counter, the speed text) and answers the retry
// dialog with a "retry? [Y/n]" prompt. Without a terminal it confirms the dialog on its own after
// the auto-retry back-off (the first wait, doubled for each further retry of the same step, at
// most 30 s, with jitter; a routine wait, the frames go on), up to the auto-retry limit of
// retries of one step, and then gives up; without auto-retry it gives up at once. Giving up prints
// the failure and quits with exit 1. With the UI in a window the dialog is the window's: the
// user's OK or Cancel answers it.
//
// It lives on an object that survives scene loads and reads the update screen and the last
// failure through the HotUpdate driver's queries.
#include <memory>
#include <optional>
#include <string>

#include "ExitCodes.h"
#include "engine/core/Component.h"
#include "shell/startup/RetryBackOff.h"

namespace keel {
class HotUpdate;
}

namespace keel::player {

class FrontEndLog;

struct FrontEndOptions {
    bool terminal = false;
    bool quiet = false;
    // Seconds before the first automatic retry of a step; none: no automatic retries.
    std::optional<double> autoRetry;
    // Automatic retries of one step before the front-end gives up.
    int autoRetryLimit = 10;
    // The retry dialog is shown in a window and answered there (unless auto-retry answers first).
    bool onScreen = false;
};

class TerminalFrontEnd : public engine::Component {
public:
    void Configure(const FrontEndOptions& options);
    ~TerminalFrontEnd() override;

    void LateUpdate() override;
    // Prints the log lines held since the last frame (after the frame loop has ended).
    void FlushLog();

    // The exit the front-end asks for: TookOver unless the user cancelled or an update failure
    // was given up on (UpdateFailed).
    Exit ExitCode() const { return exitCode_; }
    bool CanvasCreated() const { return canvasCreated_; }
    int RetriesConfirmed() const { return retries_; }

private:
    void ShowProgress(const HotUpdate& driver);
    void AnswerDialog(HotUpdate& driver);
    // The automatic answer: confirms once the step's back-off has passed, or gives up.
    void AutoRetry(HotUpdate& driver, const std::string& failure);

    FrontEndOptions options_;
    std::shared_ptr<FrontEndLog> log_;
    std::optional<double> dialogShownAt_;
    bool canvasCreated_ = false;
    Exit exitCode_ = Exit::TookOver;
    int retries_ = 0;
    // The automatic retries of the step that failed last ("<step> <subject>"), and the wait
    // before the next one while the dialog is up.
    RetryBackOff backOff_;
    std::string failingStep_;
    double wait_ = 0;
};

}  // namespace keel::player
