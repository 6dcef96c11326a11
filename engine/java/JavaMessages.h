#pragma once
// Messages from Java to scene objects: Java (any thread) posts (object name, method name,
// argument); in the next frame, on the main thread, the first active scene object with that name
// gets the call on each of its components that is a JavaMessageTarget. A message for a missing
// object, or one that no component takes, is logged as a warning and dropped.
//
// Post is lock-free and safe from any thread. The delivery runs as a routine of the running
// Player, started by Pump() — whoever expects answers from Java calls it from the main thread
// (AndroidDelegate does in Init); messages posted before it starts wait for it.
#include <string>
#include <string_view>

namespace keel::engine {

// A component that answers messages from Java by method name.
class JavaMessageTarget {
public:
    virtual ~JavaMessageTarget() = default;
    // Returns false when the method is not one of this component's.
    virtual bool OnJavaMessage(std::string_view method, const std::string& argument) = 0;
};

struct JavaMessage {
    std::string objectName;
    std::string method;
    std::string argument;
};

class JavaMessages {
public:
    static void Post(JavaMessage message);
    // Makes sure the running Player delivers messages from its next frame on. Main thread only;
    // does nothing when no Player runs.
    static void Pump();
    // Delivers every message posted so far, now. Main thread only.
    static void DeliverPending();
};

}  // namespace keel::engine
