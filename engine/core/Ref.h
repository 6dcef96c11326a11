#pragma once
// A weak handle to a scene object, component or asset: it does not keep its object alive and reads
// as missing (null) once the object has been destroyed, so it may be kept across frames where a
// raw pointer may not. Two integers (a slot of the object table and its generation): copying is
// free, and resolving checks the generation, so a Ref that outlives its object, or the Player
// that owned it, resolves to null.
// Threads: a Ref may be copied and resolved on any thread; it gives the object or null. Using
// the object is its owner's rule: scene objects and components on the main thread (where they
// are destroyed), an asset while a share of it is held.
// With KEEL_ASSERTS on (Assert.h), -> and * on a Ref that names no live object abort with the
// Ref's type; Get() and the bool test are the way to ask.
#include <cstddef>
#include <type_traits>
#include <typeinfo>

#include "engine/core/Assert.h"
#include "engine/core/Object.h"

namespace keel::engine {

namespace detail {
// Prints "Ref<TYPE> dereferenced while it names no live object" and aborts.
[[noreturn]] void DeadRefDereferenced(const std::type_info& type);
}  // namespace detail

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): null converts like a pointer
    Ref(T* object)          // NOLINT(google-explicit-constructor): a pointer converts to its handle
        : handle_(object != nullptr ? object->Handle() : detail::ObjectHandle{}) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)  // NOLINT(google-explicit-constructor)
        : handle_(other.handle_) {}

    T* Get() const { return static_cast<T*>(detail::ResolveSlot(handle_)); }
    T* operator->() const { return Live(); }
    T& operator*() const { return *Live(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    void Reset() { handle_ = {}; }

private:
    template <class U>
    friend class Ref;

    T* Live() const {
        T* object = Get();
#if KEEL_ASSERTS
        if (object == nullptr) detail::DeadRefDereferenced(typeid(T));
#endif
        return object;
    }

    detail::ObjectHandle handle_;
};

}  // namespace keel::engine
