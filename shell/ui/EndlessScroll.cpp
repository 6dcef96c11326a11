/*
 * Drives a scrolling list in which a ring of cells is re-bound as the content moves. SetUp finds
 * the scroll view and content once; InitData then measures the items, creates the pool and binds
 * its first cells. From there Update compares the content offset with the first index and shifts
 * the window by one item at a time. Positions, sizes, count and first index are shared by all
 * these steps, so a change of data has to pass through a method that measures again. Scroll events
 * arm the pull flags, and a drop reports them. The size callback and Prefab must be set before the
 * first items arrive.
 */
#include "shell/ui/EndlessScroll.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Resources.h"
#include "engine/core/FieldReader.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UIRect.h"
#include "shell/ui/FloatToInt.h"

namespace keel {

using engine::SceneObject;
using engine::UIRect;
using engine::Vector2;
using engine::Vector3;

namespace {

// Slot of item i in a pool of length n: i mod n for the non-negative indices the list uses.
int32_t SlotOf(int32_t item, int32_t length) { return item % length; }

// A prefab without a rectangle still works, because one is added to its copy here.
UIRect& RectOf(SceneObject& object) { return *object.GetOrAddComponent<UIRect>(); }

// The error of an operation that needs a part the list no longer has; `gone` says which.
[[noreturn]] void Gone(const EndlessScroll& list, const std::string& gone) {
    // Being noreturn, this lets Live, CellAt and RectAt end on the call without a return value of
    // their own.
    throw std::logic_error("EndlessScroll \"" + list.GetSceneObject().Name() + "\": " + gone);
}

// What ref names, resolved once; a part that is gone is an error naming it.
template <class T>
T& Live(const engine::Ref<T>& ref, const EndlessScroll& list, const char* gone) {
    // The reference is good only for the current call: callers fetch it again each time instead of
    // keeping it, since the object may be destroyed between frames.
    if (T* object = ref.Get()) return *object;
    Gone(list, gone);
}

}  // namespace

void EndlessScroll::Awake() { SetUp(); }

void EndlessScroll::SetUp() {
    if (_init) return;
    // Added in code before its scroll view (or the viewport's content): set up at the first
    // initialisation instead. Everything is looked up here, in this frame, so the raw pointers
    // are alive; only the Refs are kept.
    auto* scroll = GetSceneObject().GetComponent<engine::ScrollView>();
    const UIRect* own = UIRect::Of(GetSceneObject());
    if (scroll == nullptr || own == nullptr || scroll->Viewport() == nullptr) return;
    const engine::Node* first = scroll->Viewport()->GetNode().GetChild(0);
    UIRect* content = first == nullptr ? nullptr : UIRect::Of(first->GetSceneObject());
    if (content == nullptr) return;
    // Set only once all the parts are found, so that an early attempt can be repeated by InitAxis.
    // After that SetUp returns at once, which keeps it from adding a second listener or a second
    // pair of labels.
    _init = true;
    // The visible size is taken once here. CreateViews and ApplyDataToAxis keep using it, so a
    // later resize of the list changes neither the pool length nor the position after new data.
    _container = own->GetRect();
    _scroll = scroll;
    // The scroll view may call this after the list is destroyed. The Ref captured beside the raw
    // pointer then reads as missing, and the pointer is not touched.
    scroll->OnValueChanged().AddListener([this, life = engine::Ref<EndlessScroll>(this)](Vector2 v) {
        if (life) OnScrollChange(v);
    });
    _content = content;
    // Has to follow the assignment of _scroll, because CreateLabel reaches the viewport through
    // Scroll().
    CreateLabels();
}

SceneObject* EndlessScroll::Cell(int32_t slot) const {
    if (!_views || slot < 0 || static_cast<size_t>(slot) >= _views->size()) return nullptr;
    return (*_views)[static_cast<size_t>(slot)].Get();
}

engine::ScrollView& EndlessScroll::Scroll() const { return Live(_scroll, *this, "its scroll view is gone"); }

UIRect& EndlessScroll::Content() const { return Live(_content, *this, "its content is gone"); }

// Slots are below the pool length wherever these are called.
SceneObject& EndlessScroll::CellAt(int32_t slot) const {
    if (SceneObject* cell = Cell(slot)) return *cell;
    Gone(*this, "the cell of slot " + std::to_string(slot) + " is gone");
}

// _rects runs parallel to _views: CreateViews appends to both for each cell and Clear empties
// both, so PoolLength bounds this unchecked index too.
UIRect& EndlessScroll::RectAt(int32_t slot) const {
    if (UIRect* rect = _rects[static_cast<size_t>(slot)].Get()) return *rect;
    Gone(*this, "the rectangle of slot " + std::to_string(slot) + " is gone");
}

bool EndlessScroll::HasKey(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < _positions.size(); }

// --- sizes, pool and labels ---------------------------------------------------------------

float EndlessScroll::CalcSizesPositions(int32_t count) {
    std::vector<int32_t>& sizes = Sizes();
    const auto& measure = Vertical() ? OnHeight : OnWidth;
    const int32_t before = Vertical() ? TopPadding : LeftPadding;
    const int32_t after = Vertical() ? BottomPadding : RightPadding;
    sizes.clear();
    _positions.clear();
    float sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        sizes.push_back(measure(i));
        const auto lead = static_cast<float>(before + i * ItemSpacing);
        _positions.push_back(Vertical() ? -(sum + lead) : sum + lead);
        sum += static_cast<float>(sizes.back());
    }
    // There is one gap fewer than there are items; the test keeps an empty list from getting a
    // negative gap.
    const int32_t spacing = count > 0 ? (count - 1) * ItemSpacing : 0;
    return sum + static_cast<float>(before + after + spacing);
}

