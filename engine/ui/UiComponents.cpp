#include "engine/ui/UiComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIRect.h"

namespace keel::engine {
namespace {

template <class... Types>
void RegisterAll(ComponentRegistry& registry) {
    (registry.Register<Types>(std::string(Types::kTypeName)), ...);
}

}  // namespace

void RegisterUiComponents(ComponentRegistry& registry) {
    RegisterAll<UIRect, Canvas, CanvasGroup, Image, TextLabel, Button, Toggle, ScrollView, Scrollbar, RectMask,
                GraphicRaycaster, EventSystem, EventTrigger>(registry);
}

namespace {
[[maybe_unused]] const bool kRegistered = (RegisterUiComponents(ComponentRegistry::Global()), true);
}  // namespace

}  // namespace keel::engine
