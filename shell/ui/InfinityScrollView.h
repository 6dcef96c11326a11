#pragma once
// A recycling list of equal-sized items on a scroll view: a pool of copies of prefab moves along
// the content as it scrolls, each copy named "item_" + the data index it shows and bound through
// OnFill. Four growth directions, an offset before the first item, extra length after the last,
// and skip objects that stand at given indices and push the following items along. Set up when
// the component wakes (the author's fields must be in place then); Setup(n) fills the list.
//
// Decisions of this implementation:
// - A window rebuild on a list shorter than the pool starts at item 0, binds every item and
//   hides the pool objects left without one (the start total - pool would be negative).
// - Raising itemGenerate after the pool exists grows the pool with new copies at the next
//   Setup; lowering it hides the surplus objects, which stay in the pool.
// - Pool objects are shown when a rebuild binds them to an item.
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector.h"

namespace keel::engine {
class ScrollView;
class SceneObject;
class UIRect;
}  // namespace keel::engine

namespace keel {

class InfinityScrollView : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "InfinityScrollView";
    enum class InfinityType : int32_t { Vertical = 0, Horizontal = 1 };
    enum class VerticalType : int32_t { TopToBottom = 0, BottomToTop = 1 };
    enum class HorizontalType : int32_t { LeftToRight = 0, RigthToLeft = 1 };
    enum class DetemineLocationType : int32_t { BaseOnObjectCreate = 0, OverrideLocation = 1 };

    engine::Ref<engine::SceneObject> prefab;
    engine::Ref<engine::ScrollView> scrollRect;
    engine::Ref<engine::UIRect> content;
    InfinityType type = InfinityType::Vertical;
    VerticalType verticalType = VerticalType::TopToBottom;
    HorizontalType horizontalType = HorizontalType::LeftToRight;
    DetemineLocationType locationType = DetemineLocationType::BaseOnObjectCreate;
    float overrideX = 0;
    float overrideY = 0;
    float extraContentLength = 0;
    std::function<void(engine::SceneObject*, int32_t)> OnFill;
    float itemGap = 0;
    float itemOffset = 3;
    float itemSize_ = 0;
    int32_t itemGenerate = 10;
    int32_t totalNumberItem = 0;
    std::vector<int32_t> list_skip_Index;
    std::vector<engine::Ref<engine::SceneObject>> list_skip_Object;
    std::vector<engine::Ref<engine::SceneObject>> listItem;
    std::vector<engine::Ref<engine::SceneObject>> arrayCurrent;
    int32_t cacheOld = -1;
    bool isInit = false;
    bool init = false;

    // The stride: item size plus gap. Setting stores the value as the item size.
    float itemSize() const { return itemSize_ + itemGap; }
    void itemSize(float value) { itemSize_ = value; }

    void Setup(int32_t numberItem);
    void Setup();
    virtual void Reload(engine::SceneObject* obj, int32_t indexReload);
    engine::Vector3 GetLocationAppear(engine::Vector2 initVec, int32_t location) const;
    int32_t GetLocaltionWithSkip(int32_t index) const;
    int32_t GetIndexRejectSkip(int32_t index) const;
    int32_t GetCurrentIndex() const;
    void InternalReload();
    bool FixFastReload(int32_t index);
    void OnScrollChange(engine::Vector2 ignored);

    void Awake() override;
    // The author's settings of a template: "type", "verticalType", "horizontalType",
    // "locationType" (their numbers), "overrideX", "overrideY", "extraContentLength", "itemGap",
    // "itemOffset", "totalNumberItem" and "prefab" (a path below this object).
    void Deserialize(const nlohmann::json& fields);

private:
    void SetUp();
    void ApplyOrientation(engine::SceneObject& object) const;
    engine::Vector2 BasePoint(const engine::SceneObject* object) const;
    int32_t SkipsUpTo(int32_t index) const;

    std::string prefabPath_;
};

}  // namespace keel
