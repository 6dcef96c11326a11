#pragma once
// The plain SDL2 baselines' target: SDL's software renderer over a width x height RGBA surface,
// blending on, and textures uploaded to it from decoded pixels. Header-only: only the benchmarks
// that measure against plain SDL2 link SDL.
#include <SDL.h>

#include "engine/render/Bitmap.h"

namespace keel::bench {

class SoftwareTarget {
public:
    SoftwareTarget(int width, int height)
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32)),
          renderer_(SDL_CreateSoftwareRenderer(surface_)) {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    }
    ~SoftwareTarget() {
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }
    SoftwareTarget(const SoftwareTarget&) = delete;
    SoftwareTarget& operator=(const SoftwareTarget&) = delete;

    SDL_Renderer* Renderer() const { return renderer_; }

    // A blended texture of the bitmap's pixels; the caller destroys it before the target.
    SDL_Texture* Upload(const engine::Bitmap& bitmap) const {
        SDL_Texture* texture =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, bitmap.width, bitmap.height);
        SDL_UpdateTexture(texture, nullptr, bitmap.rgba.data(), bitmap.width * 4);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        return texture;
    }

private:
    SDL_Surface* surface_;
    SDL_Renderer* renderer_;
};

}  // namespace keel::bench