void EndlessScroll::CreateViews() {
    // An existing pool is kept, whatever the new sizes or Prefab are. RefreshViews, or Clear
    // before the next initialisation, is needed for a pool of another length or from another
    // Prefab.
    if (_views) return;
    if (!Prefab && !_prefabPath.empty())
        if (const engine::Node* node = GetSceneObject().GetNode().Find(_prefabPath)) Prefab = &node->GetSceneObject();
    const std::vector<int32_t>& sizes = Sizes();
    if (sizes.empty()) return;  // no average without items: the pool waits for the first items
    // Both checked before the first cell is made, so a missing one leaves no half pool.
    const SceneObject& prefab = Live(Prefab, *this, "its Prefab is unset or gone");
    engine::Node& parent = Content().GetNode();
    // Summed in 64 bits, since many large sizes could overflow a 32-bit total. The division drops
    // the fraction, so sizes 100 and 101 average 100.
    int64_t total = 0;
    for (int32_t s : sizes) total += s;
    const auto average = static_cast<int32_t>(total / static_cast<int64_t>(sizes.size()));
    const float extent = Vertical() ? _container.height : _container.width;
    // Halves go to the even neighbour (the default rounding mode).
    const int32_t length = TruncToInt32(std::nearbyint(extent / static_cast<float>(average))) + 4;
    _views.emplace();
    _rects.clear();
    for (int32_t i = 0; i < length; ++i) {
        SceneObject* cell = engine::Instantiate(prefab);
        engine::Node& node = cell->GetNode();
        node.SetParent(&parent, false);
        node.SetLocalScale({1, 1, 1});
        node.SetLocalPosition({0, 0, 0});
        UIRect& rect = RectOf(*cell);
        // Cells are anchored to the edge where the list starts and stretched across the other
        // axis. An item's position can therefore be used directly as the anchored coordinate, and
        // only the size along the axis is left for Place or InitAxis to set.
        if (Vertical()) {
            rect.SetPivot({0.5F, 1});
            rect.SetAnchorMin({0, 1});
            rect.SetAnchorMax({1, 1});
        } else {
            rect.SetPivot({0, 0.5F});
            rect.SetAnchorMin({0, 0});
            rect.SetAnchorMax({0, 1});
        }
        rect.SetOffsetMax({0, 0});
        rect.SetOffsetMin({0, 0});
        _views->emplace_back(cell);
        _rects.emplace_back(&rect);
    }
}

