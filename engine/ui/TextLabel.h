#pragma once
// A UI text label: the text, its font size in points and (from Graphic) its colour.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/ui/Graphic.h"

namespace keel::engine {

class TextLabel : public Graphic {
public:
    static constexpr std::string_view kTypeName = "TextLabel";
    static constexpr int kDefaultFontSize = 14;

    const std::string& Text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

    int FontSize() const { return fontSize_; }
    // At least 1.
    void SetFontSize(int size) { fontSize_ = size < 1 ? 1 : size; }

    // Graphic's members, "text" (a string) and "fontSize" (a whole number).
    void Deserialize(const nlohmann::json& fields) override;
    nlohmann::json Serialize() const override;

private:
    std::string text_;
    int fontSize_ = kDefaultFontSize;
};

}  // namespace keel::engine
