#pragma once
// A UI text label: the text, its font (null: the built-in one), font size in points, alignment
// inside its rectangle and (from Graphic) its colour.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/ui/Graphic.h"

namespace keel::engine {

class Font;

// Where text sits in its rectangle, row by row from the upper left.
enum class TextAnchor : int {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

class TextLabel : public Graphic {
public:
    static constexpr std::string_view kTypeName = "TextLabel";
    static constexpr int kDefaultFontSize = 14;

    const std::string& Text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

    int FontSize() const { return fontSize_; }
    // At least 1.
    void SetFontSize(int size) { fontSize_ = size < 1 ? 1 : size; }

    const std::shared_ptr<Font>& GetFont() const { return font_; }
    void SetFont(std::shared_ptr<Font> font);
    // The name of the font a template asks for; one that is neither known nor built in is left
    // for whoever loads the template to resolve.
    const std::string& FontName() const { return fontName_; }
    TextAnchor Alignment() const { return alignment_; }
    void SetAlignment(TextAnchor alignment) { alignment_ = alignment; }

    // Graphic's members, "text" (a string), "fontSize" (a whole number), "alignment" (0-8) and
    // "font" (a name: a font some label was given before, or a built-in font).
    void Deserialize(const nlohmann::json& fields) override;
    nlohmann::json Serialize() const override;

private:
    std::string text_;
    int fontSize_ = kDefaultFontSize;
    std::shared_ptr<Font> font_;
    std::string fontName_;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
};

}  // namespace keel::engine
