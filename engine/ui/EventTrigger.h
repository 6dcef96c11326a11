/*
 * Each handler override passes its own kind and data to Run, which invokes the callbacks of
 * matching entries in list order. The overrides hold no logic of their own, so the entry list
 * alone decides what happens. Callers edit that list in place through Triggers, even from inside a
 * callback, and Run has to allow for this.
 */
#pragma once
// Forwards UI events to listeners set per event kind: each entry is a kind and its callback
// list. An object with an event trigger handles every kind of event itself, so events of kinds
// it has no entry for do not reach its parents either.
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UiEvent.h"

namespace keel::engine {

// The base list is what makes this component a receiver: event delivery finds handlers by
// dynamic_cast to the interface, so a kind whose base were left out would pass on to the parents.
// A new kind needs its interface here, an override that calls Run, and a case in Deliver.
class EventTrigger : public Component,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IDragHandler,
                     public IDropHandler,
                     public IScrollHandler,
                     public IUpdateSelectedHandler,
                     public ISelectHandler,
                     public IDeselectHandler,
                     public IMoveHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IEndDragHandler,
                     public ISubmitHandler,
                     public ICancelHandler {
public:
    static constexpr std::string_view kTypeName = "EventTrigger";
    using TriggerEvent = UiEvent<BaseEventData&>;

    // Several entries may share a kind; Run invokes each of them.
    struct Entry {
        // An entry added without setting this listens for clicks.
        EventTriggerType eventID = EventTriggerType::PointerClick;
        TriggerEvent callback;
    };

    // In the order they are run; callers add, replace and remove entries directly.
    std::vector<Entry>& Triggers() { return triggers_; }

    // The data reaches listeners as BaseEventData&, so one that needs the pointer position has to
    // cast it back to PointerEventData.
    void OnPointerEnter(PointerEventData& data) override { Run(EventTriggerType::PointerEnter, data); }
    void OnPointerExit(PointerEventData& data) override { Run(EventTriggerType::PointerExit, data); }
    void OnPointerDown(PointerEventData& data) override { Run(EventTriggerType::PointerDown, data); }
    void OnPointerUp(PointerEventData& data) override { Run(EventTriggerType::PointerUp, data); }
    void OnPointerClick(PointerEventData& data) override { Run(EventTriggerType::PointerClick, data); }
    void OnDrag(PointerEventData& data) override { Run(EventTriggerType::Drag, data); }
    void OnDrop(PointerEventData& data) override { Run(EventTriggerType::Drop, data); }
    void OnScroll(PointerEventData& data) override { Run(EventTriggerType::Scroll, data); }
    // Sent every frame while this object is selected, so its listeners run far more often than
    // those of the other selection kinds.
    void OnUpdateSelected(BaseEventData& data) override { Run(EventTriggerType::UpdateSelected, data); }
    void OnSelect(BaseEventData& data) override { Run(EventTriggerType::Select, data); }
    void OnDeselect(BaseEventData& data) override { Run(EventTriggerType::Deselect, data); }
    // The object passed on is an AxisEventData, and a listener has to cast to that type to read
    // moveDir.
    void OnMove(AxisEventData& data) override { Run(EventTriggerType::Move, data); }
    void OnInitializePotentialDrag(PointerEventData& data) override {
        Run(EventTriggerType::InitializePotentialDrag, data);
    }
    void OnBeginDrag(PointerEventData& data) override { Run(EventTriggerType::BeginDrag, data); }
    void OnEndDrag(PointerEventData& data) override { Run(EventTriggerType::EndDrag, data); }
    void OnSubmit(BaseEventData& data) override { Run(EventTriggerType::Submit, data); }
    void OnCancel(BaseEventData& data) override { Run(EventTriggerType::Cancel, data); }

private:
    // Collects pointers to the matching callbacks first, then invokes them while the entry count
    // stays the same. With three matching entries, if the first callback adds a fourth, the count
    // goes from 3 to 4 and the second and third do not get this event.
    void Run(EventTriggerType type, BaseEventData& data);

    // Holds the callbacks by value, so growing or erasing moves or destroys them and makes
    // pointers to entries stale.
    std::vector<Entry> triggers_;
};

}  // namespace keel::engine
