#pragma once
// UtilsExtend: helpers over the scene graph, input and the UI — walks over children and over the
// active scene, reuse of child objects as list rows, find-or-add of components, event-trigger
// registration, screen and UI coordinate conversions, camera-visibility and pointer-over-UI
// tests, a ray cast that places an object on a tagged surface, sprite and label tweaks, a few
// generic collection helpers, and the value types Vector and VectorDot. Main thread only.
//
// The helpers check only what is stated: a missing main camera throws std::logic_error, a bad
// index or range std::out_of_range, a failed element conversion std::bad_cast.
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Node.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventHandlers.h"

namespace keel::engine {
class Camera;
class Component;
class Sprite;
class SpriteAtlas;
class SpriteRenderer;
class TextLabel;
class TileMap;
class UIRect;
}  // namespace keel::engine

namespace keel {

// Five whole numbers; equality looks at a, b, c and d only.
struct Vector {
    int32_t a = 0, b = 0, c = 0, d = 0, e = 0;
    static const Vector defaultVal;
    constexpr bool operator==(const Vector& o) const { return a == o.a && b == o.b && c == o.c && d == o.d; }
};
inline constexpr Vector Vector::defaultVal{};

// Five floats; equality compares a, b, c and d exactly.
struct VectorDot {
    float a = 0, b = 0, c = 0, d = 0, e = 0;
    static const VectorDot defaultVal;
    constexpr bool operator==(const VectorDot& o) const { return a == o.a && b == o.b && c == o.c && d == o.d; }
};
inline constexpr VectorDot VectorDot::defaultVal{};

}  // namespace keel

