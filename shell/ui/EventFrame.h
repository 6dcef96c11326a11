#pragma once
// A frame callback of SrcAnimator: what to call and whether the record goes once it has fired.
#include <functional>

namespace keel {

struct EventFrame {
    std::function<void()> a;
    bool invokeDel = false;  // remove the record after it has fired

    static EventFrame Get(std::function<void()> a, bool del) { return {std::move(a), del}; }
    // Calls a and returns invokeDel; without a, logs the error "empty" and returns true.
    bool Invoke() const;
};

}  // namespace keel
