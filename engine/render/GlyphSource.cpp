/*
 * Turns characters into coverage bitmaps with FreeType, trying an ordered list of open faces. A
 * source opens its faces once, in its constructor, and skips those that fail. Get looks in the
 * cache, then picks a face, sets its size, renders and copies the result out. Faces are shared by
 * all sizes, so the size has to be set before each load or metrics read.
 */
#include "engine/render/GlyphSource.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/Log.h"

namespace keel::engine {
namespace {

FT_Library Library() {
    // One library for all faces, made on first use. If the initialiser throws, the static stays
    // unset and the next call tries again.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) throw std::runtime_error("cannot initialise FreeType");
        return l;
    }();
    return library;
}

std::vector<std::filesystem::path>& BuiltinChain() {
    static std::vector<std::filesystem::path> chain = GlyphSource::DefaultBuiltinChain();
    return chain;
}

}  // namespace

struct GlyphSource::Face {
    FT_Face face = nullptr;
    int size = 0;  // the pixel size last set
    ~Face() {
        if (face != nullptr) FT_Done_Face(face);
    }
    void SetSize(int pixels) {
        if (size == pixels) return;
        if (FT_IS_SCALABLE(face)) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
        } else if (face->num_fixed_sizes > 0) {
            // A face with bitmap strikes only uses its first strike, whatever pixel size was asked
            // for.
            FT_Select_Size(face, 0);
        }
        size = pixels;
    }
};

std::vector<std::filesystem::path> GlyphSource::DefaultBuiltinChain() {
    return {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
            "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"};
}

void GlyphSource::SetBuiltinChain(std::vector<std::filesystem::path> files) { BuiltinChain() = std::move(files); }

GlyphSource& GlyphSource::Builtin() {
    // Built from the chain as it stands at the first call; a later SetBuiltinChain does not alter
    // this source.
    static GlyphSource source(BuiltinChain());
    return source;
}

GlyphSource::GlyphSource(std::span<const uint8_t> fontBytes) : ownBytes_(fontBytes.begin(), fontBytes.end()) {
    if (!ownBytes_.empty()) {
        auto face = std::make_unique<Face>();
        if (FT_New_Memory_Face(Library(), ownBytes_.data(), static_cast<FT_Long>(ownBytes_.size()), 0, &face->face) ==
            0)
            faces_.push_back(std::move(face));
        else
            Log::Warning("a font asset is not a font FreeType can read; the built-in font is used");
    }
    for (const auto& file : BuiltinChain()) AddFile(file);
}

GlyphSource::GlyphSource(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) AddFile(file);
    if (faces_.empty()) Log::Warning("no font of the built-in font's chain could be opened; text is not drawn");
}

GlyphSource::~GlyphSource() = default;

void GlyphSource::AddFile(const std::filesystem::path& file) {
    auto face = std::make_unique<Face>();
    // Index 0 opens the first face of a collection such as a .ttc. On failure the Face is dropped
    // and the chain goes on without it.
    if (FT_New_Face(Library(), file.c_str(), 0, &face->face) == 0) faces_.push_back(std::move(face));
}

GlyphSource::Face* GlyphSource::FaceFor(char32_t code) {
    for (auto& face : faces_)
        if (FT_Get_Char_Index(face->face, code) != 0) return face.get();
    return faces_.empty() ? nullptr : faces_.front().get();
}

const Glyph& GlyphSource::Get(char32_t code, int pixelSize) {
    const auto key = std::make_pair(code, pixelSize);
    if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
    // Inserted before rendering, so a failure is cached as an empty glyph and not tried again. Map
    // entries do not move, which keeps returned references valid and lets RenderDevice key its
    // glyph textures by address.
    Glyph& glyph = cache_[key];
    Face* face = FaceFor(code);
    if (face == nullptr) return glyph;
    face->SetSize(pixelSize);
    if (FT_Load_Char(face->face, code, FT_LOAD_RENDER) != 0) return glyph;
    const FT_GlyphSlot slot = face->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    // FreeType gives advances in 64ths of a pixel: 640 becomes 10.
    glyph.advance = static_cast<float>(slot->advance.x) / 64.0F;
    glyph.coverage.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height));
    for (int y = 0; y < glyph.height; ++y) {
        // Rows may be padded in FreeType's buffer but are packed in coverage: with width 5 and
        // pitch 8, row 2 is read from byte 16 and written at 10.
        const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        std::copy_n(row, glyph.width, glyph.coverage.begin() + static_cast<ptrdiff_t>(y) * glyph.width);
    }
    return glyph;
}

LineMetrics GlyphSource::Metrics(int pixelSize) {
    if (faces_.empty()) return {static_cast<float>(pixelSize), static_cast<float>(pixelSize)};
    // The first face alone sets the line metrics, so characters drawn from a fallback face do not
    // change the line spacing.
    Face& face = *faces_.front();
    face.SetSize(pixelSize);
    const FT_Size_Metrics& m = face.face->size->metrics;
    return {static_cast<float>(m.ascender) / 64.0F, static_cast<float>(m.height) / 64.0F};
}

}  // namespace keel::engine
