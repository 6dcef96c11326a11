/*
 * Stores a label's text settings and links fonts to names for loading and saving. SetFont
 * remembers each font it is given, so that a later Deserialize of another label can find it by
 * name.
 */
#include "engine/ui/TextLabel.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/assets/Font.h"
#include "engine/assets/Resources.h"
#include "engine/core/FieldReader.h"
#include "engine/core/KnownAssets.h"

namespace keel::engine {

void TextLabel::SetFont(std::shared_ptr<Font> font) {
    KnownAssets<Font>::Remember(font);
    // The name is taken before the move below empties the pointer.
    fontName_ = font ? font->Name() : std::string();
    font_ = std::move(font);
}

void TextLabel::Deserialize(const nlohmann::json& fields) {
    ReadGraphicFields(fields, kTypeName);
    fields::ReadString(fields, kTypeName, "text", text_);
    if (int size = 0; fields::ReadInt(fields, kTypeName, "fontSize", size)) SetFontSize(size);
    if (int alignment = 0; fields::ReadInt(fields, kTypeName, "alignment", alignment)) {
        if (alignment < 0 || alignment > 8) throw std::invalid_argument("TextLabel.alignment must be 0 to 8");
        alignment_ = static_cast<TextAnchor>(alignment);
    }
    if (std::string name; fields::ReadString(fields, kTypeName, "font", name)) {
        // The name is kept even if no font is found; Serialize then writes it back, so an
        // unresolved font survives a load and save.
        fontName_ = name;
        font_ = KnownAssets<Font>::Find(name);
        // Fonts already remembered take precedence over the built-in one.
        if (!font_ && name == Resources::kBuiltinFontName) font_ = Resources::GetBuiltinFont(name);
    }
}

nlohmann::json TextLabel::Serialize() const {
    auto fields = Graphic::Serialize();
    fields["text"] = text_;
    fields["fontSize"] = fontSize_;
    fields["alignment"] = static_cast<int>(alignment_);
    fields["font"] = font_ ? font_->Name() : fontName_;  // "" without a font: the built-in one
    return fields;
}

}  // namespace keel::engine
