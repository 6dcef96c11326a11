#pragma once
// Three listeners of the toggle on their own object; each acts on changes of its value (or on
// Notify), never on the toggle's initial value:
//   ToggleChange_BottomUI  shows Object while the toggle is on, hides it while off;
//   ToggleColorChange      tints every graphic of gs with on or off (white unless configured);
//   ToggleTextChange       tints text with on or off (transparent black unless configured).
// A toggle added after the listener is picked up on the listener's first frame.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Color.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextLabel.h"

namespace keel {

// The listening part the three share: hooks Changed to the toggle's value-changed event once.
class ToggleListener : public engine::Component {
public:
    void Awake() override { Listen(); }
    void Start() override { Listen(); }
    virtual void Changed(bool isOn) = 0;

private:
    void Listen();
    bool listening_ = false;
};

class ToggleChange_BottomUI : public ToggleListener {
public:
    static constexpr std::string_view kTypeName = "ToggleChange_BottomUI";
    engine::Ref<engine::SceneObject> Object;
    void Changed(bool isOn) override {
        if (Object) Object->SetActive(isOn);
    }
};

class ToggleColorChange : public ToggleListener {
public:
    static constexpr std::string_view kTypeName = "ToggleColorChange";
    engine::Color on = engine::Color::White();
    engine::Color off = engine::Color::White();
    std::vector<engine::Ref<engine::Graphic>> gs;

    void Notify(bool isOn);
    void Changed(bool isOn) override { Notify(isOn); }

    // "on", "off" ([r, g, b, a]); the graphics are code.
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;
};

class ToggleTextChange : public ToggleListener {
public:
    static constexpr std::string_view kTypeName = "ToggleTextChange";
    engine::Color on = engine::Color::Clear();
    engine::Color off = engine::Color::Clear();
    engine::Ref<engine::TextLabel> text;

    void Changed(bool isOn) override {
        if (text) text->SetColor(isOn ? on : off);
    }

    // "on", "off" ([r, g, b, a]); the label is code.
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;
};

}  // namespace keel
