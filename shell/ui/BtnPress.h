#pragma once
// A press-and-hold button: while the pointer is held down on its object, press fires at once and
// then again at the first frame after every further gapMills milliseconds (the shell's
// millisecond clock), each firing punching the object's scale by a tenth over half the interval.
// It also reports pointer down (down) and pointer up (up); a drop on the object ends the hold
// without up. The pointer handlers sit on the object's event trigger, one entry per kind.
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Vector.h"

namespace keel {

class BtnPress : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "BtnPress";

    std::function<void()> press;  // fired while held
    std::function<void()> up;
    std::function<void()> down;
    int64_t gapMills = 0;
    bool onpree = false;  // held
    engine::Vector3 oldScale;
    int64_t last = 0;  // millisecond time of the last firing

    void OnPressStart(std::function<void()> action, int64_t gap) {
        press = std::move(action);
        gapMills = gap;
    }
    void PressOff() { onpree = false; }
    void OnPressCancel(std::function<void()> a) { up = std::move(a); }
    void OnPreeDown(std::function<void()> a) { down = std::move(a); }
    // Released; every entry of the object's event trigger goes (other code's too) and the three
    // pointer handlers are registered again.
    void ResetEvent();

    // "gapMills" (whole milliseconds); the callbacks are code.
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void Awake() override;
    void Update() override;

private:
    void RegisterHandlers();
};

namespace UtilsExtend {

// The object's BtnPress (added when missing), its repeat action set to call every gap ms.
BtnPress& OnPress(engine::SceneObject& obj, std::function<void()> call, int gap);

}  // namespace UtilsExtend

}  // namespace keel
