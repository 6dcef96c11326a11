#include "engine/core/Component.h"

#include <memory_resource>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace keel::engine {

// Sanitizer builds keep the global heap, whose checks (and quarantine of freed blocks) catch a
// component used after it was freed; a pool would hand the block out again unseen. GCC names the
// sanitizers with macros, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KEEL_COMPONENTS_ON_GLOBAL_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KEEL_COMPONENTS_ON_GLOBAL_HEAP 1
#endif
#endif

#if defined(KEEL_COMPONENTS_ON_GLOBAL_HEAP)
void* Component::operator new(std::size_t size) { return ::operator new(size); }
// Unsized: clang enables sized deallocation only with -fsized-deallocation.
void Component::operator delete(void* pointer, std::size_t) noexcept { ::operator delete(pointer); }
#else
namespace {

// Lives for the whole process (never destroyed), so components freed during static destruction
// still have their pool.
std::pmr::memory_resource& ComponentPool() {
    static auto* pool = new std::pmr::synchronized_pool_resource();  // NOLINT(cppcoreguidelines-owning-memory)
    return *pool;
}

}  // namespace

void* Component::operator new(std::size_t size) { return ComponentPool().allocate(size, alignof(std::max_align_t)); }
void Component::operator delete(void* pointer, std::size_t size) noexcept {
    ComponentPool().deallocate(pointer, size, alignof(std::max_align_t));
}
#endif

Node& Component::GetNode() const { return owner_->GetNode(); }

bool Component::IsActiveAndEnabled() const { return enabled_ && owner_ != nullptr && owner_->ActiveInHierarchy(); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (owner_ == nullptr || !owner_->ActiveInHierarchy()) return;
    if (enabled)
        World::Activate(*this);
    else
        World::Deactivate(*this);
}

RoutineId Component::StartRoutine(Routine routine) {
    return World::Current().Routines().Start(std::move(routine), this);
}

void Component::StopRoutine(RoutineId id) { World::Current().Routines().Stop(id); }

void Component::StopAllRoutines() { World::Current().Routines().StopOwnedBy(this); }

}  // namespace keel::engine
