/*
 * Decodes the text into characters paired with their glyphs, gathers them into paragraphs at each
 * newline and lets Wrap split those into lines by advance width. Vertical placement waits until
 * the number of lines is known. The result holds pointers to what the GlyphSource returned, so
 * those glyphs must stay in place while the result is used.
 */
#include "engine/render/TextLayout.h"

#include "engine/core/Utf8.h"

namespace keel::engine {
namespace {

struct Character {
    char32_t code;
    const Glyph* glyph;
};

using Line = std::vector<Character>;

// Ideographs, kana, hangul and their punctuation break anywhere.
bool BreaksAnywhere(char32_t c) { return c >= 0x2E80 && c <= 0xFFEF; }

float Width(const Line& line, size_t end) {
    float w = 0;
    for (size_t i = 0; i < end; ++i) w += line[i].glyph->advance;
    return w;
}

// Where the line may break before index i (the characters [0, i) stay).
bool MayBreakBefore(const Line& line, size_t i) {
    // Needs 1 <= i < line.size(); Wrap tests for 0 before it calls.
    return line[i - 1].code == U' ' || BreaksAnywhere(line[i - 1].code) || BreaksAnywhere(line[i].code);
}

// With advances of 10 and a width of 30, "ab cd" fits three characters, breaks after the space and
// gives "ab" and "cd".
void Wrap(Line paragraph, float width, std::vector<Line>& lines) {
    while (!paragraph.empty()) {
        size_t fit = 0;
        float used = 0;
        // The slack keeps rounding in the sum from wrapping a line that fits exactly.
        while (fit < paragraph.size() && used + paragraph[fit].glyph->advance <= width + 0.01F)
            used += paragraph[fit++].glyph->advance;
        if (fit == paragraph.size()) {
            lines.push_back(std::move(paragraph));
            return;
        }
        size_t cut = fit;
        while (cut > 0 && !MayBreakBefore(paragraph, cut)) --cut;
        // Taking one glyph even when none fits shortens the paragraph on each pass, so the loop
        // ends.
        if (cut == 0) cut = fit == 0 ? 1 : fit;  // a word longer than the line is cut
        Line rest(paragraph.begin() + static_cast<ptrdiff_t>(cut), paragraph.end());
        paragraph.resize(cut);
        while (!paragraph.empty() && paragraph.back().code == U' ') paragraph.pop_back();
        while (!rest.empty() && rest.front().code == U' ') rest.erase(rest.begin());
        lines.push_back(std::move(paragraph));
        paragraph = std::move(rest);
    }
}

}  // namespace

std::vector<PlacedGlyph> LayOutText(GlyphSource& source, std::string_view text, int pixelSize, float width,
                                    float height, TextAnchor alignment) {
    std::vector<Line> lines;
    Line paragraph;
    for (size_t at = 0; at < text.size();) {
        const Utf8Char c = DecodeUtf8At(text, at);
        at += c.length;
        if (c.code == U'\n') {
            if (paragraph.empty())
                lines.emplace_back();  // an empty line keeps its height
            else
                Wrap(std::move(paragraph), width, lines);
            paragraph.clear();
            continue;
        }
        if (c.code == U'\r') continue;
        paragraph.push_back({c.code, &source.Get(c.code, pixelSize)});
    }
    // An empty last paragraph adds no line: "a\n" gives one line, "a\n\n" two.
    Wrap(std::move(paragraph), width, lines);

    const LineMetrics metrics = source.Metrics(pixelSize);
    const auto anchor = static_cast<int>(alignment);
    const int column = anchor % 3;  // left, centre, right
    const int row = anchor / 3;     // upper, middle, lower
    const float block = metrics.lineHeight * static_cast<float>(lines.size());
    // Negative when the block is taller than the rectangle: middle then overflows both edges
    // equally, lower only the top.
    const float top = row == 0 ? 0 : row == 1 ? (height - block) / 2 : height - block;
    std::vector<PlacedGlyph> placed;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const float lineWidth = Width(line, line.size());
        float x = column == 0 ? 0 : column == 1 ? (width - lineWidth) / 2 : width - lineWidth;
        const float baseline = top + metrics.lineHeight * static_cast<float>(i) + metrics.ascender;
        for (const Character& c : line) {
            placed.push_back({c.glyph, x, baseline});
            x += c.glyph->advance;
        }
    }
    return placed;
}

}  // namespace keel::engine
