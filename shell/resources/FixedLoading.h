#pragma once
// A loading queue that gives every item the same handler: the value OnHandle has when the item
// is added (so set OnHandle before adding items). Wraps a CustomLoading, whose actions it shares.
#include <cstdint>
#include <functional>
#include <utility>

#include "shell/resources/CustomLoading.h"

namespace keel {

template <class TA, class TR>
class FixedLoading final : public ILoading<TA, TR> {
public:
    using typename ILoading<TA, TR>::UpdateAction;
    using typename ILoading<TA, TR>::CompleteAction;
    using typename ILoading<TA, TR>::CancelAction;

    // The handler given to every item added from now on.
    keel::OnHandle<TA, TR> OnHandle;

    const UpdateAction& GetOnUpdate() const override { return mCustomLoading.GetOnUpdate(); }
    void SetOnUpdate(UpdateAction action) override { mCustomLoading.SetOnUpdate(std::move(action)); }
    const CompleteAction& GetOnComplete() const override { return mCustomLoading.GetOnComplete(); }
    void SetOnComplete(CompleteAction action) override { mCustomLoading.SetOnComplete(std::move(action)); }
    const CancelAction& GetOnCancel() const override { return mCustomLoading.GetOnCancel(); }
    void SetOnCancel(CancelAction action) override { mCustomLoading.SetOnCancel(std::move(action)); }

    void AddItem(TA value, std::function<int64_t()> rate) {
        mCustomLoading.AddItem(std::move(value), OnHandle, std::move(rate));
    }

    void Start() override { mCustomLoading.Start(); }
    engine::Routine Handle() override { return Nest(mCustomLoading.Handle()); }
    void Cancel() override { mCustomLoading.Cancel(); }

private:
    static engine::Routine Nest(engine::Routine inner) { co_await std::move(inner); }

    CustomLoading<TA, TR> mCustomLoading;
};

}  // namespace keel
