#pragma once
// The player's input as the frame sees it: touches, the mouse and keys.
//
// A front-end (or a test) feeds it between frames; what it feeds is what the next frame reads.
// Phases and the "this frame" questions follow the frame count: a touch that began is Began in
// the frame it was fed for and Stationary afterwards until it moves; an ended touch is reported
// Ended for one frame and is gone in the next; a button or key pressed (released) is down (up)
// in that one frame. A new Player starts with no input. Main thread only.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/Vector.h"

namespace keel::engine {

enum class TouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    // Movement since the frame before.
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
};

enum class KeyCode : int {
    Escape,
    Return,
    Space,
    Backspace,
    Tab,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    Count,
};

class Input {
public:
    // Touches on the screen this frame, in the order they began.
    static std::span<const Touch> Touches();
    static int TouchCount() { return static_cast<int>(Touches().size()); }
    // Throws std::out_of_range for an index not below TouchCount().
    static Touch GetTouch(int index);

    static Vector3 MousePosition();
    // Buttons: 0 left, 1 right, 2 middle.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    // Wheel movement this frame (y: away from the user is positive).
    static Vector2 MouseScrollDelta();
    static bool MousePresent();

    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);

    // Feeding. A finger that is already down begins again only after it has ended.
    static void BeginTouch(int fingerId, Vector2 position);
    static void MoveTouch(int fingerId, Vector2 position);
    static void EndTouch(int fingerId, bool canceled = false);
    static void SetMousePosition(Vector2 position);
    static void SetMouseButton(int button, bool held);
    static void AddMouseScroll(Vector2 delta);
    static void SetKey(KeyCode key, bool held);
    // Forgets everything fed so far.
    static void Reset();
};

}  // namespace keel::engine
