/*
 * Routes an event kind and its data to the components that implement the matching interface.
 * Deliver maps the kind to an interface and a method, and Call makes the cast and the call.
 * CanHandle uses the same path with null data to ask without sending, and GetEventHandler repeats
 * that question up the parents. ExecuteHierarchy joins that search with Execute, so the target is
 * chosen before any handler runs.
 */
#include "engine/ui/EventHandlers.h"

#include <vector>

#include "engine/core/SceneObject.h"

namespace keel::engine::ExecuteEvents {
namespace {

// The result tells whether the component implements Handler, not whether the method ran. Null data
// fails the second cast, so the method is skipped while the answer is still true; CanHandle relies
// on this. Data must be of the type the kind expects, since data of another type skips the method
// in the same way.
template <class Handler, class Data, class Method>
bool Call(Component& c, BaseEventData* data, Method method) {
    auto* handler = dynamic_cast<Handler*>(&c);
    if (handler == nullptr) return false;
    if (auto* typed = dynamic_cast<Data*>(data)) (handler->*method)(*typed);
    return true;
}

// Delivers to one component; false when it has no handler of that kind. With data null it only
// answers whether it has one.
bool Deliver(Component& c, EventTriggerType type, BaseEventData* data) {
    using T = EventTriggerType;
    using P = PointerEventData;
    using B = BaseEventData;
    // Each kind is tied here to its interface, data type and method. A value outside the listed
    // kinds falls through to false, as if no component handled it.
    switch (type) {
        case T::PointerEnter:
            return Call<IPointerEnterHandler, P>(c, data, &IPointerEnterHandler::OnPointerEnter);
        case T::PointerExit:
            return Call<IPointerExitHandler, P>(c, data, &IPointerExitHandler::OnPointerExit);
        case T::PointerDown:
            return Call<IPointerDownHandler, P>(c, data, &IPointerDownHandler::OnPointerDown);
        case T::PointerUp:
            return Call<IPointerUpHandler, P>(c, data, &IPointerUpHandler::OnPointerUp);
        case T::PointerClick:
            return Call<IPointerClickHandler, P>(c, data, &IPointerClickHandler::OnPointerClick);
        case T::Drag:
            return Call<IDragHandler, P>(c, data, &IDragHandler::OnDrag);
        case T::Drop:
            return Call<IDropHandler, P>(c, data, &IDropHandler::OnDrop);
        case T::Scroll:
            return Call<IScrollHandler, P>(c, data, &IScrollHandler::OnScroll);
        case T::UpdateSelected:
            return Call<IUpdateSelectedHandler, B>(c, data, &IUpdateSelectedHandler::OnUpdateSelected);
        case T::Select:
            return Call<ISelectHandler, B>(c, data, &ISelectHandler::OnSelect);
        case T::Deselect:
            return Call<IDeselectHandler, B>(c, data, &IDeselectHandler::OnDeselect);
        case T::Move:
            return Call<IMoveHandler, AxisEventData>(c, data, &IMoveHandler::OnMove);
        case T::InitializePotentialDrag:
            return Call<IInitializePotentialDragHandler, P>(
                c, data, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
        case T::BeginDrag:
            return Call<IBeginDragHandler, P>(c, data, &IBeginDragHandler::OnBeginDrag);
        case T::EndDrag:
            return Call<IEndDragHandler, P>(c, data, &IEndDragHandler::OnEndDrag);
        case T::Submit:
            return Call<ISubmitHandler, B>(c, data, &ISubmitHandler::OnSubmit);
        case T::Cancel:
            return Call<ICancelHandler, B>(c, data, &ICancelHandler::OnCancel);
    }
    return false;
}

// Returns raw pointers, good only until the object's components change. Execute therefore turns
// them into Refs before it calls the first handler. An inactive object yields an empty list, so it
// handles nothing and a search moves on to its parent.
std::vector<Component*> Receivers(const SceneObject& object) {
    std::vector<Component*> receivers;
    if (!object.ActiveInHierarchy()) return receivers;
    for (const auto& c : object.Components())
        if (c->Enabled() && !c->IsDestroying()) receivers.push_back(c.get());
    return receivers;
}

}  // namespace

bool CanHandle(const SceneObject& object, EventTriggerType type) {
    for (Component* c : Receivers(object))
        if (Deliver(*c, type, nullptr)) return true;
    return false;
}

bool Execute(SceneObject* object, EventTriggerType type, BaseEventData& data) {
    if (object == nullptr) return false;
    // Handlers may change the object's components; the ones present at the start are served,
    // unless they went away meanwhile.
    std::vector<Ref<Component>> receivers;
    for (Component* c : Receivers(*object)) receivers.emplace_back(c);
    bool handled = false;
    // Enabled state is checked again just before each call, because an earlier handler may have
    // disabled this component or its object. The |= does not short-circuit, so a component that
    // handles the event does not keep it from the next one.
    for (const auto& r : receivers)
        if (Component* c = r.Get(); c != nullptr && c->IsActiveAndEnabled()) handled |= Deliver(*c, type, &data);
    return handled;
}

// The search starts with the object itself and stops at the nearest match. A null object gives
// nullptr, so callers can pass an empty ray cast hit.
SceneObject* GetEventHandler(SceneObject* object, EventTriggerType type) {
    for (SceneObject* o = object; o != nullptr; o = o->Parent())
        if (CanHandle(*o, type)) return o;
    return nullptr;
}

SceneObject* ExecuteHierarchy(SceneObject* object, EventTriggerType type, BaseEventData& data) {
    SceneObject* handler = GetEventHandler(object, type);
    // Only this one object receives the event; it does not travel further up, even if parents have
    // handlers of the same kind.
    if (handler != nullptr) Execute(handler, type, data);
    return handler;
}

}  // namespace keel::engine::ExecuteEvents
