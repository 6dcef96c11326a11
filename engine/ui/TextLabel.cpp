#include "engine/ui/TextLabel.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/ui/FieldReader.h"

namespace keel::engine {

void TextLabel::Deserialize(const nlohmann::json& fields) {
    ReadGraphicFields(fields, kTypeName);
    fields::ReadString(fields, kTypeName, "text", text_);
    if (int size = 0; fields::ReadInt(fields, kTypeName, "fontSize", size)) SetFontSize(size);
    if (int alignment = 0; fields::ReadInt(fields, kTypeName, "alignment", alignment)) {
        if (alignment < 0 || alignment > 8) throw std::invalid_argument("TextLabel.alignment must be 0 to 8");
        alignment_ = static_cast<TextAnchor>(alignment);
    }
}

nlohmann::json TextLabel::Serialize() const {
    auto fields = Graphic::Serialize();
    fields["text"] = text_;
    fields["fontSize"] = fontSize_;
    fields["alignment"] = static_cast<int>(alignment_);
    return fields;
}

}  // namespace keel::engine
