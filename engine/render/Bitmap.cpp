/*
 * Converts between Bitmap and PNG through libpng's png_image calls. Decoding reads the header
 * first, checks the size, and only then allocates the pixels for libpng to fill. Bad PNG data
 * gives an empty optional and a reason, while the encoder and the file functions report failure by
 * throwing.
 */
#include "engine/render/Bitmap.h"

#include <png.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace keel::engine {

std::optional<Bitmap> DecodePng(std::span<const uint8_t> png, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        if (error != nullptr) *error = image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    constexpr png_uint_32 kMaxSide = 16384;  // what a texture may be; larger headers are hostile
    // Checked before the pixels are allocated: at the limit, 16384 * 16384 * 4 bytes is already 1
    // GiB.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        if (error != nullptr) *error = "image size out of range";
        png_image_free(&image);
        return std::nullopt;
    }
    Bitmap bitmap(static_cast<int>(image.width), static_cast<int>(image.height));
    if (png_image_finish_read(&image, nullptr, bitmap.rgba.data(), 0, nullptr) == 0) {
        if (error != nullptr) *error = image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return bitmap;
}

std::vector<uint8_t> EncodePng(const Bitmap& bitmap) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.width);
    image.height = static_cast<png_uint_32>(bitmap.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only stores the byte count in size; the second call writes into a
    // buffer of that length.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, bitmap.rgba.data(), 0, nullptr) == 0)
        throw std::runtime_error(std::string("cannot encode PNG: ") + image.message);
    std::vector<uint8_t> out(size);
    if (png_image_write_to_memory(&image, out.data(), &size, 0, bitmap.rgba.data(), 0, nullptr) == 0)
        throw std::runtime_error(std::string("cannot encode PNG: ") + image.message);
    out.resize(size);
    return out;
}

void WritePngFile(const std::filesystem::path& file, const Bitmap& bitmap) {
    // Encoded before the file is opened, since opening truncates it: a bitmap that fails to encode
    // leaves an existing file as it was.
    const auto bytes = EncodePng(bitmap);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open too, as write does nothing on a failed stream.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

Bitmap ReadPngFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    auto bitmap = DecodePng(bytes, &error);
    if (!bitmap) throw std::runtime_error(file.string() + " is not a readable PNG image: " + error);
    return *std::move(bitmap);
}

}  // namespace keel::engine
