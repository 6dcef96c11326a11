#pragma once
// Rates the device from its graphics vendor, processor count and memory sizes (DeviceInfo).
#include <cstdint>

namespace keel {

enum class DevicePerformanceLevel : int32_t { Low = 0, Mid = 1, High = 2 };

namespace DevicePerformanceUtil {

// An integrated graphics vendor (0x8086) or 4 cores or fewer: Low. Otherwise by graphics memory:
// at least 6000 MB gives High with 8000 MB of system memory, Mid with 4000, else Low; below 2000
// MB Low; in between Mid with 4000 MB of system memory, else Low. Logs the counts it reads.
DevicePerformanceLevel GetDevicePerformanceLevel();

}  // namespace DevicePerformanceUtil

}  // namespace keel
