/*
 * Rates the device by a chain of early returns: vendor, then cores, then memory. The memory sizes
 * are read and logged only when the first two tests have not already settled on Low.
 */
#include "shell/ui/DevicePerformanceUtil.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/scene/DeviceInfo.h"

namespace keel::DevicePerformanceUtil {

using engine::DeviceInfo;
using engine::Log;

DevicePerformanceLevel GetDevicePerformanceLevel() {
    if (DeviceInfo::GraphicsDeviceVendorID() == 0x8086) return DevicePerformanceLevel::Low;
    const int cores = DeviceInfo::ProcessorCount();
    Log::Info("CPU核心数:" + std::to_string(cores));
    if (cores <= 4) return DevicePerformanceLevel::Low;
    const int graphics = DeviceInfo::GraphicsMemorySize();
    const int system = DeviceInfo::SystemMemorySize();
    Log::Info("显存:" + std::to_string(graphics));
    Log::Info("内存:" + std::to_string(system));
    if (graphics >= 6000) {
        // For example, 8192 of graphics memory with 6000 of system memory misses High but reaches
        // Mid.
        if (system >= 8000) return DevicePerformanceLevel::High;
        return system >= 4000 ? DevicePerformanceLevel::Mid : DevicePerformanceLevel::Low;
    }
    if (graphics < 2000) return DevicePerformanceLevel::Low;
    // High is out of reach in this band: 4096 of graphics memory with 16000 of system memory is
    // still Mid.
    return system >= 4000 ? DevicePerformanceLevel::Mid : DevicePerformanceLevel::Low;
}

}  // namespace keel::DevicePerformanceUtil
