#include "shell/core/SceneHelpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/assets/Instantiate.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Physics.h"
#include "engine/scene/SpriteAtlas.h"
#include "engine/scene/SpriteRenderer.h"
#include "engine/scene/TileMap.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UIRect.h"
#include "shell/core/Format.h"
#include "shell/core/ListPool.h"

namespace keel::UtilsExtend {

using namespace engine;

const RuntimePlatform platForm = Application::Platform();

namespace {

Camera& MainCamera() {
    Camera* camera = Camera::Main();
    if (camera == nullptr) throw std::logic_error("UtilsExtend: there is no main camera");
    return *camera;
}

// The pointer's screen position: touch 0 while any touch is down, else the mouse.
Vector3 PointerScreenPosition() {
    if (Input::TouchCount() > 0) {
        const Vector2 touch = Input::GetTouch(0).position;
        return {touch.x, touch.y, 0};
    }
    return Input::MousePosition();
}

Node& RowAt(Node& content, int index, Node& prefab) {
    if (Node* child = content.GetChild(index)) {
        child->GetSceneObject().SetActive(true);
        return *child;
    }
    return Instantiate(prefab.GetSceneObject(), &content.GetSceneObject())->GetNode();
}

}  // namespace

// ---- Hierarchy walks and lookups ----

void AllChild(Node& parent, const NodePredicate& func) {
    if (!func) return;
    for (int i = 0; i < parent.ChildCount(); ++i)
        if (!func(*parent.GetChild(i))) return;
}

void AllChild(Node& parent, const NodeAction& func) {
    if (!func) return;
    for (int i = 0; i < parent.ChildCount(); ++i) func(*parent.GetChild(i));
}

void FindAllChild(Node& father, const NodePredicate& action) {
    if (!action) return;
    for (int i = 0; i < father.ChildCount(); ++i) {
        Node& child = *father.GetChild(i);
        if (child.ChildCount() > 0) FindAllChild(child, action);
        if (!action(child)) return;
    }
}

void FindAllChild(SceneObject& father, const NodePredicate& action) { FindAllChild(father.GetNode(), action); }

int CloseAllChild(Node& partent, bool destory) {
    for (int i = 0; i < partent.ChildCount(); ++i) {
        SceneObject& child = partent.GetChild(i)->GetSceneObject();
        if (destory)
            Destroy(&child);
        else
            child.SetActive(false);
    }
    return partent.ChildCount();
}

SceneObject* GetRootObjInScene(std::string_view name) {
    for (SceneObject* root : SceneManager::Current().GetRootObjects())
        if (root->Name() == name) return root;
    return nullptr;
}

void GetAllChildInScene(const NodePredicate& call) {
    if (!call) return;
    for (SceneObject* root : SceneManager::Current().GetRootObjects()) {
        bool last = false;
        FindAllChild(*root, [&](Node& node) { return last = call(node); });
        if (!last) return;
    }
}

int ReloadViewListWithOldChild(Node& content, int index, Node& prefab, const NodeAction& dosomething) {
    if (index == 0) CloseAllChild(content, false);
    Node& row = RowAt(content, index, prefab);
    if (dosomething) dosomething(row);
    return index + 1;
}

int ReloadViewListWithOldChild(Node& content, int index, const NodeAction& dosomething) {
    Node* prefab = content.GetChild(0);
    if (prefab == nullptr) throw std::out_of_range("ReloadViewListWithOldChild: the content has no child");
    return ReloadViewListWithOldChild(content, index, *prefab, dosomething);
}

int ReloadViewListWithOldChild(UIRect& content, int index, const NodeAction& dosomething) {
    return ReloadViewListWithOldChild(content.GetNode(), index, dosomething);
}

UIRect* Panelet(const Component& node) { return UIRect::Of(node.GetSceneObject()); }

void OverLayer(Node& node, int order) {
    SceneObject& object = node.GetSceneObject();
    if (object.GetComponent<Canvas>() != nullptr)
        throw std::logic_error("OverLayer: \"" + object.Name() + "\" already has a canvas");
    auto* canvas = object.AddComponent<Canvas>();
    canvas->SetOverrideSorting(true);
    canvas->SetSortingOrder(order);
    object.AddComponent<GraphicRaycaster>();
}

int64_t GetParticleSystemPlayLongMills(Node& transform) {
    int64_t mills = 1000;
    AllChild(transform, [&](Node& child) {
        const auto* system = child.GetSceneObject().GetComponent<ParticleSystem>();
        if (system == nullptr || system->Time() == 0) return true;
        mills = static_cast<int64_t>(system->Time() * 1000);
        return false;
    });
    return mills;
}

// ---- Pointer events ----

void OnEvent(SceneObject& obj, EventTriggerType tp, EventCallback callBack) {
    auto& triggers = obj.GetOrAddComponent<EventTrigger>()->Triggers();
    EventTrigger::Entry entry;
    entry.eventID = tp;
    entry.callback.AddListener(std::move(callBack));
    const auto same = std::find_if(triggers.begin(), triggers.end(), [&](const auto& e) { return e.eventID == tp; });
    if (same != triggers.end())
        *same = std::move(entry);
    else
        triggers.push_back(std::move(entry));
}

void OnEvent(Node& obj, EventTriggerType tp, EventCallback callBack) {
    OnEvent(obj.GetSceneObject(), tp, std::move(callBack));
}

Node& EventCancel(Node& obj, EventTriggerType tp) {
    if (auto* trigger = obj.GetSceneObject().GetComponent<EventTrigger>()) {
        auto& triggers = trigger->Triggers();
        const auto same =
            std::find_if(triggers.begin(), triggers.end(), [&](const auto& e) { return e.eventID == tp; });
        if (same != triggers.end()) triggers.erase(same);
    }
    return obj;
}

Node& EventCancel(Node& obj, bool destroy) {
    if (auto* trigger = obj.GetSceneObject().GetComponent<EventTrigger>()) {
        if (destroy)
            Destroy(trigger);
        else
            trigger->Triggers().clear();
    }
    return obj;
}

// ---- Input, screen and UI geometry ----

SceneObject* GetClickObj() {
    EventSystem* system = EventSystem::Current();
    return system != nullptr ? system->CurrentSelectedGameObject() : nullptr;
}

Vector2 CurClickPosition(Node& parent, bool worldCamera) {
    Vector3 point = PointerScreenPosition();
    if (worldCamera) point = MainCamera().ScreenToWorldPoint(point);
    return Vector2(parent.InverseTransformPoint(point));
}

Vector2 CurClickPosition(UIRect& parent, bool worldCamera) { return CurClickPosition(parent.GetNode(), worldCamera); }

bool IsPointOverUI(Vector3 p) { return IsPointOverUI(Vector2(p)); }

bool IsPointOverUI(Vector2 p) {
    EventSystem* system = EventSystem::Current();
    if (system == nullptr) return false;
    std::vector<RaycastResult> hits = ListPool<RaycastResult>::Get();
    hits = system->RaycastAll(p);
    const bool over = !hits.empty();
    ListPool<RaycastResult>::Release(std::move(hits));
    return over;
}

bool CheckIsInCarmera(const Node& transform) {
    const Vector3 viewport = MainCamera().WorldToViewportPoint(transform.Position());
    return viewport.x > 0 && viewport.x < 1 && viewport.y > 0 && viewport.y < 1;
}

Vector3 ObjPositonToUILocalPosition(const Node& obj, const Node& parentOfChild) {
    return parentOfChild.InverseTransformPoint(MainCamera().WorldToScreenPoint(obj.Position()));
}

Vector3 ObjPositonToUILocalPosition(const Node& obj) {
    const Camera& camera = MainCamera();
    return camera.ScreenToWorldPoint(camera.WorldToScreenPoint(obj.Position()));
}

void ObjCastRayPosition(Node& transform, std::string_view tag) {
    Vector3 point = Input::MousePosition();
    if (platForm != RuntimePlatform::PC) {
        const Vector2 touch = Input::GetTouch(0).position;
        point = {touch.x, touch.y, 0};
    }
    const auto hit = Physics::Raycast(MainCamera().ScreenPointToRay(point));
    if (!hit || !hit->collider->GetSceneObject().CompareTag(tag)) return;
    transform.SetPosition(hit->point + Vector3{0, 0.1F, 0});
}

bool CheckInRange(UIRect& self, UIRect& other) {
    const Camera& camera = MainCamera();
    self.Refresh();  // a parent that changed size moves its children
    other.Refresh();
    const Vector3 a = camera.WorldToScreenPoint(self.GetNode().Position());
    const Vector3 b = camera.WorldToScreenPoint(other.GetNode().Position());
    const float distance = Vector3::Distance(a, b);
    const Vector2 reach = (other.SizeDelta() + self.SizeDelta()) / 2;
    return !(distance > reach.Magnitude());
}

Vector3 GetCellCenterWorld(const TileMap& map, int x, int y, int z) { return map.GetCellCenterWorld({x, y, z}); }

Quaternion AngleByVector(Vector2 startPoint, Vector2 endPoint) {
    const Vector2 d = endPoint - startPoint;
    return Quaternion::Euler(0, 0, std::atan2(d.y, d.x) * 180.0F / std::numbers::pi_v<float>);
}

std::vector<Vector2Int> EightRound(Vector2Int p, int gap) {
    const int x = p.x, y = p.y, g = gap;
    return {{x, y - g},     {x, y + g},     {x + g, y - g}, {x + g, y},
            {x + g, y + g}, {x - g, y + g}, {x - g, y - g}, {x - g, y}};
}

std::vector<Vector2> EightRound(Vector2 p, int gap) {
    const float x = p.x, y = p.y, g = static_cast<float>(gap);
    return {{x, y - g},     {x, y + g},     {x + g, y - g}, {x + g, y},
            {x + g, y + g}, {x - g, y + g}, {x - g, y - g}, {x - g, y}};
}

// ---- Sprites and labels ----

void FillAmount(SpriteRenderer& render, float val) {
    const auto& sprite = render.GetSprite();
    if (!sprite) return;
    if (render.DrawMode() != SpriteDrawMode::Tiled) {
        render.SetDrawMode(SpriteDrawMode::Tiled);
        render.SetTileMode(SpriteTileMode::Continuous);
        render.GetNode().SetLocalScale({1, 1, 1});
    }
    const Vector2 full = sprite->GetRect().size() / 100.0F;
    const float width = val > 1 ? full.x : val <= 0 ? FloatMin : full.x * val;
    render.SetSize({width, full.y});
}

void Alpha(TextLabel& text, float a) {
    Color color = text.GetColor();
    color.a = a;
    text.SetColor(color);
}

std::vector<std::shared_ptr<Sprite>> AllSprite(const SpriteAtlas& atlas, std::string_view name) {
    std::vector<std::shared_ptr<Sprite>> sprites(static_cast<size_t>(atlas.SpriteCount()));
    if (name.empty())
        atlas.GetSprites(sprites);
    else
        atlas.GetSprites(sprites, name);
    return sprites;
}

}  // namespace keel::UtilsExtend
