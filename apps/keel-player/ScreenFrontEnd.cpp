#include "ScreenFrontEnd.h"

#include <SDL.h>
#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/UiRenderer.h"
#include "engine/ui/Screen.h"

namespace keel::player {

ScreenFrontEnd::ScreenFrontEnd() = default;
ScreenFrontEnd::~ScreenFrontEnd() = default;

void ScreenFrontEnd::Configure(const ScreenOptions& options) {
    options_ = options;
    if (options.window) {
        device_ = engine::RenderDevice::Window("Keel", options.width, options.height, options.scale);
    } else if (!options.screenshots.empty()) {
        std::filesystem::create_directories(options.screenshots);
        device_ = engine::RenderDevice::Offscreen(options.width, options.height);
    } else {
        return;
    }
    renderer_ = std::make_unique<engine::UiRenderer>();
    engine::Screen::SetResolution(device_->Width(), device_->Height());
}

void ScreenFrontEnd::LateUpdate() {
    if (!device_) return;
    if (device_->IsWindow()) PollWindow();
    renderer_->DrawFrame(*device_);
    const bool due = !options_.screenshots.empty() && frame_ % std::max(options_.every, 1) == 0;
    ++frame_;
    if (!due) return;
    const auto file = options_.screenshots / fmt::format("frame-{:06}.png", frame_ - 1);
    try {
        engine::WritePngFile(file, device_->ReadPixels());
        ++written_;
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("keel-player: ") + e.what());
    }
}

void ScreenFrontEnd::PollWindow() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) {
            if (auto* player = engine::Player::CurrentOrNull()) player->Quit();
        } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            engine::Screen::SetResolution(device_->Width(), device_->Height());
        }
    }
}

}  // namespace keel::player
