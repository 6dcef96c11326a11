#pragma once
// Registers the UI component types under the names templates use for them (each type's
// kTypeName: "UIRect", "Canvas", "CanvasGroup", "Image", "TextLabel", "Button", "Toggle",
// "ScrollView", "Scrollbar", "RectMask", "GraphicRaycaster", "EventSystem", "EventTrigger").
// Done for ComponentRegistry::Global() when the engine loads; other registries (tests, tools)
// call it themselves.
namespace keel::engine {

class ComponentRegistry;

void RegisterUiComponents(ComponentRegistry& registry);

}  // namespace keel::engine
