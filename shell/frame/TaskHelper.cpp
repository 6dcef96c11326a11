#include "shell/frame/TaskHelper.h"

#include <memory>
#include <new>
#include <stdexcept>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/scene/AudioSource.h"
#include "shell/core/BetterList.h"

namespace keel {

using namespace engine;

namespace {

[[maybe_unused]] const bool kRegistered = [] {
    ComponentRegistry::Global().Register<TaskHelper>("TaskHelper");
    return true;
}();

bool IsZero(Vector2 v) { return v.x * v.x + v.y * v.y < 1e-10F; }

}  // namespace

// ---- the task table ----

namespace {

using GameTaskCell = TaskHelper::GameTaskCell;

// Which member of a slot's Callback is alive.
enum class Kind : uint8_t { kFree, kOnce, kRepeating };

struct Slot {
    GameTaskCell cell;
    uint32_t generation = 0;
    Kind kind = Kind::kFree;
};

// A slot's callback, one function wide: the member its slot's kind names is alive (an empty
// function when the task was given none); a free slot holds neither.
union Callback {
    Callback() {}   // NOLINT(modernize-use-equals-default): the members' lives are managed by hand
    ~Callback() {}  // NOLINT(modernize-use-equals-default)
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;
    std::function<void(GameTaskCell&)> call;  // repeating tasks
    std::function<void()> once;               // one-shot tasks
};

void EndCallback(Slot& slot, Callback& callback) {
    if (slot.kind == Kind::kOnce) callback.once.~function();
    if (slot.kind == Kind::kRepeating) callback.call.~function();
    slot.kind = Kind::kFree;
}

// Slots live in fixed chunks, so a cell never moves while its callback runs (callbacks may
// schedule more tasks) and neighbouring tasks sit next to each other in memory.
constexpr uint32_t kChunkBits = 10;
constexpr uint32_t kChunkSize = 1U << kChunkBits;

struct Chunk {
    Slot slots[kChunkSize];
    Callback callbacks[kChunkSize];
    Chunk() = default;
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    // Ends the callbacks still alive.
    ~Chunk() {
        for (uint32_t i = 0; i < kChunkSize; ++i) EndCallback(slots[i], callbacks[i]);
    }
};

// The scheduler's state, shared by every TaskHelper; main thread only. Everything here has
// internal linkage, so the step's calls go straight to their code.
struct TaskTable {
    // Slot indices in scheduling order.
    BetterList<uint32_t> roundTaskList;
    std::vector<std::unique_ptr<Chunk>> chunks;
    uint32_t slotCount = 0;
    // Released slots; its capacity always covers every slot, so releasing never allocates.
    std::vector<uint32_t> freeSlots;

    Chunk& ChunkOf(uint32_t id) { return *chunks[id >> kChunkBits]; }
    Slot& SlotAt(uint32_t id) { return ChunkOf(id).slots[id & (kChunkSize - 1)]; }
    Callback& CallbackAt(uint32_t id) { return ChunkOf(id).callbacks[id & (kChunkSize - 1)]; }

