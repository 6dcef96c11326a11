#pragma once
// The player's front-end for the update screen. On a terminal it keeps one live line (progress
// bar from the image's fill amount, the item counter, the speed text) and answers the retry
// dialog with a "retry? [Y/n]" prompt. Without a terminal it confirms the dialog after the
// auto-retry delay, or gives up: it prints the failure and quits with a non-zero exit. With the
// UI in a window the dialog is the window's: the user's OK or Cancel answers it.
//
// It lives on an object that survives scene loads and reads the update screen and the last
// failure through the HotUpdate driver's queries.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Component.h"

namespace keel {
class HotUpdate;
}

namespace keel::player {

class FrontEndLog;

struct FrontEndOptions {
    bool terminal = false;
    bool quiet = false;
    std::optional<double> autoRetry;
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

    // The process exit code the front-end asks for: 0 unless the user cancelled or an update
    // failure was given up on.
    int ExitCode() const { return exitCode_; }
    bool CanvasCreated() const { return canvasCreated_; }
    int RetriesConfirmed() const { return retries_; }

private:
    void ShowProgress(const HotUpdate& driver);
    void AnswerDialog(HotUpdate& driver);

    FrontEndOptions options_;
    std::shared_ptr<FrontEndLog> log_;
    std::optional<double> dialogShownAt_;
    bool canvasCreated_ = false;
    int exitCode_ = 0;
    int retries_ = 0;
};

}  // namespace keel::player
