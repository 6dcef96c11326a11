#pragma once
// keel-player's screen: draws the UI of every frame into a window (--window) or into an
// off-screen target whose frames are written as PNG files (--screenshot DIR --every N). The
// window's mouse, touch and keys go to the engine's input; closing it quits; resizing it resizes
// the Screen. Without either option there is no screen.
#include <filesystem>
#include <memory>

#include "engine/core/Component.h"

namespace keel::engine {
class RenderDevice;
class UiRenderer;
}  // namespace keel::engine

namespace keel::player {

struct ScreenOptions {
    bool window = false;
    int width = 1280;
    int height = 720;
    float scale = 1;                    // the window's DPI scale
    std::filesystem::path screenshots;  // empty: none
    int every = 30;                     // frames between screenshots
};

class ScreenFrontEnd : public engine::Component {
public:
    ScreenFrontEnd();
    ~ScreenFrontEnd() override;
    // Opens the window or the off-screen target; throws std::runtime_error when a window cannot
    // be opened or the screenshot folder cannot be made.
    void Configure(const ScreenOptions& options);
    int Screenshots() const { return written_; }

    void LateUpdate() override;

private:
    void PollWindow();

    ScreenOptions options_;
    std::unique_ptr<engine::RenderDevice> device_;
    std::unique_ptr<engine::UiRenderer> renderer_;
    int64_t frame_ = 0;
    int written_ = 0;
};

}  // namespace keel::player
