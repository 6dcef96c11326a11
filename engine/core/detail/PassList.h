#pragma once
// The components one per-frame pass (Update or LateUpdate) visits, in creation order, kept as runs
// of neighbours that share a walk function. A walk function is made for each component type where
// AddComponent<T> is instantiated, beside the type's own code: it calls the hook directly, so a
// pass makes one indirect call per run instead of one virtual call per component, and that call
// lands next to the hooks it runs. The list is changed only between walks (the World holds back
// components that join during one).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace keel::engine {

class Component;

namespace detail {

// Runs one pass's hook on count consecutive components of one type, in order.
using PassWalk = void (*)(Component* const* items, size_t count);

class PassList {
public:
    void Add(Component* component, PassWalk walk);
    // Moves every entry of other to the end of this list, in order; other keeps its capacity.
    void TakeFrom(PassList& other);
    // Drops the entries whose component drop(component) names, keeping the order of the rest.
    template <class Drop>
    void EraseIf(Drop drop);
    // Calls each run's walk function over its components.
    void Walk() const {
        Component* const* next = items_.data();
        for (const Run& run : runs_) {
            run.walk(next, run.count);
            next += run.count;
        }
    }
    bool Empty() const { return items_.empty(); }
    size_t Size() const { return items_.size(); }

private:
    struct Run {
        PassWalk walk;
        size_t count;
    };
    std::vector<Component*> items_;
    std::vector<Run> runs_;
};

inline void PassList::Add(Component* component, PassWalk walk) {
    items_.push_back(component);
    if (!runs_.empty() && runs_.back().walk == walk)
        ++runs_.back().count;
    else
        runs_.push_back({walk, 1});
}

inline void PassList::TakeFrom(PassList& other) {
    Component* const* next = other.items_.data();
    for (const Run& run : other.runs_)
        for (size_t i = 0; i < run.count; ++i) Add(*next++, run.walk);
    other.items_.clear();
    other.runs_.clear();
}

// One ordered pass over both vectors: kept components move down, runs shrink, and runs that end
// up next to each other with the same walk function merge.
template <class Drop>
void PassList::EraseIf(Drop drop) {
    size_t readItem = 0;
    size_t writeItem = 0;
    size_t writeRun = 0;
    for (const Run run : runs_) {
        size_t kept = 0;
        for (size_t i = 0; i < run.count; ++i, ++readItem) {
            Component* c = items_[readItem];
            if (drop(c)) continue;
            items_[writeItem++] = c;
            ++kept;
        }
        if (kept == 0) continue;
        if (writeRun > 0 && runs_[writeRun - 1].walk == run.walk)
            runs_[writeRun - 1].count += kept;
        else
            runs_[writeRun++] = {run.walk, kept};
    }
    items_.resize(writeItem);
    runs_.resize(writeRun);
}

}  // namespace detail
}  // namespace keel::engine
