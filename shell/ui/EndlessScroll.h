#pragma once
// A list of any length on a scroll view, drawn with a small pool of cells copied from Prefab.
//
// Items have sizes of their own (OnHeight / OnWidth, asked again whenever the list is initialised
// or changed). Item i is shown by pool slot i mod L; each bound cell is named with its item's
// decimal index. While the content moves, at most one cell per frame is moved to the other end
// and re-bound through OnFill. Optional pull labels at each end show a pull text, then a release
// text past LabelOffset x PullValue; a release there reports the end through OnPull. MoveToSide
// animates to an end at most once per UPDATE_TIME_DIFF milliseconds. One component works along
// one axis (Type); the horizontal mode mirrors the vertical one. Main thread only.
//
// Decisions of this implementation:
// - With zero items the pool cannot be sized (no average size): an initialisation with no items
//   creates no pool, and the first initialisation with items creates it. ApplyDataTo before any
//   pool exists initialises the list.
// - The horizontal start check mirrors the vertical one: at the start of the list (offset <= 0),
//   slot 0's cell lying more than 10 units right of the first item's place (anchored x >
//   LeftPadding + 10) re-initialises the list.
// - Horizontal ApplyDataTo measures its candidate first index with the horizontal per-frame
//   offset, -(content x) - ItemSpacing, as the vertical mode uses its own per-frame offset.
//
// Names: the public members (the author's settings and the labels in upper camel case, the
// callbacks, the constants in capitals such as UPDATE_TIME_DIFF, the operations) are the list's
// interface to the logic module and to templates and keep their spelling, mixed as it is. All
// other state is private and named _lowerCamel.
//
// Liveness: the scroll view, the content, Prefab, the pool cells and the labels are held as
// Refs, which read as missing once their object is destroyed. An operation the caller runs throws
// std::logic_error naming the part that is gone (its state stays as far as it got); the per-frame
// step and the scroll view's value-changed handler do nothing while the scroll view or the
// content is gone, and a running end jump ends. RecycleAll and Clear pass over cells already gone.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/math/Rect.h"
#include "engine/ui/EventHandlers.h"

namespace keel::engine {
class Font;
class ScrollView;
class SceneObject;
class TextLabel;
class UIRect;
}  // namespace keel::engine

namespace keel {

class EndlessScroll : public engine::Component, public engine::IDropHandler {
public:
    static constexpr std::string_view kTypeName = "EndlessScroll";
    enum class Direction : int32_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };
    enum class ScrollType : int32_t { Vertical = 0, Horizontal = 1 };
    using HeightItem = std::function<int32_t(int32_t)>;
    using WidthItem = std::function<int32_t(int32_t)>;

    static constexpr int UPDATE_TIME_DIFF = 500;
    static constexpr float SCROLL_SPEED = 50.0F;
    static constexpr float SCROLL_DURATION = 0.25F;

    HeightItem OnHeight;
    WidthItem OnWidth;
    std::function<void(int32_t, engine::SceneObject*)> OnFill = [](int32_t, engine::SceneObject*) {};
    std::function<void(Direction)> OnPull = [](Direction) {};
    engine::Ref<engine::SceneObject> Prefab;
    int32_t TopPadding = 0;
    int32_t BottomPadding = 0;
    int32_t LeftPadding = 0;
    int32_t RightPadding = 0;
    int32_t ItemSpacing = 0;
    std::shared_ptr<engine::Font> LabelsFont;
    std::string TopPullLabel, TopReleaseLabel, BottomPullLabel, BottomReleaseLabel;
    std::string LeftPullLabel, LeftReleaseLabel, RightPullLabel, RightReleaseLabel;
    bool IsPullTop = false;
    bool IsPullBottom = false;
    bool IsPullLeft = false;
    bool IsPullRight = false;
    float PullValue = 1.5F;
    float LabelOffset = 60;
    engine::Ref<engine::TextLabel> TopLabel, BottomLabel, LeftLabel, RightLabel;
    ScrollType Type = ScrollType::Vertical;

