#pragma once
// An RGBA image in memory, 8 bits a channel, rows top to bottom, not premultiplied; and its
// PNG form, read and written with libpng. Textures decode into one; screenshots and golden
// images are one.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace keel::engine {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes

    Bitmap() = default;
    Bitmap(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {}

    uint8_t* Pixel(int x, int y) { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
    const uint8_t* Pixel(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// Decodes PNG bytes (any colour type and depth) to RGBA; none, with the reason in *error, when
// they are not a PNG image libpng can read.
std::optional<Bitmap> DecodePng(std::span<const uint8_t> png, std::string* error = nullptr);
std::vector<uint8_t> EncodePng(const Bitmap& bitmap);
// Throws std::runtime_error naming the file when it cannot be written or read.
void WritePngFile(const std::filesystem::path& file, const Bitmap& bitmap);
Bitmap ReadPngFile(const std::filesystem::path& file);

}  // namespace keel::engine
