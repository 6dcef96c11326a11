/*
 * Keeps the touch, mouse and key state that feeding calls write and game code polls. Everything
 * sits in one static State, reached through Current(), which clears it when the running Player
 * changes. No end-of-frame call is needed: changes carry the frame number they happened in, and
 * readers compare it with the current one. Touches are instead aged on first use in a frame, so
 * the touch functions call Age before they look at a record. Nothing is locked, so feeding and
 * polling must not run concurrently.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "engine/core/Player.h"
#include "engine/core/Time.h"

namespace keel::engine {
namespace {

constexpr int kButtons = 3;
// Stands for a change that has not happened; it works as long as Time::FrameCount() does not
// return this value.
constexpr int64_t kNever = -2;

struct TouchRecord {
    Touch touch;
    int64_t frame;  // the frame the phase and delta were fed for
};

struct Switch {
    bool held = false;
    int64_t changed = kNever;
};

struct State {
    uint64_t owner = 0;  // the owning Player's Serial (0: none)
    std::vector<TouchRecord> records;
    // Backs the span that Input::Touches returns, so a later Touches call or a reset invalidates
    // that span.
    std::vector<Touch> visible;
    int64_t visibleFrame = kNever;
    Vector2 mouse;
    bool mouseMoved = false;
    std::array<Switch, kButtons> buttons{};
    std::array<Switch, static_cast<size_t>(KeyCode::Count)> keys{};
    Vector2 scroll;
    int64_t scrollFrame = kNever;
};

State& Current() {
    static State state;
    // Input belongs to one running Player; a new one starts clean.
    const Player* player = Player::CurrentOrNull();
    // Compares serials, not addresses, since a new Player may be placed where a destroyed one was.
    // Without a Player the owner is 0, and input fed then is dropped once a Player with another
    // serial appears.
    const uint64_t owner = player != nullptr ? player->Serial() : 0;
    if (state.owner != owner) {
        state = State{};
        state.owner = owner;
    }
    return state;
}

int64_t Frame() { return Time::FrameCount(); }

// Brings fed touches to what the current frame sees: yesterday's Began and Moved are Stationary,
// yesterday's Ended and Canceled are gone.
void Age(State& s) {
    const int64_t now = Frame();
    std::erase_if(s.records, [&](const TouchRecord& r) {
        return r.frame < now && (r.touch.phase == TouchPhase::Ended || r.touch.phase == TouchPhase::Canceled);
    });
    for (auto& r : s.records) {
        // Records already stamped with this frame are left alone, which makes repeated calls
        // within a frame harmless.
        if (r.frame >= now) continue;
        r.touch.phase = TouchPhase::Stationary;
        r.touch.deltaPosition = {};
        // Stamping the record now lets MoveTouch and EndTouch set a phase afterwards without
        // touching the frame: the change already counts as this frame's.
        r.frame = now;
    }
}

// The pointer is good only until records is next added to or erased from.
TouchRecord* Find(State& s, int fingerId) {
    for (auto& r : s.records)
        if (r.touch.fingerId == fingerId) return &r;
    return nullptr;
}

// True for one frame: a press in frame 7 reads as down in 7 and merely held in 8.
bool Down(const Switch& sw) { return sw.held && sw.changed == Frame(); }
bool Up(const Switch& sw) { return !sw.held && sw.changed == Frame(); }

// Feeding the same state again changes nothing, so repeated key-down events while a key is held do
// not produce a new press.
void Flip(Switch& sw, bool held) {
    if (sw.held == held) return;
    sw.held = held;
    sw.changed = Frame();
}

// An unknown button reads as one that was never pressed.
const Switch& ButtonOf(int button) {
    static const Switch none;
    if (button < 0 || button >= kButtons) return none;
    return Current().buttons[static_cast<size_t>(button)];
}

const Switch& KeyOf(KeyCode key) {
    static const Switch none;
    // A negative key value wraps to a huge index and fails the range test too.
    const auto index = static_cast<size_t>(key);
    return index < Current().keys.size() ? Current().keys[index] : none;
}

}  // namespace

std::span<const Touch> Input::Touches() {
    State& s = Current();
    Age(s);
    s.visible.clear();
    for (const auto& r : s.records) s.visible.push_back(r.touch);
    return s.visible;
}

Touch Input::GetTouch(int index) {
    const auto touches = Touches();
    if (index < 0 || static_cast<size_t>(index) >= touches.size()) throw std::out_of_range("no touch at that index");
    return touches[static_cast<size_t>(index)];
}

Vector3 Input::MousePosition() { return Vector3(Current().mouse); }
bool Input::GetMouseButton(int button) { return ButtonOf(button).held; }
bool Input::GetMouseButtonDown(int button) { return Down(ButtonOf(button)); }
bool Input::GetMouseButtonUp(int button) { return Up(ButtonOf(button)); }
bool Input::MousePresent() { return Current().mouseMoved; }

Vector2 Input::MouseScrollDelta() {
    const State& s = Current();
    // An old scroll is hidden by its frame number, not erased; AddMouseScroll clears it on the
    // next feed.
    return s.scrollFrame == Frame() ? s.scroll : Vector2{};
}

bool Input::GetKey(KeyCode key) { return KeyOf(key).held; }
bool Input::GetKeyDown(KeyCode key) { return Down(KeyOf(key)); }
bool Input::GetKeyUp(KeyCode key) { return Up(KeyOf(key)); }

void Input::BeginTouch(int fingerId, Vector2 position) {
    State& s = Current();
    Age(s);
    // A finger that still has a record keeps it, so finger ids stay unique in records.
    if (Find(s, fingerId) != nullptr) return;
    s.records.push_back({{fingerId, position, {}, TouchPhase::Began}, Frame()});
}

void Input::MoveTouch(int fingerId, Vector2 position) {
    State& s = Current();
    Age(s);
    TouchRecord* r = Find(s, fingerId);
    if (r == nullptr || r->touch.phase == TouchPhase::Ended || r->touch.phase == TouchPhase::Canceled) return;
    // Several moves in a frame add up: from x 10 to 13 and then 18 gives a delta of 3 + 5 = 8.
    r->touch.deltaPosition += position - r->touch.position;
    r->touch.position = position;
    // A touch that began in this frame stays Began even if it moves, so pollers do not miss its
    // start; its delta still grows.
    if (r->touch.phase != TouchPhase::Began) r->touch.phase = TouchPhase::Moved;
}

void Input::EndTouch(int fingerId, bool canceled) {
    State& s = Current();
    Age(s);
    // The record stays so that this frame's pollers see the end; Age removes it in a later frame.
    // An unknown finger is ignored.
    if (TouchRecord* r = Find(s, fingerId)) r->touch.phase = canceled ? TouchPhase::Canceled : TouchPhase::Ended;
}

void Input::SetMousePosition(Vector2 position) {
    State& s = Current();
    s.mouse = position;
    s.mouseMoved = true;
}

void Input::SetMouseButton(int button, bool held) {
    if (button < 0 || button >= kButtons) return;
    Flip(Current().buttons[static_cast<size_t>(button)], held);
}

void Input::AddMouseScroll(Vector2 delta) {
    State& s = Current();
    // The first scroll of a frame starts from zero, later ones add to it.
    if (s.scrollFrame != Frame()) s.scroll = {};
    s.scroll += delta;
    s.scrollFrame = Frame();
}

void Input::SetKey(KeyCode key, bool held) {
    const auto index = static_cast<size_t>(key);
    if (index < Current().keys.size()) Flip(Current().keys[index], held);
}

void Input::Reset() {
    Current() = State{};
    // The assignment left the owner at 0; this call puts the running Player's serial back.
    Current();
}

}  // namespace keel::engine
