/*
 * Answers Java calls from registered C++ handlers: a lookup copies the class's handler set under
 * the lock, and the chosen handler then runs from that copy with the lock released. New wraps what
 * a constructor handler returns in an object that keeps the class name, and Call uses that name to
 * look the class up again. Runnable objects take a shortcut in Call and need no registration.
 */
#include "engine/java/InProcessBridge.h"

#include <utility>

namespace keel::engine {
namespace {

// Call compares against this name before any lookup, so it must be the name Runnable gives its
// objects.
constexpr std::string_view kRunnableClass = "keel.player.NativeRunnable";

class InProcessObject final : public JavaObjectImpl {
public:
    InProcessObject(std::string className, std::any state)
        : className_(std::move(className)), state_(std::move(state)) {}
    std::string ClassName() const override { return className_; }
    std::any& State() { return state_; }

private:
    std::string className_;
    std::any state_;
};

std::string Missing(std::string_view what, std::string_view className, std::string_view member) {
    return "no Java " + std::string(what) + " " + std::string(className) + "." + std::string(member);
}

}  // namespace

void InProcessBridge::Register(std::string className, Class handlers) {
    std::lock_guard lock(mutex_);
    classes_.insert_or_assign(std::move(className), std::move(handlers));
}

// The reference stays valid while a copy of the object lives. Access to the state is not covered
// by the lock.
std::any& InProcessBridge::State(const JavaObject& object) {
    auto* impl = dynamic_cast<InProcessObject*>(object.Impl());
    if (impl == nullptr) throw JavaError("not an object of the in-process Java bridge: " + object.ClassName());
    return impl->State();
}

// Returns a copy, so a handler may register classes or call the bridge again without meeting a
// held mutex, and a Register during a call leaves that call on the old handlers.
InProcessBridge::Class InProcessBridge::Find(std::string_view className) const {
    std::lock_guard lock(mutex_);
    const auto found = classes_.find(className);
    if (found == classes_.end()) throw JavaError("no Java class " + std::string(className));
    return found->second;
}

JavaObject InProcessBridge::New(std::string_view className, std::span<const JavaValue> args) {
    const Class type = Find(className);
    if (!type.constructor) throw JavaError(Missing("constructor", className, "<init>"));
    return JavaObject(std::make_shared<InProcessObject>(std::string(className), type.constructor(args)));
}

JavaValue InProcessBridge::Call(const JavaObject& object, std::string_view method, std::span<const JavaValue> args) {
    if (object.IsNull()) throw JavaError("Java method " + std::string(method) + " called on a null object");
    const std::string className = object.ClassName();
    if (className == kRunnableClass && method == "run") {
        // The cast names the exact type Runnable stored; casting to a reference runs the stored
        // task itself instead of a copy.
        std::any_cast<std::function<void()>&>(State(object))();
        return {};
    }
    const Class type = Find(className);
    const auto found = type.methods.find(method);
    if (found == type.methods.end()) throw JavaError(Missing("method", className, method));
    return found->second(object, args);
}

JavaValue InProcessBridge::CallStatic(std::string_view className, std::string_view method,
                                      std::span<const JavaValue> args) {
    const Class type = Find(className);
    const auto found = type.staticMethods.find(method);
    if (found == type.staticMethods.end()) throw JavaError(Missing("method", className, method));
    return found->second(args);
}

JavaValue InProcessBridge::GetStatic(std::string_view className, std::string_view field) {
    const Class type = Find(className);
    const auto found = type.staticFields.find(field);
    if (found == type.staticFields.end()) throw JavaError(Missing("field", className, field));
    // The handler runs on each read, so a field's value may differ between reads.
    return found->second();
}

void InProcessBridge::RequireClass(std::string_view className) { (void)Find(className); }

JavaObject InProcessBridge::Runnable(std::function<void()> task) {
    return JavaObject(std::make_shared<InProcessObject>(std::string(kRunnableClass), std::any(std::move(task))));
}

}  // namespace keel::engine