    // A slot for a new task with that cell, entered in the list; its callback is for the caller
    // to make.
    uint32_t Schedule(GameTaskCell cell, Kind kind) {
        uint32_t id = 0;
        if (!freeSlots.empty()) {
            id = freeSlots.back();
            freeSlots.pop_back();
        } else {
            if ((slotCount & (kChunkSize - 1)) == 0) {
                chunks.push_back(std::make_unique<Chunk>());
                freeSlots.reserve(chunks.size() * kChunkSize);
            }
            id = slotCount++;
        }
        Slot& slot = SlotAt(id);
        slot.cell = cell;
        slot.kind = kind;
        roundTaskList.Add(id);
        return id;
    }
    void ReleaseSlot(uint32_t id, Slot& slot, Callback& callback) {
        EndCallback(slot, callback);
        slot.cell.end = false;
        ++slot.generation;
        freeSlots.push_back(id);
    }
    void ReleaseSlot(uint32_t id) { ReleaseSlot(id, SlotAt(id), CallbackAt(id)); }
    // ReleaseSlot for a slot known to hold a one-shot callback.
    void ReleaseOnce(uint32_t id, Slot& slot, Callback& callback) {
        callback.once.~function();
        slot.kind = Kind::kFree;
        slot.cell.end = false;
        ++slot.generation;
        freeSlots.push_back(id);
    }
};

TaskTable tasks;

}  // namespace

// ---- handles ----

TaskHelper::GameTaskCell* TaskHelper::TaskRef::Get() const {
    if (slot_ >= tasks.slotCount) return nullptr;
    Slot& slot = tasks.SlotAt(slot_);
    return slot.generation == generation_ ? &slot.cell : nullptr;
}

void TaskHelper::TaskRef::Cancel() const {
    if (GameTaskCell* cell = Get()) cell->Cancel();
}

// ---- scheduling ----

TaskHelper::TaskRef TaskHelper::NewTask(float waitMills, std::function<void()> call) {
    GameTaskCell cell;
    cell.lastInvokeMills = Time::RealtimeSinceStartupAsDouble() + static_cast<double>(waitMills) / 1000.0;
    const uint32_t id = tasks.Schedule(cell, Kind::kOnce);
    new (&tasks.CallbackAt(id).once) std::function<void()>(std::move(call));
    return {id, tasks.SlotAt(id).generation};
}

TaskHelper::TaskRef TaskHelper::NewTask(std::function<void()> call) { return NewTask(0, std::move(call)); }

TaskHelper::TaskRef TaskHelper::NewRoundTask(float gap, std::function<void(GameTaskCell&)> call) {
    GameTaskCell cell;
    cell.invokeGap = static_cast<double>(gap) / 1000.0;
    cell.lastInvokeMills = Time::RealtimeSinceStartupAsDouble() + cell.invokeGap;
    cell.roundTask = true;
    const uint32_t id = tasks.Schedule(cell, Kind::kRepeating);
    new (&tasks.CallbackAt(id).call) std::function<void(GameTaskCell&)>(std::move(call));
    return {id, tasks.SlotAt(id).generation};
}

int TaskHelper::TaskCount() { return tasks.roundTaskList.size; }

void TaskHelper::Reset() {
    for (int i = 0; i < tasks.roundTaskList.size; ++i) tasks.ReleaseSlot(tasks.roundTaskList[i]);
    tasks.roundTaskList.Clear();
    escapeAction = nullptr;
    DragDelta.Clear();
    sourceList.clear();
}

// ---- the step ----

// Cells are removed by not copying them forward: `write` trails `read`, and whatever lies at and
// beyond `read` when the walk stops (normally only the cells callbacks added; after a throwing
// callback also the cells not yet walked) is moved down behind `write` in one pass. Entries are
// read from the list's buffer directly (every index is below the size read at the start), and
// the buffer is looked up again after each callback, which may have grown it.
void TaskHelper::RunTasks(double t) {
    BetterList<uint32_t>& list = tasks.roundTaskList;
    const int n = list.size;
    int read = 0;
    int write = 0;
    const auto closeGap = [&list](int from, int to) {
        const int tail = list.size - from;
        uint32_t* items = list.buffer.data.get();
        for (int k = 0; k < tail; ++k) items[to + k] = items[from + k];
        list.size = to + tail;
    };
    // The chunk table and the list's buffer as locals: only a callback can move either (by
    // scheduling tasks), so they are looked up again after each.
    const std::unique_ptr<Chunk>* table = tasks.chunks.data();
    uint32_t* items = list.buffer.data.get();
    const auto lookUpAgain = [&] {
        table = tasks.chunks.data();
        items = list.buffer.data.get();
    };
    try {
        while (read < n) {
            const uint32_t id = items[read++];
            // Chunks never move, even when a callback schedules more tasks.
            Chunk& chunk = *table[id >> kChunkBits];
            Slot& slot = chunk.slots[id & (kChunkSize - 1)];
            Callback& callback = chunk.callbacks[id & (kChunkSize - 1)];
            GameTaskCell& cell = slot.cell;
            if (cell.end) {
                tasks.ReleaseSlot(id, slot, callback);
                continue;
            }
            // Most tasks in a step wait for a later one.
            if (t < cell.lastInvokeMills) [[likely]] {
                items[write++] = id;
                continue;
            }
            // A callback may have changed its cell's roundTask; the slot's kind says which function
            // it holds.
            if (cell.roundTask) {
                cell.lastInvokeMills = t + cell.invokeGap;
                items[write++] = id;
                if (slot.kind == Kind::kRepeating && callback.call) {
                    callback.call(cell);
                    lookUpAgain();
                }
                continue;
            }
            if (slot.kind != Kind::kOnce) {
                tasks.ReleaseSlot(id, slot, callback);
                continue;
            }
            // Already out of the list; the slot is freed after its run, also when the run throws.
            try {
                if (callback.once) callback.once();
            } catch (...) {
                tasks.ReleaseOnce(id, slot, callback);
                throw;
            }
            tasks.ReleaseOnce(id, slot, callback);
            lookUpAgain();
        }
    } catch (...) {
        closeGap(read, write);
        throw;
    }
    closeGap(read, write);
}

void TaskHelper::Update() {
    RunTasks(Time::RealtimeSinceStartupAsDouble());
    if (Input::GetKey(KeyCode::Escape) && escapeAction) escapeAction();
    if (DragDelta.HasSubscribers()) OnTouch();
}

// ---- drag ----

void TaskHelper::OnTouch() {
    if (Input::TouchCount() == 0) return;
    const Vector2 delta = Input::GetTouch(0).deltaPosition;
    if (IsZero(delta)) return;
    DragDelta.Invoke(delta);
}

void TaskHelper::OnMouseMove() {
    const Vector3 mouse = Input::MousePosition();
    if (Input::GetMouseButtonDown(0)) {
        lastPos = currentPos = {mouse.x, mouse.y};
        timer = 0;
    }
    if (!Input::GetMouseButton(0)) return;
    currentPos = {mouse.x, mouse.y};
    timer += Time::DeltaTime();
    if (timer < offsetTime) return;
    const Vector2 d = currentPos - lastPos;
    if (IsZero(d)) return;
    DragDelta.Invoke(d);
    timer = 0;
    lastPos = currentPos;
}

DragDeltaEvent::Token DragDeltaEvent::Add(std::function<void(Vector2)> handler) {
    const Token token = lastToken_.fetch_add(1, std::memory_order_relaxed) + 1;
    for (Slot& slot : slots_) {
        uint64_t expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) continue;
        slot.handler = std::move(handler);
        count_.fetch_add(1, std::memory_order_relaxed);
        slot.state.store(token << 2, std::memory_order_release);
        return token;
    }
    throw std::length_error("DragDelta: more than 64 subscribers");
}

