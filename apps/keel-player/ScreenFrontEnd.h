#pragma once
// keel-player's screen: draws the UI of every frame into a window (--window) or into an
// off-screen target whose frames are written as PNG files (--screenshot DIR --every N). The
// window's mouse, touch and keys go to the engine's input (the left mouse button also as the
// first finger while no real finger is down); closing it quits; resizing it resizes the Screen. Without either option
// there is no screen.
#include <SDL_events.h>

#include <deque>
#include <filesystem>
#include <memory>

#include "engine/core/Component.h"
#include "engine/math/Vector.h"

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

    // The window's events become this frame's input; the UI is drawn once the frame's updates
    // are done. Its object must come before the event system's, so input is fed before it is read.
    void Update() override;
    void LateUpdate() override;

private:
    void PollWindow();
    void FollowMouseAsFinger(bool down, engine::Vector2 at);
    engine::Vector2 ToScreen(float windowX, float windowY) const;

    ScreenOptions options_;
    std::unique_ptr<engine::RenderDevice> device_;
    std::unique_ptr<engine::UiRenderer> renderer_;
    std::deque<SDL_Event> pending_;  // window events the next frames will see
    static constexpr int kMouseFinger = 0;
    bool mouseFinger_ = false;  // the left button is down and followed as a finger
    int64_t frame_ = 0;
    int written_ = 0;
};

}  // namespace keel::player
