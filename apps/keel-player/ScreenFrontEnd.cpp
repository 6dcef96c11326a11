/*
 * Connects the engine's frame loop to a window or an off-screen target. Configure chooses the
 * device once, and without one Update and LateUpdate do nothing. In each frame Update turns queued
 * window events into engine input, and LateUpdate draws the UI and saves the frame if a screenshot
 * is due. Events that would cancel a press from the same frame stay in a queue that outlives the
 * frame, so input may arrive a frame or more late but keeps its order.
 */
#include "ScreenFrontEnd.h"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "engine/audio/AudioOutput.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/UiRenderer.h"

namespace keel::player {

// Defined here and not in the header, where RenderDevice and UiRenderer are only declared: the
// unique_ptr members need the complete types to delete them.
ScreenFrontEnd::ScreenFrontEnd() = default;
ScreenFrontEnd::~ScreenFrontEnd() = default;

void ScreenFrontEnd::Configure(const ScreenOptions& options) {
    options_ = options;
    // Sound plays with a window, off-screen and with no screen at all.
    if (GetSceneObject().GetComponent<engine::AudioOutput>() == nullptr)
        GetSceneObject().AddComponent<engine::AudioOutput>();
    if (!options.screenshots.empty()) std::filesystem::create_directories(options.screenshots);
    // The window wins when both are asked for; screenshots are then read from the window's device.
    if (options.window) {
        // Touches arrive as touches only, not also as a synthesised mouse.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        device_ = engine::RenderDevice::Window("Keel", options.width, options.height, options.scale);
    } else if (!options.screenshots.empty()) {
        device_ = engine::RenderDevice::Offscreen(options.width, options.height);
    } else {
        return;
    }
    renderer_ = std::make_unique<engine::UiRenderer>();
    // Takes the size from the device, since the one in the options does not include the window's
    // scale.
    engine::Screen::SetResolution(device_->Width(), device_->Height());
}

void ScreenFrontEnd::Update() {
    if (device_ && device_->IsWindow()) PollWindow();
}

void ScreenFrontEnd::LateUpdate() {
    if (!device_) return;
    renderer_->DrawFrame(*device_);
    // The first frame is always due: with every at 30, frames 0, 30 and 60 are saved. The max
    // keeps a zero from reaching the modulo.
    const bool due = !options_.screenshots.empty() && frame_ % std::max(options_.every, 1) == 0;
    ++frame_;
    if (!due) return;
    // frame_ has already moved on, hence the minus one: frame 30 is written as frame-000030.png.
    const auto file = options_.screenshots / fmt::format("frame-{:06}.png", frame_ - 1);
    try {
        engine::WritePngFile(file, device_->ReadPixels());
        ++written_;
    } catch (const std::exception& e) {
        // A failed screenshot is logged and left out of the count, and the player keeps running.
        engine::Log::Error(std::string("keel-player: ") + e.what());
    }
}

namespace {

std::optional<engine::KeyCode> KeyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:  // Android's back button arrives as this
            return engine::KeyCode::Escape;
        case SDLK_RETURN:
            return engine::KeyCode::Return;
        case SDLK_SPACE:
            return engine::KeyCode::Space;
        case SDLK_BACKSPACE:
            return engine::KeyCode::Backspace;
        case SDLK_TAB:
            return engine::KeyCode::Tab;
        case SDLK_UP:
            return engine::KeyCode::UpArrow;
        case SDLK_DOWN:
            return engine::KeyCode::DownArrow;
        case SDLK_LEFT:
            return engine::KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return engine::KeyCode::RightArrow;
        default:
            return std::nullopt;
    }
}

// SDL counts the middle button as 2 and the right as 3, while the input here takes right as 1 and
// middle as 2.
int ButtonOf(uint8_t button) { return button == SDL_BUTTON_RIGHT ? 1 : button == SDL_BUTTON_MIDDLE ? 2 : 0; }

}  // namespace

// Window points to screen pixels: the drawable may be larger than the window (high DPI), and
// the screen's y runs upwards.
engine::Vector2 ScreenFrontEnd::ToScreen(float windowX, float windowY) const {
    int w = 1, h = 1;
    SDL_GetWindowSize(static_cast<SDL_Window*>(device_->NativeWindow()), &w, &h);
    // With a 1280x720 window on a 2560x1440 drawable both factors are 2, so the point (100, 50)
    // becomes (200, 1340). The max avoids dividing by a zero window size.
    const float sx = static_cast<float>(device_->Width()) / static_cast<float>(std::max(w, 1));
    const float sy = static_cast<float>(device_->Height()) / static_cast<float>(std::max(h, 1));
    return {windowX * sx, static_cast<float>(device_->Height()) - windowY * sy};
}

