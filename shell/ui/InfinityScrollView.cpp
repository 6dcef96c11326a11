/*
 * Shows a long list with a small pool of objects that are rebound as the content moves. SetUp runs
 * once, measures the template and sizes the pool; Setup then sizes the content, creates or reuses
 * the pool and binds the first items. Scrolling goes through OnScrollChange, which moves a single
 * object for a one-item step and leaves larger jumps to FixFastReload. Both rely on arrayCurrent,
 * which holds the object showing each data index or null, and on object names. A data index counts
 * items only, while a location also counts the skip objects standing before it.
 */
#include "shell/ui/InfinityScrollView.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/Instantiate.h"
#include "engine/core/FieldReader.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UIRect.h"
#include "shell/ui/FloatToInt.h"
#include "shell/ui/PaneletExtensions.h"

namespace keel {

using engine::SceneObject;
using engine::UIRect;
using engine::Vector2;
using engine::Vector3;

namespace {

std::string ItemName(int32_t index) { return "item_" + std::to_string(index); }

}  // namespace

void InfinityScrollView::Awake() { SetUp(); }

void InfinityScrollView::SetUp() {
    if (init) return;
    // Set before the work below because Setup calls SetUp again; the flag ends that recursion.
    init = true;
    // A template's children are built after its components: its path is resolved here.
    if (!prefab && !prefabPath_.empty())
        if (const engine::Node* node = GetSceneObject().GetNode().Find(prefabPath_)) prefab = &node->GetSceneObject();
    // The template is hidden so that only its copies show in the list.
    if (prefab) prefab->SetActive(false);
    scrollRect = GetSceneObject().GetComponent<engine::ScrollView>();
    // The listener holds a Ref beside this, so a scroll event arriving after the component is gone
    // does nothing.
    scrollRect->OnValueChanged().AddListener([this, life = engine::Ref<InfinityScrollView>(this)](Vector2 v) {
        if (life) OnScrollChange(v);
    });
    content = scrollRect->Content();
    const bool horizontal = type == InfinityType::Horizontal;
    // Without a template there is no item size; Setup() reports the missing template.
    if (const UIRect* item = prefab ? UIRect::Of(*prefab) : nullptr) {
        itemSize_ = horizontal ? PaneletExtensions::GetWidth(*item) : PaneletExtensions::GetHeight(*item);
        const UIRect* viewport = scrollRect->Viewport();
        const float view =
            horizontal ? PaneletExtensions::GetWidth(*viewport) : PaneletExtensions::GetHeight(*viewport);
        // Enough items to fill the view plus two spares for the partly visible ends: a view of 450
        // with a stride of 100 gives 5 + 2 = 7.
        itemGenerate = TruncToInt32(std::ceil(view / (itemSize_ + itemGap))) + 2;
    }
    Setup();
}

void InfinityScrollView::Setup(int32_t numberItem) {
    // A negative count becomes 0, since the count is cast to an unsigned size for arrayCurrent.
    totalNumberItem = std::max(numberItem, 0);
    Setup();
}

void InfinityScrollView::Setup() {
    // Lets callers fill the list before Awake has run; after the first time this returns at once.
    SetUp();
    if (!prefab) {
        engine::Log::Warning("No prefab/Stagelet Item linking");
        return;
    }
    const auto skips = static_cast<int32_t>(list_skip_Index.size());
    // Skip objects take a full stride each: 20 items and 2 skips at stride 100 with offset 3 and
    // no extra length give 2203.
    const float length =
        extraContentLength +
        static_cast<float>(TruncToInt32((itemSize_ + itemGap) * static_cast<float>(skips + totalNumberItem))) +
        itemOffset;
    if (type == InfinityType::Horizontal)
        PaneletExtensions::SetWidth(*content, length);
    else
        PaneletExtensions::SetHeight(*content, length);
    // Clears every binding; the loop below binds pool object i to item i again.
    arrayCurrent.assign(static_cast<size_t>(totalNumberItem), nullptr);

    for (int32_t i = 0; i < itemGenerate; ++i) {
        SceneObject* obj = nullptr;
        if (static_cast<size_t>(i) < listItem.size()) {
            obj = listItem[static_cast<size_t>(i)].Get();
        } else {
            obj = engine::Instantiate(*prefab);
            obj->SetName(ItemName(i));
            obj->GetNode().SetParent(&content->GetNode(), false);
            obj->GetNode().SetLocalScale({1, 1, 1});
            listItem.emplace_back(obj);
            // Pivot and anchors are settled before Reload sets the position, because the position
            // is measured from them.
            ApplyOrientation(*obj);
        }
        if (i < totalNumberItem) {
            obj->SetActive(true);
            Reload(obj, i);
            arrayCurrent[static_cast<size_t>(i)] = obj;
        } else {
            obj->SetActive(false);
        }
    }
    // The max keeps a negative itemGenerate from turning into a huge unsigned start index.
    for (size_t i = static_cast<size_t>(std::max(itemGenerate, 0)); i < listItem.size(); ++i)
        if (SceneObject* surplus = listItem[i].Get()) surplus->SetActive(false);
    isInit = true;

    int32_t placed = 0;
    for (size_t k = 0; k < list_skip_Index.size(); ++k) {
        if (k >= list_skip_Object.size() || !list_skip_Object[k]) continue;
        SceneObject* skip = list_skip_Object[k].Get();
        // An index past the end puts the skip object right after the last item.
        const int32_t p = std::min(list_skip_Index[k], totalNumberItem);
        const Vector3 scale = skip->GetNode().LocalScale();
        // An inactive object serves as a template: its active copy takes its place in the list, so
        // a later Setup reuses that copy while it stays active.
        if (!skip->ActiveInHierarchy()) {
            skip = engine::Instantiate(*skip);
            skip->SetActive(true);
            list_skip_Object[k] = skip;
        }
        skip->GetNode().SetParent(&content->GetNode(), true);
        skip->GetNode().SetLocalScale(scale);
        ApplyOrientation(*skip);
        const Vector2 base = BasePoint(listItem.empty() ? nullptr : listItem.front().Get());
        // Adding the skips already placed turns the index into a location. Indices 2 and 5 land at
        // locations 2 and 6, while items 2 and 5 move to 3 and 7. This needs list_skip_Index in
        // ascending order.
        skip->GetNode().SetLocalPosition(GetLocationAppear(base, p + placed));
        ++placed;
    }
}

// Only the coordinate across the scroll direction matters to GetLocationAppear, which computes the
// other one itself.
Vector2 InfinityScrollView::BasePoint(const SceneObject* object) const {
    if (locationType == DetemineLocationType::OverrideLocation) return {overrideX, overrideY};
    if (object == nullptr) return {};
    const Vector3 local = object->GetNode().LocalPosition();
    return {local.x, local.y};
}

// Puts the pivot on the edge where the list starts, so an item's position marks its leading edge.
// Bottom-to-top and right-to-left lists also pin the anchors to that edge; the other two keep the
// template's anchors.
void InfinityScrollView::ApplyOrientation(SceneObject& object) const {
    UIRect* rect = UIRect::Of(object);
    if (rect == nullptr) return;
    const Vector2 pivot = rect->Pivot();
    Vector2 anchorMin = rect->AnchorMin();
    Vector2 anchorMax = rect->AnchorMax();
    if (type == InfinityType::Vertical) {
        if (verticalType == VerticalType::TopToBottom) {
            rect->SetPivot({pivot.x, 1});
            return;
        }
        rect->SetPivot({pivot.x, 0});
        anchorMin.y = 0;
        anchorMax.y = 0;
    } else {
        if (horizontalType == HorizontalType::LeftToRight) {
            rect->SetPivot({0, pivot.y});
            return;
        }
        rect->SetPivot({1, pivot.y});
        anchorMin.x = 1;
        anchorMax.x = 1;
    }
    rect->SetAnchorMin(anchorMin);
    rect->SetAnchorMax(anchorMax);
}

// With stride 100 and offset 3, location 2 lies at y = -203 in a top-to-bottom list and at x = 203
// in a left-to-right one.
Vector3 InfinityScrollView::GetLocationAppear(Vector2 initVec, int32_t location) const {
    const float stride = itemSize_ + itemGap;
    const float along = stride * static_cast<float>(location);
    if (type == InfinityType::Vertical) {
        const float y = verticalType == VerticalType::TopToBottom ? -along - itemOffset : along - itemOffset;
        return {initVec.x, y, 0};
    }
    const float x = horizontalType == HorizontalType::LeftToRight ? itemOffset + along : itemOffset - along;
    return {x, initVec.y, 0};
}

void InfinityScrollView::Reload(SceneObject* obj, int32_t indexReload) {
    // FixFastReload compares this name to tell which item an object shows, so an override of
    // Reload must set it too.
    obj->SetName(ItemName(indexReload));
    const int32_t location = GetLocaltionWithSkip(indexReload);
    obj->GetNode().SetLocalPosition(GetLocationAppear(BasePoint(obj), location));
    if (OnFill) OnFill(obj, indexReload);
}

int32_t InfinityScrollView::SkipsUpTo(int32_t index) const {
    return static_cast<int32_t>(
        std::count_if(list_skip_Index.begin(), list_skip_Index.end(), [index](int32_t skip) { return skip <= index; }));
}

// With skips at 2 and 5, item 4 goes to location 5 and item 5 to location 7.
int32_t InfinityScrollView::GetLocaltionWithSkip(int32_t index) const { return index + SkipsUpTo(index); }

int32_t InfinityScrollView::GetIndexRejectSkip(int32_t index) const { return std::max(index - SkipsUpTo(index), 0); }

int32_t InfinityScrollView::GetCurrentIndex() const {
    const Vector2 anchored = content->AnchoredPosition();
    float d = type == InfinityType::Vertical ? anchored.y : anchored.x;
    // In these directions the content's coordinate falls as the list advances, so the sign is
    // turned to make progress positive.
    if ((type == InfinityType::Vertical && verticalType == VerticalType::BottomToTop) ||
        (type == InfinityType::Horizontal && horizontalType == HorizontalType::LeftToRight))
        d = -d;
    // A distance of 250 at stride 100 gives 2. A zero stride ends at 0 as well, because
    // TruncToInt32 maps not-a-number to 0 and infinity to a negative number that the next line
    // raises.
    int32_t index = TruncToInt32(d / (itemSize_ + itemGap));
    index = std::max(index, 0);
    // An empty list gives -1 here; GetIndexRejectSkip raises it to 0.
    return std::min(index, totalNumberItem - 1);
}

void InfinityScrollView::InternalReload() { FixFastReload(GetIndexRejectSkip(GetCurrentIndex())); }

bool InfinityScrollView::FixFastReload(int32_t index) {
    bool intact = true;
    // Checks only the inside of the window, because a one-item step changes just its ends. With a
    // pool of 7 and index 3 it checks items 4 to 8 and leaves 3 and 9 to OnScrollChange.
    for (int32_t j = index + 1; j < index - 1 + itemGenerate; ++j) {
        if (j >= totalNumberItem) continue;
        const SceneObject* shown = j >= 0 ? arrayCurrent[static_cast<size_t>(j)].Get() : nullptr;
        if (shown == nullptr || shown->Name() != ItemName(j)) {
            intact = false;
            break;
        }
    }
    if (intact) return false;
    std::fill(arrayCurrent.begin(), arrayCurrent.end(), nullptr);
    // Near the end the window is pulled back so the whole pool stays in use: index 15 with a pool
    // of 7 and 20 items starts at 13.
    const int32_t start = index + itemGenerate > totalNumberItem ? std::max(totalNumberItem - itemGenerate, 0) : index;
    for (int32_t k = 0; k < itemGenerate && static_cast<size_t>(k) < listItem.size(); ++k) {
        SceneObject* obj = listItem[static_cast<size_t>(k)].Get();
        if (start + k >= totalNumberItem) {
            obj->SetActive(false);
            continue;
        }
        obj->SetActive(true);
        arrayCurrent[static_cast<size_t>(start + k)] = obj;
        Reload(obj, start + k);
    }
    return true;
}

void InfinityScrollView::OnScrollChange(Vector2 /*ignored*/) {
    // The index lookups below need at least one element.
    if (arrayCurrent.empty()) return;
    const int32_t i = GetIndexRejectSkip(GetCurrentIndex());
    // Scrolling within the same item needs no rebinding.
    if (i == cacheOld) return;
    cacheOld = i;
    if (FixFastReload(i)) return;
    const auto at = [this](int32_t index) -> engine::Ref<SceneObject>& {
        return arrayCurrent[static_cast<size_t>(index)];
    };
    if (!at(i)) {
        // One step back: the object just past the window's end moves to its front. With a pool of
        // 7, going from 3 to 2 rebinds the object of item 9 to item 2.
        if (i + itemGenerate <= totalNumberItem - 1 && at(i + itemGenerate)) {
            SceneObject* moved = at(i + itemGenerate).Get();
            at(i) = moved;
            at(i + itemGenerate) = nullptr;
            Reload(moved, i);
        }
        return;
    }
    // One step forward: the object just before the window moves to its end. Going from 2 to 3
    // rebinds the object of item 2 to item 9.
    if (i >= 1 && at(i - 1) && i - 1 + itemGenerate <= totalNumberItem - 1 && !at(i - 1 + itemGenerate)) {
        SceneObject* moved = at(i - 1).Get();
        at(i - 1 + itemGenerate) = moved;
        at(i - 1) = nullptr;
        Reload(moved, i - 1 + itemGenerate);
    }
}

void InfinityScrollView::Deserialize(const nlohmann::json& fields) {
    namespace f = engine::fields;
    f::RequireObject(fields, kTypeName);
    const auto readEnum = [&](const char* name, int limit, auto& member) {
        int value = 0;
        if (!f::ReadInt(fields, kTypeName, name, value)) return;
        // The range is checked before the cast, so no enum member can hold a number without a
        // name.
        if (value < 0 || value > limit)
            throw std::invalid_argument(std::string(kTypeName) + "." + name + " must be 0 to " + std::to_string(limit));
        member = static_cast<std::remove_reference_t<decltype(member)>>(value);
    };
    readEnum("type", 1, type);
    readEnum("verticalType", 1, verticalType);
    readEnum("horizontalType", 1, horizontalType);
    readEnum("locationType", 1, locationType);
    for (auto [name, member] : {std::pair{"overrideX", &overrideX},
                                {"overrideY", &overrideY},
                                {"extraContentLength", &extraContentLength},
                                {"itemGap", &itemGap},
                                {"itemOffset", &itemOffset}})
        f::ReadFloat(fields, kTypeName, name, *member);
    if (int total = 0; f::ReadInt(fields, kTypeName, "totalNumberItem", total)) totalNumberItem = std::max(total, 0);
    f::ReadString(fields, kTypeName, "prefab", prefabPath_);
}

namespace {
[[maybe_unused]] const bool kRegistered = engine::RegisterGlobally<InfinityScrollView>();
}  // namespace

}  // namespace keel
