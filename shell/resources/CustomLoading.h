#pragma once
// A loading queue whose items each bring their own handler and weight function.
//
// Handle() works through the queue: it counts the items queued at that moment (Length) and sums
// their weights (TotalRate), then takes item after item from the front, runs its handler's
// routine as a nested routine (or waits one frame when there is none), and reports the item.
// Completion is reported only when the finished items equal the items counted at the start, so
// items added while it runs are handled but leave the run without completion.
//
// The queue's state lives as long as its queue or a routine from Handle() does, whichever ends last.
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "shell/resources/ILoading.h"
#include "shell/resources/OnHandle.h"

namespace keel {

template <class TA, class TR>
class CustomLoading final : public ILoading<TA, TR> {
public:
    using typename ILoading<TA, TR>::UpdateAction;
    using typename ILoading<TA, TR>::CompleteAction;
    using typename ILoading<TA, TR>::CancelAction;
    using Counter = std::function<int64_t()>;

    struct QueueItem {
        TA value;
        keel::OnHandle<TA, TR> OnHandle;
        std::function<int64_t()> Counter;
    };

    CustomLoading() : state_(std::make_shared<State>()) {}
    CustomLoading(const CustomLoading&) = delete;
    CustomLoading& operator=(const CustomLoading&) = delete;

    const UpdateAction& GetOnUpdate() const override { return state_->OnUpdate; }
    void SetOnUpdate(UpdateAction action) override { state_->OnUpdate = std::move(action); }
    const CompleteAction& GetOnComplete() const override { return state_->OnComplete; }
    void SetOnComplete(CompleteAction action) override { state_->OnComplete = std::move(action); }
    const CancelAction& GetOnCancel() const override { return state_->OnCancel; }
    void SetOnCancel(CancelAction action) override { state_->OnCancel = std::move(action); }

    void Start() override {}

    void AddItem(TA value, keel::OnHandle<TA, TR> routine, Counter counter) {
        state_->mQueue.push_back(QueueItem{std::move(value), std::move(routine), std::move(counter)});
    }

    // Items waiting to be handled.
    size_t Count() const { return state_->mQueue.size(); }

    engine::Routine Handle() override { return Run(state_); }

    // Drops the waiting items: no more progress or completion reports for this queue, OnCancel
    // (if set) hears how many were dropped, then the queue is left without actions.
    void Cancel() override {
        State& s = *state_;
        s.OnComplete = nullptr;
        s.OnUpdate = nullptr;
        if (auto onCancel = s.OnCancel) onCancel(static_cast<int64_t>(s.mQueue.size()));
        s.mQueue.clear();
        s.OnCancel = nullptr;
    }

private:
    struct State {
        UpdateAction OnUpdate;
        CompleteAction OnComplete;
        CancelAction OnCancel;
        std::deque<QueueItem> mQueue;
    };

    static engine::Routine Run(std::shared_ptr<State> s) {
        const auto last = static_cast<int32_t>(s->mQueue.size());
        const auto progress = std::make_shared<LoadingItem>();
        progress->Length = last;
        for (const QueueItem& item : s->mQueue) {
            if (!item.Counter) throw std::invalid_argument("a queued loading item has no weight function");
            // Weights come from callers and manifests: a total past the int64 range stays at its end.
            if (__builtin_add_overflow(progress->TotalRate, item.Counter(), &progress->TotalRate))
                progress->TotalRate =
                    progress->TotalRate < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
        }
        int32_t offset = 0;
        while (!s->mQueue.empty()) {
            QueueItem item = std::move(s->mQueue.front());
            s->mQueue.pop_front();
            auto result = std::make_shared<TR>();
            engine::Routine work;
            if (item.OnHandle) work = item.OnHandle(item.value, [result](TR handed) { *result = std::move(handed); });
            if (work.Valid()) {
                co_await std::move(work);
            } else {
                co_await engine::NextFrame{};
            }
            progress->Rate = item.Counter ? item.Counter() : 0;
            if (auto onUpdate = s->OnUpdate) onUpdate(item.value, *result, progress);
            ++offset;
            progress->Index = offset;
        }
        if (progress->Index == last) {
            if (auto onComplete = s->OnComplete) onComplete();
        }
    }

    std::shared_ptr<State> state_;
};

}  // namespace keel
