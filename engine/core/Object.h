#pragma once
// Base of scene objects and components: a liveness record shared with every Ref to the object,
// so a Ref reads as missing once the object has been destroyed.
#include <memory>

namespace keel::engine {

struct Liveness {
    bool alive = true;
};

class Object {
public:
    Object() : life_(std::make_shared<Liveness>()) {}
    virtual ~Object() { life_->alive = false; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::shared_ptr<Liveness>& Life() const { return life_; }
    // True once Destroy has been called; the object goes away at the end of the frame.
    bool IsDestroying() const { return destroying_; }

private:
    friend class World;
    std::shared_ptr<Liveness> life_;
    bool destroying_ = false;
};

}  // namespace keel::engine