    // Each operation below throws std::logic_error when a part it needs is gone (see above).
    void InitData(int32_t count);
    void ApplyDataTo(int32_t count, int32_t newCount, Direction direction);
    void MoveDataTo(int32_t index, float size);
    void MoveToSide(Direction direction);
    // Ends early when the scroll view or this list is destroyed while it runs.
    engine::Routine MoveTo(Direction direction);
    void RecycleAll();
    // Throws std::logic_error when there is no pool (the count is lowered first).
    void Recycle(int32_t index);
    // Throws std::invalid_argument when a shown cell's name is not an item index.
    void UpdateVisible();
    void RefreshViews();
    void Clear();
    void AssignDefaultFont();
    float CalcSizesPositions(int32_t count);
    void CreateViews();
    void CreateLabels();
    void OnScrollChange(engine::Vector2 ignored);

    void OnDrop(engine::PointerEventData& data) override;
    void Awake() override;
    void Update() override;

    // The author's settings of a template: "TopPadding" … "ItemSpacing", the label texts,
    // "IsPullTop" …, "PullValue", "LabelOffset", "Type" (0, 1) and "Prefab" (a path below this
    // object).
    void Deserialize(const nlohmann::json& fields);

    // State, named as the list keeps it; read by tests and tools.
    int32_t PoolLength() const { return _views ? static_cast<int32_t>(_views->size()) : 0; }
    // nullptr when there is no such slot or its cell is gone.
    engine::SceneObject* Cell(int32_t slot) const;
    int32_t FirstIndex() const { return _previousPosition; }
    int32_t Count() const { return _count; }
    float ItemPosition(int32_t index) const { return _positions.at(static_cast<size_t>(index)); }
    bool PoolExists() const { return _views.has_value(); }

private:
    bool Vertical() const { return Type != ScrollType::Horizontal; }
    void SetUp();
    void InitAxis(int32_t count);
    void UpdateAxis();
    void ApplyDataToAxis(int32_t count, int32_t newCount, Direction direction);
    void ScrollChangeVertical();
    void ScrollChangeHorizontal();
    void DropAxis();
    void CreateLabel(engine::Ref<engine::TextLabel>& label, const char* name, const std::string& text, int which);
    // The current size map of the axis.
    std::vector<int32_t>& Sizes() { return Vertical() ? _heights : _widths; }
    const std::vector<int32_t>& Sizes() const { return Vertical() ? _heights : _widths; }
    bool HasKey(int32_t index) const;
    // The live parts, or std::logic_error naming the one that is gone.
    engine::ScrollView& Scroll() const;
    engine::UIRect& Content() const;
    engine::SceneObject& CellAt(int32_t slot) const;
    engine::UIRect& RectAt(int32_t slot) const;
    // Moves slot's cell to the item's coordinate and size along the axis.
    void Place(int32_t slot, int32_t item);
    // Names slot's cell after the item, then OnFill.
    void Bind(int32_t slot, int32_t item);
    float ContentCoordinate() const;
    void SetContentCoordinate(float value);
    void SetContentLength(float value);
    // The per-frame offset along the axis: how far the content has moved past its start.
    float Offset() const;
    int32_t Candidate(float p) const;
    float AxisVelocity() const;
    float NormalizedAxis() const;

    engine::Ref<engine::ScrollView> _scroll;
    engine::Ref<engine::UIRect> _content;
    engine::Rect _container;
    std::vector<engine::Ref<engine::UIRect>> _rects;
    std::optional<std::vector<engine::Ref<engine::SceneObject>>> _views;
    bool _isCanLoadUp = false;
    bool _isCanLoadDown = false;
    bool _isCanLoadLeft = false;
    bool _isCanLoadRight = false;
    int32_t _previousPosition = 0;
    int32_t _count = 0;
    std::vector<int32_t> _heights;
    std::vector<int32_t> _widths;
    std::vector<float> _positions;
    engine::Clock::time_point _lastMoveTime = engine::Clock::time_point::min();
    float _previousScrollPosition = 0;
    int32_t _saveStepPosition = 0;
    bool _init = false;
    std::string _prefabPath;  // "Prefab" of a template: a path below this object, found at first use
};

}  // namespace keel
