#pragma once
// Glyphs for text, rendered by FreeType from a chain of font faces: each character is drawn by
// the first face of the chain that has it, so Latin text keeps its own face and Chinese falls
// through to a CJK face. The built-in font (the resource "Arial.ttf") is a chain of fonts from
// the system's packages; a font asset from a bundle is its own face in front of that chain.
//
// Glyph bitmaps are 8-bit coverage, cached per character and pixel size. Main thread only.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace keel::engine {

struct Glyph {
    int width = 0;
    int height = 0;
    int left = 0;  // pen position to the bitmap's left edge
    int top = 0;   // baseline to the bitmap's top edge (up is positive)
    float advance = 0;
    std::vector<uint8_t> coverage;  // width * height, rows top to bottom
};

struct LineMetrics {
    float ascender = 0;  // baseline to the top of the line
    float lineHeight = 0;
};

class GlyphSource {
public:
    // The font files the built-in font is made of, in order (the first that exist are used):
    // DejaVu Sans for Latin, Greek and Cyrillic, then WenQuanYi Micro Hei and Droid Sans
    // Fallback for Chinese, Japanese and Korean.
    static std::vector<std::filesystem::path> DefaultBuiltinChain();
    // Replaces the chain of the built-in font (a setting of the player); files that do not
    // open are skipped. Takes effect for sources made afterwards.
    static void SetBuiltinChain(std::vector<std::filesystem::path> files);
    // The source of the built-in font.
    static GlyphSource& Builtin();

    // A font asset's bytes as the first face, the built-in chain behind it. Bytes FreeType
    // cannot read leave only the chain.
    explicit GlyphSource(std::span<const uint8_t> fontBytes);
    explicit GlyphSource(const std::vector<std::filesystem::path>& files);
    ~GlyphSource();
    GlyphSource(const GlyphSource&) = delete;
    GlyphSource& operator=(const GlyphSource&) = delete;

    // The glyph of a character at a pixel size; a character no face has gives the first face's
    // missing-glyph box.
    const Glyph& Get(char32_t code, int pixelSize);
    LineMetrics Metrics(int pixelSize);
    size_t FaceCount() const { return faces_.size(); }

private:
    struct Face;
    void AddFile(const std::filesystem::path& file);
    Face* FaceFor(char32_t code);

    std::vector<std::unique_ptr<Face>> faces_;
    std::vector<uint8_t> ownBytes_;  // FreeType reads a memory face in place
    std::map<std::pair<char32_t, int>, Glyph> cache_;
};

}  // namespace keel::engine
