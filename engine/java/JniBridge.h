#pragma once
// The Java bridge over JNI, to a real JVM. On a device it wraps the VM the process already runs
// (JniBridge(vm)); on the desktop Embedded() starts the process's JVM from libjvm.so, with the
// engine's Java classes (keel-player.jar) on its class path. A process has at most one JVM, and
// a JVM cannot be started again once it has gone, so Embedded() starts it once and hands every
// later caller the same bridge (later options are ignored).
//
// The player's native methods are registered at start: KeelPlayer.sendMessage posts to
// JavaMessages, NativeRunnable.run calls the task of Runnable(). Any thread may call the bridge;
// threads that are not Java threads are attached to the JVM on first use and detached when they
// end. Java objects are held by global references, released when the last JavaObject copy goes.
#include <memory>
#include <string>
#include <vector>

#include "engine/java/JavaBridge.h"

struct JavaVM_;

namespace keel::engine {

struct JvmOptions {
    // Class path entries beside the engine's own jar, joined with ":".
    std::string classPath;
    // Further JVM options ("-Xmx64m"). -Xrs is always given: the host program keeps its signals.
    std::vector<std::string> options;
    // libjvm.so to load; empty: KEEL_LIBJVM from the environment, else the build's JDK.
    std::string libjvm;
    // The engine's jar; empty: KEEL_PLAYER_JAR from the environment, else the build tree's jar.
    std::string playerJar;
};

class JniBridge final : public JavaBridge {
public:
    static std::shared_ptr<JniBridge> Embedded(const JvmOptions& options = {});
    explicit JniBridge(JavaVM_* vm);
    ~JniBridge() override;
    JniBridge(const JniBridge&) = delete;
    JniBridge& operator=(const JniBridge&) = delete;

    JavaObject New(std::string_view className, std::span<const JavaValue> args) override;
    JavaValue Call(const JavaObject& object, std::string_view method, std::span<const JavaValue> args) override;
    JavaValue CallStatic(std::string_view className, std::string_view method, std::span<const JavaValue> args) override;
    JavaValue GetStatic(std::string_view className, std::string_view field) override;
    void RequireClass(std::string_view className) override;
    JavaObject Runnable(std::function<void()> task) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace keel::engine