void EndlessScroll::CreateLabel(engine::Ref<engine::TextLabel>& label, const char* name, const std::string& text,
                                int which) {
    // which: 0 top, 1 bottom, 2 left, 3 right.
    UIRect* viewport = Scroll().Viewport();
    if (viewport == nullptr) Gone(*this, "its scroll view's viewport is gone");
    SceneObject* object = SceneObject::Create(name, &viewport->GetSceneObject());
    UIRect* rect = object->AddComponent<UIRect>();
    auto* text_label = object->AddComponent<engine::TextLabel>();
    // Stored in the caller's member, where ShowPull finds it later; the label starts hidden and is
    // shown only by a pull.
    label = text_label;
    text_label->SetFont(LabelsFont);
    text_label->SetFontSize(24);
    object->GetNode().SetLocalScale({1, 1, 1});
    text_label->SetAlignment(engine::TextAnchor::MiddleCenter);
    text_label->SetText(text);
    const float l = LabelOffset;
    switch (which) {
        case 0:
            rect->SetPivot({0.5F, 1});
            rect->SetAnchorMin({0, 1});
            rect->SetAnchorMax({1, 1});
            rect->SetOffsetMin({0, -l});
            rect->SetOffsetMax({0, 0});
            break;
        case 1:
            rect->SetPivot({0.5F, 0});
            rect->SetAnchorMin({0, 0});
            rect->SetAnchorMax({1, 0});
            rect->SetOffsetMin({0, 0});
            rect->SetOffsetMax({0, l});
            object->GetNode().SetPosition({0, 0, 0});
            break;
        case 2:
            rect->SetPivot({0, 0.5F});
            rect->SetAnchorMin({0, 0});
            rect->SetAnchorMax({0, 1});
            rect->SetOffsetMin({-2 * l, 0});
            rect->SetOffsetMax({0, 0});
            break;
        default:
            rect->SetPivot({1, 0.5F});
            rect->SetAnchorMin({1, 0});
            rect->SetAnchorMax({1, 1});
            rect->SetOffsetMin({0, 0});
            rect->SetOffsetMax({2 * l, 0});
            object->GetNode().SetPosition({0, 0, 0});
            break;
    }
    // Replaces whatever position the offsets and SetPosition left, so it has to come after the
    // switch.
    rect->SetAnchoredPosition3D({0, 0, 0});
    object->SetActive(false);
}

// Only the two labels of the current axis are made, and SetUp calls this once. Type, LabelsFont
// and LabelOffset therefore have to be set before then to shape them; the texts are read again at
// each pull.
void EndlessScroll::CreateLabels() {
    if (Vertical()) {
        CreateLabel(TopLabel, "TopLabel", TopPullLabel, 0);
        CreateLabel(BottomLabel, "BottomLabel", BottomPullLabel, 1);
    } else {
        CreateLabel(LeftLabel, "LeftLabel", LeftPullLabel, 2);
        CreateLabel(RightLabel, "RightLabel", RightPullLabel, 3);
    }
}

void EndlessScroll::AssignDefaultFont() {
    LabelsFont = engine::Resources::GetBuiltinFont(engine::Resources::kBuiltinFontName);
}

// --- content and cell coordinates along the axis -------------------------------------------

float EndlessScroll::ContentCoordinate() const {
    const Vector2 p = Content().AnchoredPosition();
    return Vertical() ? p.y : p.x;
}

void EndlessScroll::SetContentCoordinate(float value) {
    UIRect& content = Content();
    Vector2 p = content.AnchoredPosition();
    (Vertical() ? p.y : p.x) = value;
    content.SetAnchoredPosition(p);
}

void EndlessScroll::SetContentLength(float value) {
    UIRect& content = Content();
    Vector2 size = content.SizeDelta();
    (Vertical() ? size.y : size.x) = value;
    content.SetSizeDelta(size);
}

// Scrolling forward raises the vertical coordinate but lowers the horizontal one, so the sign is
// flipped to make both grow from the start. With ItemSpacing 5, an untouched list gives -5 and a
// content moved by 100 gives 95.
float EndlessScroll::Offset() const {
    const float coordinate = ContentCoordinate();
    return (Vertical() ? coordinate : -coordinate) - static_cast<float>(ItemSpacing);
}

float EndlessScroll::AxisVelocity() const {
    const Vector2 v = Scroll().Velocity();
    return Vertical() ? v.y : v.x;
}

