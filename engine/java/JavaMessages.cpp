/*
 * Links posting threads to the main thread through one atomic list head: Post pushes nodes onto
 * it, and DeliverPending detaches the whole list and hands each message to the scene. A routine
 * started by Pump calls DeliverPending after each frame wait, and a weak pointer to a flag held in
 * that routine's frame tells Pump whether the routine still exists.
 */
#include "engine/java/JavaMessages.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Routine.h"
#include "engine/core/SceneObject.h"

namespace keel::engine {
namespace {

// A multi-producer stack that the single consumer takes whole, then reverses into posting order.
struct Posted {
    JavaMessage message;
    Posted* next = nullptr;
};

std::atomic<Posted*> posted{nullptr};

std::vector<JavaMessage> TakeAll() {
    std::unique_ptr<Posted> reversed;
    // The exchange detaches the list in one step, and its acquire pairs with the release in Post,
    // so the messages are fully visible here. With A, B, C posted, the stack reads C, B, A and the
    // loop turns it into A, B, C.
    for (Posted* node = posted.exchange(nullptr, std::memory_order_acquire); node != nullptr;) {
        Posted* next = node->next;
        node->next = reversed.release();
        reversed.reset(node);
        node = next;
    }
    std::vector<JavaMessage> messages;
    while (reversed) {
        messages.push_back(std::move(reversed->message));
        // The successor is detached before reset deletes the current node.
        reversed.reset(std::exchange(reversed->next, nullptr));
    }
    return messages;
}

// An inactive object ends the search of its whole subtree; otherwise a parent is tested before its
// children.
SceneObject* FindActive(SceneObject& object, std::string_view name) {
    if (!object.ActiveInHierarchy()) return nullptr;
    if (object.Name() == name) return &object;
    for (const Node* child : object.GetNode().Children())
        if (SceneObject* found = FindActive(child->GetSceneObject(), name)) return found;
    return nullptr;
}

SceneObject* FindActive(std::string_view name) {
    World* world = World::CurrentOrNull();
    if (world == nullptr) return nullptr;
    for (SceneObject* root : world->RootObjects(true))
        if (SceneObject* found = FindActive(*root, name)) return found;
    return nullptr;
}

void Deliver(const JavaMessage& message) {
    SceneObject* object = FindActive(message.objectName);
    if (object == nullptr) {
        Log::Warning("Java message " + message.method + " for a missing scene object '" + message.objectName + "'");
        return;
    }
    bool taken = false;
    // Components may be added by a handler: iterate over a copy of the list's targets.
    std::vector<JavaMessageTarget*> targets;
    for (const auto& component : object->Components())
        if (auto* target = dynamic_cast<JavaMessageTarget*>(component.get()); target != nullptr && component->Enabled())
            targets.push_back(target);
    // The call stands left of the || so that later targets still get the message after one has
    // taken it.
    for (JavaMessageTarget* target : targets) taken = target->OnJavaMessage(message.method, message.argument) || taken;
    if (!taken) Log::Warning("Java message " + message.method + " has no receiver on '" + message.objectName + "'");
}

// The routine's frame holds alive, so the pump sees it gone with its Player.
Routine DeliverEveryFrame(std::shared_ptr<bool> alive) {
    (void)alive;
    for (;;) {
        co_await NextFrame{};
        JavaMessages::DeliverPending();
    }
}

std::weak_ptr<bool> pumping;

}  // namespace

void JavaMessages::Post(JavaMessage message) {
    auto node = std::make_unique<Posted>(Posted{std::move(message), nullptr});
    node->next = posted.load(std::memory_order_relaxed);
    // A failed exchange writes the current head into node->next, so the retry already links to the
    // newest node.
    while (
        !posted.compare_exchange_weak(node->next, node.get(), std::memory_order_release, std::memory_order_relaxed)) {
    }
    (void)node.release();  // the stack owns it until TakeAll
}

void JavaMessages::Pump() {
    if (Player::CurrentOrNull() == nullptr || !pumping.expired()) return;
    auto alive = std::make_shared<bool>(true);
    // Set before alive moves into the routine. Once that routine's frame is destroyed, the pointer
    // expires and a later Pump can start another.
    pumping = alive;
    (void)Routines::Start(DeliverEveryFrame(std::move(alive)));
}

void JavaMessages::DeliverPending() {
    // The batch is taken before the loop, so messages posted by handlers wait for the next call.
    for (const JavaMessage& message : TakeAll()) Deliver(message);
}

}  // namespace keel::engine
