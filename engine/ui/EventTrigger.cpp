#include "engine/ui/EventTrigger.h"

namespace keel::engine {

void EventTrigger::Run(EventTriggerType type, BaseEventData& data) {
    // Listeners may edit the entries; run what was there when the event came.
    std::vector<TriggerEvent*> matching;
    for (auto& entry : triggers_)
        if (entry.eventID == type) matching.push_back(&entry.callback);
    const size_t before = triggers_.size();
    for (size_t i = 0; i < matching.size(); ++i) {
        if (triggers_.size() != before) break;  // the list changed under us: stop rather than touch freed entries
        matching[i]->Invoke(data);
    }
}

}  // namespace keel::engine
