#pragma once
// The Java bridge without a JVM: each Java class is a set of C++ handlers registered by class
// name — a constructor, instance and static methods, static fields. Objects it makes carry their
// class name and whatever state the constructor gave them (std::any). A class, method or field
// that is not registered fails like a missing one in Java (JavaError). Runnables run their task
// when their "run" method is called. Thread-safe; handlers run on the calling thread, outside
// the bridge's lock.
#include <any>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "engine/java/JavaBridge.h"

namespace keel::engine {

class InProcessBridge final : public JavaBridge {
public:
    using Args = std::span<const JavaValue>;
    using Constructor = std::function<std::any(Args)>;
    using Method = std::function<JavaValue(const JavaObject& self, Args)>;
    using StaticMethod = std::function<JavaValue(Args)>;
    using StaticField = std::function<JavaValue()>;

    struct Class {
        Constructor constructor;  // none: the class cannot be constructed
        std::map<std::string, Method, std::less<>> methods;
        std::map<std::string, StaticMethod, std::less<>> staticMethods;
        std::map<std::string, StaticField, std::less<>> staticFields;
    };

    // Adds or replaces a class.
    void Register(std::string className, Class handlers);

    // The state the object's constructor returned; throws JavaError when object is not one of
    // this bridge's objects.
    static std::any& State(const JavaObject& object);

    JavaObject New(std::string_view className, std::span<const JavaValue> args) override;
    JavaValue Call(const JavaObject& object, std::string_view method, std::span<const JavaValue> args) override;
    JavaValue CallStatic(std::string_view className, std::string_view method, std::span<const JavaValue> args) override;
    JavaValue GetStatic(std::string_view className, std::string_view field) override;
    void RequireClass(std::string_view className) override;
    JavaObject Runnable(std::function<void()> task) override;

private:
    Class Find(std::string_view className) const;

    mutable std::mutex mutex_;
    std::map<std::string, Class, std::less<>> classes_;
};

}  // namespace keel::engine
