#include "engine/ui/UiComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"

namespace keel::engine {

void RegisterUiComponents(ComponentRegistry& registry) {
    registry.Register<Image>(std::string(Image::kTypeName));
    registry.Register<TextLabel>(std::string(TextLabel::kTypeName));
    registry.Register<Button>(std::string(Button::kTypeName));
}

namespace {
[[maybe_unused]] const bool kRegistered = (RegisterUiComponents(ComponentRegistry::Global()), true);
}  // namespace

}  // namespace keel::engine
