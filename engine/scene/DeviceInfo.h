#pragma once
// What the game may ask about the device it runs on. The processor count and the system memory
// come from the host unless a setting overrides them (a front-end posing as a phone, a test);
// the graphics memory and the graphics vendor id are settings a front-end fills in (0 until
// then). Memory sizes are in megabytes (2^20 bytes). Safe from any thread.
#include <optional>

namespace keel::engine {

class DeviceInfo {
public:
    static int ProcessorCount();
    static int SystemMemorySize();
    static int GraphicsMemorySize();
    static int GraphicsDeviceVendorID();

    // nullopt goes back to the host's own value.
    static void SetProcessorCount(std::optional<int> count);
    static void SetSystemMemorySize(std::optional<int> megabytes);
    static void SetGraphicsMemorySize(int megabytes);
    static void SetGraphicsDeviceVendorID(int vendorId);

    // The host's own values, whatever the settings say.
    static int HostProcessorCount();
    static int HostSystemMemorySize();
};

}  // namespace keel::engine
