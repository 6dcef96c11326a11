// The showcase's long list: an EndlessScroll of `count` rows (10,000 by default) over a few
// recycled cells; each row shows its number and an amount in the shell's Chinese units. When the
// list comes to rest on a new first row it logs "logic-sample: list shows row N first", so a
// drag can be checked from the player's output.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextLabel.h"
#include "shell/core/Format.h"
#include "shell/ui/EndlessScroll.h"

namespace logic_sample {
namespace {

using keel::engine::SceneObject;

constexpr int32_t kRowHeight = 56;
// Below this speed (content units per second) the list counts as resting.
constexpr float kRestingSpeed = 5;

template <class T>
T* Below(const SceneObject& object, std::string_view path) {
    const auto* node = object.GetNode().Find(path);
    return node != nullptr ? node->GetSceneObject().GetComponent<T>() : nullptr;
}

void FillRow(int32_t index, SceneObject* cell) {
    if (auto* image = cell->GetComponent<keel::engine::Image>())
        image->SetColor(index % 2 == 0 ? keel::engine::Color(0.17F, 0.21F, 0.30F)
                                       : keel::engine::Color(0.15F, 0.18F, 0.26F));
    if (auto* label = Below<keel::engine::TextLabel>(*cell, "txtIndex"))
        label->SetText(fmt::format("#{:05}", index + 1));
    if (auto* label = Below<keel::engine::TextLabel>(*cell, "txtName"))
        label->SetText(fmt::format("第 {} 行", index + 1));
    // Amounts grow with the cube of the row, so the units change as the list scrolls: the
    // seventh row already shows "1.2万", the last ones 万亿.
    const int64_t row = index + 1;
    const int64_t amount = 37 * row * row * row;
    if (auto* label = Below<keel::engine::TextLabel>(*cell, "txtAmount"))
        label->SetText(keel::UtilsExtend::NumShowChinese(amount));
}

class ShowcaseList : public keel::engine::Component {
public:
    void Deserialize(const nlohmann::json& fields) { count_ = std::max(0, fields.value("count", count_)); }

    void Start() override {
        list_ = GetSceneObject().GetComponent<keel::EndlessScroll>();
        scroll_ = GetSceneObject().GetComponent<keel::engine::ScrollView>();
        if (!list_ || !scroll_) {
            keel::engine::Log::Error("logic-sample: the list needs a ScrollView and an EndlessScroll");
            return;
        }
        list_->OnHeight = [](int32_t) { return kRowHeight; };
        list_->OnFill = FillRow;
        list_->InitData(count_);
    }

    void Update() override {
        if (!list_ || !scroll_) return;
        const int32_t first = list_->FirstIndex();
        if (first == logged_ || std::abs(scroll_->Velocity().y) > kRestingSpeed) return;
        logged_ = first;
        keel::engine::Log::Info(fmt::format("logic-sample: list shows row {} first", first));
    }

private:
    int32_t count_ = 10'000;
    keel::engine::Ref<keel::EndlessScroll> list_;
    keel::engine::Ref<keel::engine::ScrollView> scroll_;
    int32_t logged_ = 0;
};

[[maybe_unused]] const bool kRegistered = [] {
    keel::engine::ComponentRegistry::Global().Register<ShowcaseList>("ShowcaseList");
    return true;
}();

}  // namespace
}  // namespace logic_sample