// Whether the event undoes a press or touch begun earlier in the same frame: the frame must see
// the press first, so the event waits for the next one (a quick click is a down and an up
// between two frames).
bool EndsPressOfThisFrame(const SDL_Event& event, std::set<std::pair<uint32_t, int64_t>>& begun) {
    // Presses are noted as a pair of event type and id, so mouse button 1 and finger 1 do not get
    // mixed up. A release whose press came in an earlier frame is not in the set and passes at
    // once.
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            begun.emplace(SDL_MOUSEBUTTONDOWN, event.button.button);
            return false;
        case SDL_MOUSEBUTTONUP:
            return begun.contains({SDL_MOUSEBUTTONDOWN, event.button.button});
        case SDL_FINGERDOWN:
            begun.emplace(SDL_FINGERDOWN, event.tfinger.fingerId);
            return false;
        case SDL_FINGERUP:
            return begun.contains({SDL_FINGERDOWN, event.tfinger.fingerId});
        case SDL_KEYDOWN:
            begun.emplace(SDL_KEYDOWN, event.key.keysym.sym);
            return false;
        case SDL_KEYUP:
            return begun.contains({SDL_KEYDOWN, event.key.keysym.sym});
        default:
            return false;
    }
}

// The left mouse button is also the first finger, so touch-only controls (the joystick) answer a
// desktop mouse; the event system then reads the touch, which the same press would have been.
void ScreenFrontEnd::FollowMouseAsFinger(bool down, engine::Vector2 at) {
    // Starts only when no other touch is active. The flag makes the release end just the touch
    // that was begun here, and lets a drag move it.
    if (down && !mouseFinger_ && engine::Input::TouchCount() == 0) {
        engine::Input::BeginTouch(kMouseFinger, at);
        mouseFinger_ = true;
    } else if (!down && mouseFinger_) {
        engine::Input::EndTouch(kMouseFinger);
        mouseFinger_ = false;
    }
}

void ScreenFrontEnd::PollWindow() {
    using engine::Input;
    // New events go behind those held back from the last frame, which keeps their order.
    for (SDL_Event event; SDL_PollEvent(&event) != 0;) pending_.push_back(event);
    // Starts empty in every frame, so a release held back last time gets through now.
    std::set<std::pair<uint32_t, int64_t>> begun;
    while (!pending_.empty()) {
        const SDL_Event event = pending_.front();
        // The event stays at the front and everything behind it waits too. For down, move, up,
        // down, up, the first frame takes down and move, the second up and down, the third the
        // last up.
        if (EndsPressOfThisFrame(event, begun)) break;
        pending_.pop_front();
        switch (event.type) {
            case SDL_QUIT:
                if (auto* player = engine::Player::CurrentOrNull()) player->Quit();
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    engine::Screen::SetResolution(device_->Width(), device_->Height());
                break;
            case SDL_MOUSEMOTION: {
                const auto at = ToScreen(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
                Input::SetMousePosition(at);
                // Without the button held there is no touch to move, only the pointer.
                if (mouseFinger_) Input::MoveTouch(kMouseFinger, at);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const auto at = ToScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
                const bool down = event.type == SDL_MOUSEBUTTONDOWN;
                Input::SetMousePosition(at);
                Input::SetMouseButton(ButtonOf(event.button.button), down);
                if (event.button.button == SDL_BUTTON_LEFT) FollowMouseAsFinger(down, at);
                break;
            }
            case SDL_MOUSEWHEEL:
                Input::AddMouseScroll({static_cast<float>(event.wheel.x), static_cast<float>(event.wheel.y)});
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Finger positions are fractions of the window.
                int w = 1, h = 1;
                SDL_GetWindowSize(static_cast<SDL_Window*>(device_->NativeWindow()), &w, &h);
                // ToScreen expects window points, so the fraction is scaled up first: 0.5 across a
                // 1280-point window is 640.
                const engine::Vector2 at =
                    ToScreen(event.tfinger.x * static_cast<float>(w), event.tfinger.y * static_cast<float>(h));
                const auto id = static_cast<int>(event.tfinger.fingerId);
                if (event.type == SDL_FINGERDOWN)
                    Input::BeginTouch(id, at);
                else if (event.type == SDL_FINGERMOTION)
                    Input::MoveTouch(id, at);
                else
                    Input::EndTouch(id);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // Keys that KeyOf does not map are dropped here.
                if (const auto key = KeyOf(event.key.keysym.sym)) Input::SetKey(*key, event.type == SDL_KEYDOWN);
                break;
            default:
                break;
        }
    }
}

}  // namespace keel::player
