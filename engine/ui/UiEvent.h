#pragma once
// A list of listeners that a UI component invokes (a button's click, later a toggle's change).
//
// Invoke calls the listeners present when it begins, in the order they were added. A listener may
// add or remove listeners while it runs: a removed listener that has not been called yet is
// skipped, an added one is first called by the next Invoke. Each callable is kept alive until its
// own call has returned, even when it removes itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace keel::engine {

using ListenerId = uint64_t;

template <class... Args>
class UiEvent {
public:
    using Listener = std::function<void(Args...)>;

    // The id removes this one listener again; callers that never do may ignore it.
    ListenerId AddListener(Listener listener) {
        const ListenerId id = ++lastId_;
        entries_.push_back(std::make_shared<Entry>(Entry{id, std::move(listener), true}));
        return id;
    }
    // False when no listener has that id (already removed, or never added).
    bool RemoveListener(ListenerId id) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if ((*it)->id != id) continue;
            (*it)->live = false;
            entries_.erase(it);
            return true;
        }
        return false;
    }
    void RemoveAllListeners() {
        for (auto& entry : entries_) entry->live = false;
        entries_.clear();
    }
    size_t ListenerCount() const { return entries_.size(); }

    void Invoke(Args... args) {
        const auto snapshot = entries_;
        for (const auto& entry : snapshot)
            if (entry->live) entry->call(args...);
    }

private:
    struct Entry {
        ListenerId id;
        Listener call;
        bool live;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
    ListenerId lastId_ = 0;
};

}  // namespace keel::engine