float EndlessScroll::NormalizedAxis() const {
    const engine::ScrollView& scroll = Scroll();
    return Vertical() ? scroll.VerticalNormalizedPosition() : scroll.HorizontalNormalizedPosition();
}

// Writes only the component along the axis and keeps the other as it was. The item must already be
// measured, because both lookups are unchecked.
void EndlessScroll::Place(int32_t slot, int32_t item) {
    UIRect& rect = RectAt(slot);
    const float position = _positions[static_cast<size_t>(item)];
    const auto size = static_cast<float>(Sizes()[static_cast<size_t>(item)]);
    Vector2 anchored = rect.AnchoredPosition();
    Vector2 sizeDelta = rect.SizeDelta();
    if (Vertical()) {
        anchored.y = position;
        sizeDelta.y = size;
    } else {
        anchored.x = position;
        sizeDelta.x = size;
    }
    rect.SetAnchoredPosition(anchored);
    rect.SetSizeDelta(sizeDelta);
}

void EndlessScroll::Bind(int32_t slot, int32_t item) {
    SceneObject& cell = CellAt(slot);
    // The name is the record of which item a cell shows: Recycle searches for it and UpdateVisible
    // parses it. OnFill must therefore leave the name alone.
    cell.SetName(std::to_string(item));
    OnFill(item, &cell);
}

// Past the far edge of the first item moves the window forward, otherwise back.
int32_t EndlessScroll::Candidate(float p) const {
    const auto first = static_cast<size_t>(_previousPosition);
    const float edge = std::fabs(_positions.at(first)) + static_cast<float>(Sizes().at(first));
    return p > edge ? _previousPosition + 1 : _previousPosition - 1;
}

// --- operations ----------------------------------------------------------------------------

void EndlessScroll::InitData(int32_t count) { InitAxis(count); }

// Starts the list over at its first item, with item i in slot i. Measuring comes before
// CreateViews because the pool length depends on the average size, and the count and first index
// change only after the pool and content are known to exist. Slots beyond the count are hidden, so
// a count of 0 hides an existing pool.
void EndlessScroll::InitAxis(int32_t count) {
    SetUp();
    const float total = CalcSizesPositions(count);
    CreateViews();
    (void)Content();  // before any state changes
    _previousPosition = 0;
    _count = count;
    SetContentLength(total);
    SetContentCoordinate(0);
    for (int32_t i = 0; i < PoolLength(); ++i) {
        SceneObject& cell = CellAt(i);
        cell.SetActive(i < count);
        if (i >= count) continue;
        UIRect& rect = RectAt(i);
        const float position = _positions[static_cast<size_t>(i)];
        rect.SetAnchoredPosition(Vertical() ? Vector2{0, position} : Vector2{position, 0});
        Vector2 size = rect.SizeDelta();
        (Vertical() ? size.y : size.x) = static_cast<float>(Sizes()[static_cast<size_t>(i)]);
        rect.SetSizeDelta(size);
        Bind(i, i);
    }
}

void EndlessScroll::Update() { UpdateAxis(); }

