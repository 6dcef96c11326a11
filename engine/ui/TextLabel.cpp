#include "engine/ui/TextLabel.h"

#include <nlohmann/json.hpp>

#include "engine/ui/FieldReader.h"

namespace keel::engine {

void TextLabel::Deserialize(const nlohmann::json& fields) {
    ReadGraphicFields(fields, kTypeName);
    fields::ReadString(fields, kTypeName, "text", text_);
    if (int size = 0; fields::ReadInt(fields, kTypeName, "fontSize", size)) SetFontSize(size);
}

nlohmann::json TextLabel::Serialize() const {
    auto fields = Graphic::Serialize();
    fields["text"] = text_;
    fields["fontSize"] = fontSize_;
    return fields;
}

}  // namespace keel::engine
