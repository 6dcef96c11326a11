/*
 * Registers the UI component types with a component registry. The global registry is filled during
 * static initialisation, and the function can also be called for another registry.
 */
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
void RegisterUiComponents(ComponentRegistry& registry) {
    registry.RegisterNamed<UIRect, Canvas, CanvasGroup, Image, TextLabel, Button, Toggle, ScrollView, Scrollbar,
                           RectMask, GraphicRaycaster, EventSystem, EventTrigger>();
}

namespace {
// The comma expression turns the void call into a value that can initialise a constant; the
// constant exists only to trigger the registration.
[[maybe_unused]] const bool kRegistered = (RegisterUiComponents(ComponentRegistry::Global()), true);
}  // namespace

}  // namespace keel::engine