void EndlessScroll::UpdateAxis() {
    // No caller could take an error here: a list whose scroll parts are gone stands still. A
    // pool cell that is gone is an error (the engine logs it with this object's name).
    if (_count == 0 || !_scroll || !_content) return;
    const float p = Offset();
    // At the start slot 0 should show item 0. With TopPadding 20 the limit is -30, so a slot 0
    // still holding item 9 at -900 shows that the window did not follow a fast scroll back, and
    // the list is bound again from the start.
    if (p <= 0 && !_rects.empty()) {
        const Vector2 first = RectAt(0).AnchoredPosition();
        const bool drifted = Vertical() ? first.y < static_cast<float>(-TopPadding - 10)
                                        : first.x > static_cast<float>(LeftPadding + 10);
        if (drifted) {
            InitData(_count);
            return;
        }
    }
    // Keeps Candidate from reading an index that was not measured, and ensures that the first
    // position and size read below exist.
    if (p < 0 || !HasKey(_previousPosition)) return;
    const int32_t b = Candidate(p);
    // The step gate: the list acts at most once per band of D / 1.8 of scrolling.
    const int32_t d = TruncToInt32(_positions[0] + static_cast<float>(Sizes()[0]));
    // p + p / 1.25 is 1.8 p. With a first item of 90 and no padding, the step is 0 below an offset
    // of 50, 1 from 50 and 2 from 100.
    const int32_t step = TruncToInt32((p + p / 1.25F) / static_cast<float>(d));
    if (step == _saveStepPosition) return;
    // Stored before the checks below, so a band counts as handled even when the content is at rest
    // or the window cannot move back.
    _saveStepPosition = step;
    if (b < 0 || AxisVelocity() == 0) return;
    const int32_t length = PoolLength();
    if (length == 0) return;
    int32_t item = 0;
    int32_t slot = 0;
    if (b > _previousPosition) {
        // Moving forward, the cell of the item just left behind takes the item after the window's
        // end. With 6 slots and b = 7 that is item 12, and the cell of item 6 in slot 0 is reused.
        item = b + length - 1;
        if (item >= _count) {
            // Near the end of the list there is no further item to bind, but the first index still
            // advances so that later steps compare with the right item.
            _previousPosition = b;
            return;
        }
        const int32_t r = b % length;
        // The same as item mod length, written from b: with 6 slots, b = 6 gives item 11 in slot 5
        // and b = 7 gives item 12 in slot 0.
        slot = (r == 0 ? length : r) - 1;
    } else {
        // Moving back, item b takes the slot of item b + length, the one at the far end of the
        // window.
        item = b;
        slot = SlotOf(b, length);
    }
    Place(slot, item);
    Bind(slot, item);
    _previousPosition = b;
}

void EndlessScroll::ApplyDataTo(int32_t count, int32_t newCount, Direction direction) {
    ApplyDataToAxis(count, newCount, direction);
}

// Takes the new total and how many of those items were added at the given end, and keeps the
// reader near the old items. A pool that covers the whole list, or no pool at all, leads to a
// plain initialisation at the start. newCount must not exceed count, and at the leading end it
// must be smaller, or a checked lookup throws std::out_of_range.
void EndlessScroll::ApplyDataToAxis(int32_t count, int32_t newCount, Direction direction) {
    _count = count;
    if (!_views || PoolLength() >= count) {
        InitData(count);
        return;
    }
    const float total = CalcSizesPositions(count);
    SetContentLength(total);
    const std::vector<int32_t>& sizes = Sizes();
    const bool leading = Vertical() ? direction == Direction::Top : direction == Direction::Left;
    float sum = 0;
    if (leading) {
        for (int32_t k = 0; k < newCount; ++k)
            sum += static_cast<float>(sizes.at(static_cast<size_t>(k)) + ItemSpacing);
        _previousPosition = newCount;
        // Moves the content by the length of the added items, so the old first item stays at the
        // start of the view. Three new items of 100 without spacing give 300 vertically and -300
        // horizontally.
        SetContentCoordinate(Vertical() ? sum : -sum);
    } else {
        for (int32_t k = static_cast<int32_t>(sizes.size()) - 1; k >= count - newCount; --k)
            sum += static_cast<float>(sizes.at(static_cast<size_t>(k)) + ItemSpacing);
        const float extent = Vertical() ? _container.height : _container.width;
        // Puts the far edge of the view where the old items ended. With 20 items of 100, no
        // padding or spacing, 5 of them new and an extent of 400, the coordinate is 2000 - 500 -
        // 400 = 1100, and the view covers 1100 to 1500.
        SetContentCoordinate(Vertical() ? total - sum - extent : sum - total + extent);
    }
    int32_t n = Candidate(Offset());
    if (n < 0) {
        _previousPosition = 0;
        n = 1;
    }
    const int32_t length = PoolLength();
    for (int32_t round = 0; round < length; ++round) {
        const int32_t slot = SlotOf(n, length);
        CellAt(slot).SetActive(true);
        Bind(slot, n);
        Place(slot, n);
        ++n;
        if (n == _count) break;
    }
}