namespace keel::UtilsExtend {

using NodePredicate = std::function<bool(engine::Node&)>;
using NodeAction = std::function<void(engine::Node&)>;
using EventCallback = std::function<void(engine::BaseEventData&)>;

// The engine's platform, read once when the shell loads.
extern const engine::RuntimePlatform platForm;

// ---- Hierarchy walks and lookups ----

// The direct children in order; a predicate stops the walk after its first false. An empty
// function does nothing.
void AllChild(engine::Node& parent, const NodePredicate& func);
void AllChild(engine::Node& parent, const NodeAction& func);
// Lambdas pick the overload by what they return.
template <class F>
requires(std::is_invocable_v<F&, engine::Node&> && !std::is_same_v<std::decay_t<F>, NodePredicate> &&
         !std::is_same_v<std::decay_t<F>, NodeAction>) void AllChild(engine::Node& parent, F&& func) {
    if constexpr (std::is_same_v<std::invoke_result_t<F&, engine::Node&>, bool>)
        AllChild(parent, NodePredicate(std::forward<F>(func)));
    else
        AllChild(parent, NodeAction(std::forward<F>(func)));
}

// Every descendant, depth first, children before their parent; a false result ends the loop over
// the remaining siblings at that level only. The child count is read again before each step.
void FindAllChild(engine::Node& father, const NodePredicate& action);
void FindAllChild(engine::SceneObject& father, const NodePredicate& action);

// Destroys (at the end of the frame) or deactivates every direct child; returns the child count
// read after the pass, so destroyed children still count within the frame.
int CloseAllChild(engine::Node& partent, bool destory);

// The first root object of the active scene with that exact name, or nullptr.
engine::SceneObject* GetRootObjInScene(std::string_view name);

// FindAllChild over each root of the active scene in order. The last value call returned in a
// root's walk decides whether the next root is walked (false when call was never called, so a
// root without descendants ends the scan).
void GetAllChildInScene(const NodePredicate& call);

// Row reuse for a list whose rows are content's children, called with index 0, 1, 2, …: index 0
// deactivates every child first; the row is child index reactivated, or a new copy of prefab
// under content (local placement) when there is no such child. dosomething(row) runs when set.
// Returns index + 1. Rows left over from a longer fill stay deactivated.
int ReloadViewListWithOldChild(engine::Node& content, int index, engine::Node& prefab, const NodeAction& dosomething);
// The same with content's first child as the prefab; std::out_of_range when content has none.
int ReloadViewListWithOldChild(engine::Node& content, int index, const NodeAction& dosomething);
int ReloadViewListWithOldChild(engine::UIRect& content, int index, const NodeAction& dosomething);

// The object's component of type T, added first when it has none.
template <class T>
T* TryFindComponent(engine::SceneObject& obj) {
    return obj.GetOrAddComponent<T>();
}
template <class T>
T* TryFindComponent(engine::Node& obj) {
    return obj.GetSceneObject().GetOrAddComponent<T>();
}

// The UI rectangle of the component's object, or nullptr.
engine::UIRect* Panelet(const engine::Component& node);

// Gives the object a canvas of its own that overrides the inherited sorting with order, and a
// graphic raycaster so its UI keeps receiving pointer events. std::logic_error (and nothing
// added) when the object already has a canvas.
void OverLayer(engine::Node& node, int order);

// 1000, or the playback time in whole milliseconds of the first direct child whose particle
// system's playback time is not 0.
int64_t GetParticleSystemPlayLongMills(engine::Node& transform);

// ---- Pointer events ----

// Ensures an event trigger on the object and sets its one entry of kind tp to a new entry whose
// only listener is callBack: the first entry of that kind is replaced, or the entry appended.
void OnEvent(engine::Node& obj, engine::EventTriggerType tp, EventCallback callBack);
void OnEvent(engine::SceneObject& obj, engine::EventTriggerType tp, EventCallback callBack);
// Removes the first entry of kind tp from the object's event trigger, if any.
engine::Node& EventCancel(engine::Node& obj, engine::EventTriggerType tp);
// If the object has an event trigger: destroys it when destroy, else removes all its entries.
engine::Node& EventCancel(engine::Node& obj, bool destroy);

// ---- Input, screen and UI geometry ----

// The event system's selected object, or nullptr (also when there is no event system).
engine::SceneObject* GetClickObj();
// The pointer's screen position (touch 0 while any touch is down, else the mouse), made a world
// point by the main camera when worldCamera, then taken into parent's local space.
engine::Vector2 CurClickPosition(engine::Node& parent, bool worldCamera);
engine::Vector2 CurClickPosition(engine::UIRect& parent, bool worldCamera);
// Whether any UI raycast target lies under the screen point (false without an event system).
bool IsPointOverUI(engine::Vector3 p);
bool IsPointOverUI(engine::Vector2 p);
// The node's world position lies strictly inside the main camera's viewport (0 < x, y < 1);
// depth is not tested.
bool CheckIsInCarmera(const engine::Node& transform);
// The main camera's screen point of obj (x, y in pixels, z depth) taken into parentOfChild's local
// space as if it were a world point.
engine::Vector3 ObjPositonToUILocalPosition(const engine::Node& obj, const engine::Node& parentOfChild);
// The main camera's screen point of obj turned straight back into a world point.
engine::Vector3 ObjPositonToUILocalPosition(const engine::Node& obj);
// Casts a physics ray from the main camera through the pointer (the mouse on the desktop, else
// touch 0); on a hit whose collider is tagged tag, moves transform to the hit point raised by 0.1
// on y.
void ObjCastRayPosition(engine::Node& transform, std::string_view tag);
// The two rectangles' screen points (main camera, with depth) lie no farther apart than the
// length of their summed half sizes.
bool CheckInRange(engine::UIRect& self, engine::UIRect& other);
engine::Vector3 GetCellCenterWorld(const engine::TileMap& map, int x, int y, int z);
// A rotation about z by the angle of endPoint - startPoint from the x axis.
engine::Quaternion AngleByVector(engine::Vector2 startPoint, engine::Vector2 endPoint);
// The eight neighbours at distance gap: (x, y-g), (x, y+g), (x+g, y-g), (x+g, y), (x+g, y+g),
// (x-g, y+g), (x-g, y-g), (x-g, y).
std::vector<engine::Vector2Int> EightRound(engine::Vector2Int p, int gap);
std::vector<engine::Vector2> EightRound(engine::Vector2 p, int gap);

// ---- Sprites and labels ----

// Shows the left val part of the renderer's sprite by tiling it over a shortened width (the
// sprite's pixel size over 100 pixels a unit); nothing without a sprite.
void FillAmount(engine::SpriteRenderer& render, float val);
// The label colour with alpha a.
void Alpha(engine::TextLabel& text, float a);
// One slot per sprite of the atlas: all of them for an empty name, else the ones of that name in
// the first slots and empty slots after them.
std::vector<std::shared_ptr<engine::Sprite>> AllSprite(const engine::SpriteAtlas& atlas, std::string_view name);

// ---- Generic helpers ----

// The number of elements, by going through the sequence once.
template <class Seq>
int Count(const Seq& col) {
    int count = 0;
    for (auto it = std::begin(col); it != std::end(col); ++it) ++count;
    return count;
}

// count elements of arr from start on; std::out_of_range when count is negative or the range
// leaves arr.
template <class T>
std::vector<T> CutArray(std::span<const T> arr, int start, int count) {
    if (count < 0 || start < 0 || static_cast<size_t>(start) + static_cast<size_t>(count) > arr.size())
        throw std::out_of_range("CutArray: range outside the array");
    return std::vector<T>(arr.begin() + start, arr.begin() + start + count);
}
template <class T>
std::vector<T> CutArray(const std::vector<T>& arr, int start, int count) {
    return CutArray(std::span<const T>(arr), start, count);
}

namespace detail {
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// Pointers convert down (or across) the class tree; null stays null, the wrong type throws
// std::bad_cast. Other values convert as the language converts them.
template <class To, class From>
To ConvertElement(const From& value) {
    if constexpr (std::is_pointer_v<From> && std::is_pointer_v<To>) {
        if (value == nullptr) return nullptr;
        auto* converted = dynamic_cast<To>(value);
        if (converted == nullptr) throw std::bad_cast();
        return converted;
    } else if constexpr (IsSharedPtr<From>::value && IsSharedPtr<To>::value) {
        if (!value) return nullptr;
        auto converted = std::dynamic_pointer_cast<typename To::element_type>(value);
        if (!converted) throw std::bad_cast();
        return converted;
    } else {
        return static_cast<To>(value);
    }
}
}  // namespace detail

// Counts the sequence, then converts each element to T2 into a list of that capacity.
template <class T1, class T2, class Seq>
std::vector<T2> ToTypeList(const Seq& list) {
    std::vector<T2> converted;
    converted.reserve(static_cast<size_t>(Count(list)));
    for (const T1& element : list) converted.push_back(detail::ConvertElement<T2>(element));
    return converted;
}

// The value under key, or the mapped type's default value.
template <class Map>
typename Map::mapped_type GetValue(const Map& map, const typename Map::key_type& key) {
    const auto it = map.find(key);
    return it == map.end() ? typename Map::mapped_type{} : it->second;
}

// A ready-made callback that does nothing.
inline void empty() {}

}  // namespace keel::UtilsExtend
