#pragma once
// The frame task scheduler: delayed one-shot and repeating tasks timed in milliseconds, a pool of
// reusable audio sources, an action bound to the escape key and a drag-delta event. The task list
// and the handlers are static, so any code can schedule work; the per-frame step of the (one)
// TaskHelper in the running scene runs them, reading real time since start-up once per step.
//
// Tasks live in a slot table; NewTask/NewRoundTask return a generation-checked handle, so a handle
// kept after its task has ended can no longer cancel the task that reuses the slot. The step
// allocates nothing and compacts the list in one ordered pass. Main thread only, except DragDelta
// Add/Remove, which may be called from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector.h"

namespace keel::engine {
class AudioSource;
}

namespace keel {

// The drag subscribers: a fixed table of slots whose states change only by compare-and-swap, so
// Add and Remove never block (from any thread), and a subscriber removed while it is being called
// (by itself, or by another thread) is let go once its call returns. Invoke and Clear are for the
// main thread.
class DragDeltaEvent {
public:
    using Token = uint64_t;
    static constexpr int kCapacity = 64;

    // Throws std::length_error when all kCapacity slots are taken.
    Token Add(std::function<void(engine::Vector2)> handler);
    // False when no subscriber has that token.
    bool Remove(Token token);
    bool HasSubscribers() const { return count_.load(std::memory_order_acquire) > 0; }
    void Invoke(engine::Vector2 v);
    void Clear();

private:
    // A slot's state: kFree, kClaimed (being filled or emptied), or its token shifted left by two
    // with kCalling and kRemoved as the low bits.
    static constexpr uint64_t kFree = 0;
    static constexpr uint64_t kClaimed = 1;
    static constexpr uint64_t kCalling = 1;
    static constexpr uint64_t kRemoved = 2;
    struct Slot {
        std::atomic<uint64_t> state{kFree};
        std::function<void(engine::Vector2)> handler;
    };
    void CallSlot(Slot& slot, engine::Vector2 v);

    Slot slots_[kCapacity];
    std::atomic<int> count_{0};
    std::atomic<Token> lastToken_{0};
};

class TaskHelper : public engine::Component {
public:
    // One scheduled task's timing. A repeating task's callback receives its own cell, so it can
    // cancel itself; a one-shot task's callback takes no argument. The callbacks are kept beside
    // the cells, so that the step's walk over tasks that are not due touches only these fields.
    struct GameTaskCell {
        // The next due time in seconds of real time since start-up (kept as double so that long
        // sessions keep millisecond resolution).
        double lastInvokeMills = 0;
        double invokeGap = 0;  // seconds; 0 for one-shot tasks
        bool end = false;
        bool roundTask = false;

        void Cancel() { end = true; }
    };

    // A scheduled task as its scheduler sees it: Cancel marks it ended (removed, unrun, when the
    // step reaches it). Once the task has run (one-shot) or been removed, the handle is spent and
    // Cancel does nothing.
    class TaskRef {
    public:
        TaskRef() = default;
        void Cancel() const;
        // The cell while its task is still scheduled, else nullptr.
        GameTaskCell* Get() const;
        explicit operator bool() const { return Get() != nullptr; }

    private:
        friend class TaskHelper;
        TaskRef(uint32_t slot, uint32_t generation) : slot_(slot), generation_(generation) {}
        uint32_t slot_ = UINT32_MAX;
        uint32_t generation_ = 0;
    };

    // Movement since the last report, in screen pixels.
    using DragScreen = std::function<void(engine::Vector2 v)>;

    // One-shot task due waitMills / 1000 seconds from now.
    static TaskRef NewTask(float waitMills, std::function<void()> call);
    // One-shot task run on the next step.
    static TaskRef NewTask(std::function<void()> call);
    // Repeating task, first due gap / 1000 seconds from now, then every gap / 1000 seconds
    // counted from the step that ran it.
    static TaskRef NewRoundTask(float gap, std::function<void(GameTaskCell&)> call);
    // Number of cells in the list (ended ones included until the step removes them).
    static int TaskCount();
    // Forgets every task, the escape action, the drag subscribers and the audio pool (not from
    // inside a task callback).
    static void Reset();

    // The first pooled source that is not playing, else a new one on this object; either way it
    // will not play when enabled and does not loop.
    engine::AudioSource* GetAudioSource();
    void OnTouch();
    void OnMouseMove();

    // The logic module's interface, read and written by name. The task list itself is private to
    // the scheduler (TaskCount and the handles are its public view).
    static inline std::function<void()> escapeAction;  // the logic module; main thread
    // Subscribers: Add and Remove from any thread; the step invokes it on the main thread.
    static inline DragDeltaEvent DragDelta;
    // The audio pool: GetAudioSource adds to it, main thread.
    static inline std::vector<engine::Ref<engine::AudioSource>> sourceList;

    int64_t openPageSec = 0;
    engine::Vector2 lastPos;
    engine::Vector2 currentPos;
    float timer = 0;
    float offsetTime = 0.001F;

    void Update() override;
    // The task walk alone, at time t (seconds of real time since start-up).
    static void RunTasks(double t);
};

}  // namespace keel