// Refills cells from the given index on, one slot per item. When the items run out k stands still,
// so the remaining rounds hide the same slot again. That is enough after removing one item: with 6
// slots, a count going from 4 to 3 and index 1, slots 1 and 2 are refilled and slot 3 is hidden,
// while 4 and 5 were hidden before.
void EndlessScroll::MoveDataTo(int32_t index, float size) {
    SetContentLength(size);
    int32_t k = index;
    const int32_t length = PoolLength();
    for (int32_t round = 0; round < length; ++round) {
        const int32_t slot = SlotOf(k, length);
        SceneObject& cell = CellAt(slot);
        cell.SetName(std::to_string(k));
        if (k < _count) {
            cell.SetActive(true);
            OnFill(k, &cell);
            Place(slot, k);
            ++k;
        } else {
            cell.SetActive(false);
        }
    }
}

void EndlessScroll::Recycle(int32_t index) {
    _count -= 1;
    // Asks the size callback for the lowered count, so the caller's data must already be without
    // the removed item.
    const float total = CalcSizesPositions(_count);
    if (!_views) throw std::logic_error("EndlessScroll.Recycle: the list has no cells");
    const std::string name = std::to_string(index);
    for (int32_t i = 0; i < PoolLength(); ++i) {
        SceneObject& cell = CellAt(i);
        if (cell.Name() != name) continue;
        cell.SetActive(false);
        MoveDataTo(i, total);
        return;
    }
}

// Fills the cells again without measuring or moving them, which suits a change of content but not
// of size or count. The item comes from the cell's name, because a slot number alone does not tell
// which item the scrolled window has put there.
void EndlessScroll::UpdateVisible() {
    for (int32_t i = 0; i < PoolLength(); ++i) {
        SceneObject& cell = CellAt(i);
        cell.SetActive(i < _count);
        if (i >= _count) continue;
        const std::string& name = cell.Name();
        int32_t item = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), item);
        // from_chars stops at the first character that is no digit, so a name such as 12a would
        // pass as 12 without the second test.
        if (error != std::errc{} || end != name.data() + name.size())
            throw std::invalid_argument("EndlessScroll.UpdateVisible: cell \"" + name + "\" shows no item index");
        OnFill(item, &cell);
    }
}

void EndlessScroll::RecycleAll() {
    // A count of 0 also stops the per-frame step. The pool stays for the next initialisation to
    // reuse.
    _count = 0;
    if (!_views) return;
    // A cell that is gone is hidden already.
    for (const auto& ref : *_views)
        if (SceneObject* cell = ref.Get()) cell->SetActive(false);
}

void EndlessScroll::Clear() {
    // A cell that is gone reads as null, which Destroy passes over.
    if (_views)
        for (const auto& cell : *_views) engine::Destroy(cell.Get());
    _count = 0;
    _rects.clear();
    _views.reset();
}

// Clear leaves the size map in place, so the new pool is sized from the last measured items. The
// count is then 0 and the new cells are bound to nothing until the list is given its data again.
void EndlessScroll::RefreshViews() {
    Clear();
    CreateViews();
}

// --- pull labels and release ---------------------------------------------------------------

void EndlessScroll::OnScrollChange(Vector2 /*ignored*/) {
    if (Vertical())
        ScrollChangeVertical();
    else
        ScrollChangeHorizontal();
}

namespace {

// Shows the label with the pull text past the first threshold and the release text past the
// second; returns whether the release is armed.
bool ShowPull(engine::TextLabel* label, bool past, bool release, const std::string& pullText,
              const std::string& releaseText) {
    // A label that is gone never arms its end, so no pull is reported there.
    if (label == nullptr) return false;
    label->GetSceneObject().SetActive(past);
    if (!past) return false;
    label->SetText(release ? releaseText : pullText);
    return release;
}

}  // namespace

void EndlessScroll::ScrollChangeVertical() {
    // Cleared before the early return, so that a flag from an earlier event cannot survive one
    // that finds its parts missing.
    _isCanLoadUp = false;
    _isCanLoadDown = false;
    // Called by the scroll view itself, which the content may have left.
    const engine::ScrollView* scroll = _scroll.Get();
    const UIRect* content = _content.Get();
    if (!_views || scroll == nullptr || content == nullptr) return;
    const float v = scroll->VerticalNormalizedPosition();
    const float y = content->AnchoredPosition().y;
    float far = 0;
    if (v == 1 || v == 0) {
        far = y;
    } else if (v < 0) {
        far = y - _previousScrollPosition;
    } else {
        // Remembers the last coordinate before the content passed the end, from which the pull
        // beyond it is measured. With LabelOffset 60, PullValue 1.5 and a last y of 1000, a y of
        // 1070 pulls 70 and shows the label; 1095 pulls 95, above 90, and arms the release.
        _previousScrollPosition = y;
    }
    const bool topPast = y < -LabelOffset && IsPullTop;
    _isCanLoadUp =
        ShowPull(TopLabel.Get(), topPast, topPast && y < -(LabelOffset * PullValue), TopPullLabel, TopReleaseLabel);
    const bool bottomPast = far > LabelOffset && IsPullBottom;
    _isCanLoadDown = ShowPull(BottomLabel.Get(), bottomPast, bottomPast && far > LabelOffset * PullValue,
                              BottomPullLabel, BottomReleaseLabel);
}

