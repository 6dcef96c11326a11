#pragma once
// The test process's JVM with the engine's jar and the device stand-ins on its class path
// (keel.standins.Device, android.app.Activity, android.widget.Toast,
// com.game.tallowfen.LibMain). Started on first use, once per process.
#include <memory>

#include "engine/java/JniBridge.h"

namespace keel::test {

inline std::shared_ptr<engine::JniBridge> StandinJvm() {
    engine::JvmOptions options;
    options.classPath = KEEL_JAVA_CLASS_PATH;
    return engine::JniBridge::Embedded(options);
}

}  // namespace keel::test