bool DragDeltaEvent::Remove(Token token) {
    const uint64_t idle = token << 2;
    for (Slot& slot : slots_) {
        uint64_t state = slot.state.load(std::memory_order_acquire);
        while (state == idle || state == (idle | kCalling)) {
            if (state == idle) {
                if (slot.state.compare_exchange_weak(state, kClaimed, std::memory_order_acquire)) {
                    slot.handler = nullptr;
                    count_.fetch_sub(1, std::memory_order_relaxed);
                    slot.state.store(kFree, std::memory_order_release);
                    return true;
                }
            } else if (slot.state.compare_exchange_weak(state, idle | kCalling | kRemoved, std::memory_order_acq_rel)) {
                count_.fetch_sub(1, std::memory_order_relaxed);  // the caller lets the handler go
                return true;
            }
        }
    }
    return false;
}

void DragDeltaEvent::Invoke(Vector2 v) {
    for (Slot& slot : slots_) CallSlot(slot, v);
}

void DragDeltaEvent::CallSlot(Slot& slot, Vector2 v) {
    uint64_t idle = slot.state.load(std::memory_order_acquire);
    if (idle == kFree || idle == kClaimed || (idle & (kCalling | kRemoved)) != 0) return;
    if (!slot.state.compare_exchange_strong(idle, idle | kCalling, std::memory_order_acquire)) return;
    struct EndCall {
        Slot& slot;
        uint64_t idle;
        ~EndCall() {
            uint64_t calling = idle | kCalling;
            if (slot.state.compare_exchange_strong(calling, idle, std::memory_order_release)) return;
            slot.handler = nullptr;  // removed during its call
            slot.state.store(kFree, std::memory_order_release);
        }
    } endCall{slot, idle};
    slot.handler(v);
}

void DragDeltaEvent::Clear() {
    for (Slot& slot : slots_) {
        slot.handler = nullptr;
        slot.state.store(kFree, std::memory_order_release);
    }
    count_.store(0, std::memory_order_release);
}

// ---- audio pool ----

AudioSource* TaskHelper::GetAudioSource() {
    AudioSource* source = nullptr;
    for (const auto& pooled : sourceList) {
        if (pooled && !pooled->IsPlaying()) {
            source = pooled.Get();
            break;
        }
    }
    if (source == nullptr) {
        source = GetSceneObject().AddComponent<AudioSource>();
        sourceList.emplace_back(source);
    }
    source->SetPlayOnAwake(false);
    source->SetLoop(false);
    return source;
}

}  // namespace keel
