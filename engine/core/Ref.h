#pragma once
// A weak handle to a scene object or component. It reads as missing (null) once the object has
// been destroyed, so it may be kept across frames where a raw pointer may not.
#include <memory>

#include "engine/core/Object.h"

namespace keel::engine {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): null converts like a pointer
    Ref(T* object)          // NOLINT(google-explicit-constructor): a pointer converts to its handle
        : object_(object), life_(object != nullptr ? object->Life() : nullptr) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)  // NOLINT(google-explicit-constructor)
        : Ref(static_cast<T*>(other.Get())) {}

    T* Get() const { return life_ && life_->alive ? object_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    void Reset() { *this = Ref(); }

private:
    T* object_ = nullptr;
    std::shared_ptr<Liveness> life_;
};

}  // namespace keel::engine