void EndlessScroll::ScrollChangeHorizontal() {
    _isCanLoadLeft = false;
    _isCanLoadRight = false;
    const engine::ScrollView* scroll = _scroll.Get();
    const UIRect* content = _content.Get();
    if (!_views || scroll == nullptr || content == nullptr) return;
    const float h = scroll->HorizontalNormalizedPosition();
    const float x = content->AnchoredPosition().x;
    float far = 0;
    if (h == 1 || h == 0) {
        far = x;
    } else if (h > 1) {
        // The horizontal coordinate falls towards the end, so this pull is negative: from a last x
        // of -1000, an x of -1070 gives -70, past the first threshold of -60.
        far = x - _previousScrollPosition;
    } else {
        _previousScrollPosition = x;
    }
    const bool leftPast = x > LabelOffset && IsPullLeft;
    _isCanLoadLeft =
        ShowPull(LeftLabel.Get(), leftPast, leftPast && x > LabelOffset * PullValue, LeftPullLabel, LeftReleaseLabel);
    const bool rightPast = far < -LabelOffset && IsPullRight;
    _isCanLoadRight = ShowPull(RightLabel.Get(), rightPast, rightPast && far < -(LabelOffset * PullValue),
                               RightPullLabel, RightReleaseLabel);
}

void EndlessScroll::OnDrop(engine::PointerEventData& /*data*/) { DropAxis(); }

void EndlessScroll::DropAxis() {
    if (Vertical()) {
        if (_isCanLoadUp)
            OnPull(Direction::Top);
        else if (_isCanLoadDown)
            OnPull(Direction::Bottom);
        // Cleared after the callback, so flags set by a scroll change during OnPull are dropped
        // too and the next drop needs a new pull.
        _isCanLoadUp = false;
        _isCanLoadDown = false;
    } else {
        if (_isCanLoadLeft)
            OnPull(Direction::Left);
        else if (_isCanLoadRight)
            OnPull(Direction::Right);
        _isCanLoadLeft = false;
        _isCanLoadRight = false;
    }
}

// --- end jump ------------------------------------------------------------------------------

void EndlessScroll::MoveToSide(Direction direction) {
    const auto now = engine::Clock::LocalNow();
    // The minimum date means never: now minus it would overflow.
    if (_lastMoveTime != engine::Clock::time_point::min() &&
        std::chrono::duration_cast<std::chrono::milliseconds>(now - _lastMoveTime).count() < UPDATE_TIME_DIFF)
        return;
    (void)Scroll();  // the caller hears of a missing scroll view; the jump would do nothing
    // Stored only after the scroll view was found, so a call that throws does not hold back the
    // next one. A call 300 ms after an accepted one is ignored and does not extend the wait.
    _lastMoveTime = now;
    StartRoutine(MoveTo(direction));
}

