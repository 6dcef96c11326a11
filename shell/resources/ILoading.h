#pragma once
// A loading queue: runs one handler routine per item, one after the other, reporting progress
// after each item, completion at the end and the number of dropped items on cancellation.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/Routine.h"
#include "shell/resources/LoadingItem.h"

namespace keel {

template <class TA, class TR>
class ILoading {
public:
    // Called after each item with the item, its result (TR{} when it handed none) and the run's
    // progress record, which the action may keep: it outlives the run if held.
    using UpdateAction =
        std::function<void(const TA& item, const TR& result, const std::shared_ptr<LoadingItem>& progress)>;
    using CompleteAction = std::function<void()>;
    // Called by Cancel with the number of items dropped.
    using CancelAction = std::function<void(int64_t dropped)>;

    virtual ~ILoading() = default;

    virtual const UpdateAction& GetOnUpdate() const = 0;
    virtual void SetOnUpdate(UpdateAction action) = 0;
    virtual const CompleteAction& GetOnComplete() const = 0;
    virtual void SetOnComplete(CompleteAction action) = 0;
    virtual const CancelAction& GetOnCancel() const = 0;
    virtual void SetOnCancel(CancelAction action) = 0;
    virtual void Start() = 0;
    virtual engine::Routine Handle() = 0;
    virtual void Cancel() = 0;
};

}  // namespace keel
