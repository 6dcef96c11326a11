#pragma once
// Base of scene objects, components and assets: each holds a slot in the process's object table
// from construction on, so a Ref made at any time (even in a constructor) names it, and reads as
// missing once the object has been destroyed. The slot costs no heap block of its own.
#include "engine/core/detail/ObjectSlots.h"

namespace keel::engine {

class Object {
public:
    Object() : handle_(detail::AcquireSlot(this)) {}
    virtual ~Object() { detail::ReleaseSlot(handle_); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The handle Refs hold; it stops resolving once the object's life has ended.
    detail::ObjectHandle Handle() const { return handle_; }
    // False once the object has been destroyed (or, for an asset, marked destroyed).
    bool IsAlive() const { return detail::ResolveSlot(handle_) == this; }
    // True once Destroy has been called; the object goes away at the end of the frame.
    bool IsDestroying() const { return destroying_; }

protected:
    // Ends the object's life while its memory stays: every Ref to it reads as missing from now on.
    void EndLife() { detail::ReleaseSlot(handle_); }

private:
    friend class World;
    detail::ObjectHandle handle_;
    bool destroying_ = false;
};

}  // namespace keel::engine