// The list and its scroll view are looked up again after every wait, so that the jump ends when
// either is destroyed meanwhile (whoever runs the routine); between waits both are alive.
engine::Routine EndlessScroll::MoveTo(Direction direction) {
    const engine::Ref<EndlessScroll> self = this;
    engine::ScrollView* scroll = _scroll.Get();
    if (scroll == nullptr) co_return;
    float speed = SCROLL_SPEED;
    float timer = 0;
    const bool vertical = Vertical();
    const float start = vertical ? scroll->VerticalNormalizedPosition() : scroll->HorizontalNormalizedPosition();
    // The normalized position is 1 at the top and 0 at the bottom, but 0 at the left and 1 at the
    // right. The direction has to belong to the list's own axis, since any other counts as the end
    // at 1.
    const bool toZero = vertical ? direction == Direction::Bottom : direction == Direction::Left;
    const float end = toZero ? 0.0F : 1.0F;
    // UpdateAxis binds no cells while the velocity is 0, so the jump sets a velocity along with
    // each position. The pointer is captured by reference, so a push after a wait uses the scroll
    // view just looked up.
    const auto push = [&](float magnitude) {
        if (vertical)
            scroll->SetVelocity({0, direction == Direction::Top ? -magnitude : magnitude});
        else
            scroll->SetVelocity({direction == Direction::Left ? magnitude : -magnitude, 0});
    };
    while (timer <= 1) {
        const float t = std::clamp(timer, 0.0F, 1.0F);
        // Each frame scales the speed already reduced, so it falls faster than t rises: with t of
        // 0, 0.08 and 0.16 it goes 50, 46, 38.64.
        speed = speed + t * (0 - speed);
        const float value = start + t * (end - start);
        if (vertical)
            scroll->SetVerticalNormalizedPosition(value);
        else
            scroll->SetHorizontalNormalizedPosition(value);
        push(speed);
        // The factor 4 makes the timer pass 1 after a quarter of a second, whatever the frame
        // rate.
        timer += engine::Time::DeltaTime() * 4;
        co_await engine::NextFrame{};
        // Must come before any member is read, because the list itself may have been destroyed
        // during the wait; self lives in the routine and can still be asked.
        if (!self) co_return;
        scroll = _scroll.Get();
        if (scroll == nullptr) co_return;
    }
    // The last frame usually stops just short of the end, for instance at t = 0.96 with frames of
    // 0.02 s, and this velocity carries the content on in the same direction.
    push(SCROLL_SPEED);
}

// --- templates -----------------------------------------------------------------------------

void EndlessScroll::Deserialize(const nlohmann::json& fields) {
    namespace f = engine::fields;
    f::RequireObject(fields, kTypeName);
    // The first pair fixes the element type and lets the others be plain braces, so each of these
    // lists can hold members of one type only.
    for (auto [name, member] : {std::pair{"TopPadding", &TopPadding},
                                {"BottomPadding", &BottomPadding},
                                {"LeftPadding", &LeftPadding},
                                {"RightPadding", &RightPadding},
                                {"ItemSpacing", &ItemSpacing}})
        f::ReadInt(fields, kTypeName, name, *member);
    for (auto [name, member] : {std::pair{"TopPullLabel", &TopPullLabel},
                                {"TopReleaseLabel", &TopReleaseLabel},
                                {"BottomPullLabel", &BottomPullLabel},
                                {"BottomReleaseLabel", &BottomReleaseLabel},
                                {"LeftPullLabel", &LeftPullLabel},
                                {"LeftReleaseLabel", &LeftReleaseLabel},
                                {"RightPullLabel", &RightPullLabel},
                                {"RightReleaseLabel", &RightReleaseLabel}})
        f::ReadString(fields, kTypeName, name, *member);
    for (auto [name, member] : {std::pair{"IsPullTop", &IsPullTop},
                                {"IsPullBottom", &IsPullBottom},
                                {"IsPullLeft", &IsPullLeft},
                                {"IsPullRight", &IsPullRight}})
        f::ReadBool(fields, kTypeName, name, *member);
    f::ReadFloat(fields, kTypeName, "PullValue", PullValue);
    f::ReadFloat(fields, kTypeName, "LabelOffset", LabelOffset);
    // Read into a local first, so that a value out of range throws before Type is changed.
    if (int type = 0; f::ReadInt(fields, kTypeName, "Type", type)) {
        if (type != 0 && type != 1) throw std::invalid_argument("EndlessScroll.Type must be 0 or 1");
        Type = static_cast<ScrollType>(type);
    }
    // The template's children are built after its components: the path is resolved at first use.
    f::ReadString(fields, kTypeName, "Prefab", _prefabPath);
}

namespace {
// Initialised for its side effect: the component is registered during static initialisation, and
// the value itself is not read.
[[maybe_unused]] const bool kRegistered = engine::RegisterGlobally<EndlessScroll>();
}  // namespace

}  // namespace keel
