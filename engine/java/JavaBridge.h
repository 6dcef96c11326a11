#pragma once
// The Java bridge: construct Java objects by class name, call instance and static methods, read
// static fields, and wrap a C++ task as a java.lang.Runnable (to run on the activity's UI
// thread). Class names are written with dots ("com.game.tallowfen.LibMain"). A method or
// constructor is chosen by name and by its arguments: a string argument fits a parameter that a
// java.lang.String may be passed to, an int fits int, a bool fits boolean, an object fits a
// parameter of its class or a superclass, null fits any reference parameter. Results: void and
// null as null, boolean, int, java.lang.String as a string, any other object as an object.
// Every failure is a JavaError naming what is missing (or the Java exception's text).
//
// Two backends implement it: JniBridge (a real JVM) and InProcessBridge (C++ handlers registered
// by class name, for builds without a JVM). Messages from Java to scene objects travel through
// JavaMessages. Calls may come from any thread that the backend allows (the JNI backend: any).
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "engine/java/JavaValue.h"

namespace keel::engine {

// The Java class the engine's player is seen as, with its static field "currentActivity".
inline constexpr std::string_view kJavaPlayerClass = "keel.player.KeelPlayer";

class JavaBridge {
public:
    virtual ~JavaBridge() = default;

    virtual JavaObject New(std::string_view className, std::span<const JavaValue> args) = 0;
    virtual JavaValue Call(const JavaObject& object, std::string_view method, std::span<const JavaValue> args) = 0;
    virtual JavaValue CallStatic(std::string_view className, std::string_view method,
                                 std::span<const JavaValue> args) = 0;
    virtual JavaValue GetStatic(std::string_view className, std::string_view field) = 0;
    // Throws JavaError when there is no such class.
    virtual void RequireClass(std::string_view className) = 0;
    // A java.lang.Runnable whose run() calls task, on whichever thread Java runs it.
    virtual JavaObject Runnable(std::function<void()> task) = 0;

    // Argument lists written in place: bridge.Call(object, "Init", activity, "AndroidDelegate").
    template <class... Args>
    JavaObject NewObject(std::string_view className, Args&&... args) {
        const std::array<JavaValue, sizeof...(Args)> list{JavaValue(std::forward<Args>(args))...};
        return New(className, list);
    }
    template <class... Args>
    JavaValue Invoke(const JavaObject& object, std::string_view method, Args&&... args) {
        const std::array<JavaValue, sizeof...(Args)> list{JavaValue(std::forward<Args>(args))...};
        return Call(object, method, list);
    }
    template <class... Args>
    JavaValue InvokeStatic(std::string_view className, std::string_view method, Args&&... args) {
        const std::array<JavaValue, sizeof...(Args)> list{JavaValue(std::forward<Args>(args))...};
        return CallStatic(className, method, list);
    }

    // The process's bridge: the one installed last, else an empty in-process bridge (every call
    // fails with "no Java class …").
    static JavaBridge& Current();
    // The current bridge, kept alive for work that may outlive a later Install (a UI-thread task).
    static std::shared_ptr<JavaBridge> CurrentShared();
    static void Install(std::shared_ptr<JavaBridge> bridge);
};

}  // namespace keel::engine
