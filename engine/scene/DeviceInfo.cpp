/*
 * Answers device queries from process-wide settings, falling back to the host for processor count
 * and system memory. The setters write one shared set of atomics and the getters read it, each
 * value on its own. Host values are queried again on every call and are not stored.
 */
#include "engine/scene/DeviceInfo.h"

#include <unistd.h>

#include <atomic>
#include <thread>

namespace keel::engine {
namespace {

// Marks a setting as absent, so an override of -1 also selects the host's value.
constexpr int kUnset = -1;

struct Settings {
    std::atomic<int> processorCount{kUnset};
    std::atomic<int> systemMemory{kUnset};
    std::atomic<int> graphicsMemory{0};
    std::atomic<int> vendorId{0};
};

Settings& Current() {
    static Settings settings;
    return settings;
}

int OrHost(const std::atomic<int>& setting, int (*host)()) {
    // Loaded once, so the value tested is the value returned even if another thread changes the
    // setting meanwhile. Relaxed order is enough because no other data depends on it.
    const int value = setting.load(std::memory_order_relaxed);
    return value == kUnset ? host() : value;
}

}  // namespace

int DeviceInfo::HostProcessorCount() {
    const unsigned count = std::thread::hardware_concurrency();
    // The standard library returns 0 when it cannot tell; callers get at least 1.
    return count == 0 ? 1 : static_cast<int>(count);
}

int DeviceInfo::HostSystemMemorySize() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which becomes 0 megabytes here.
    if (pages <= 0 || pageSize <= 0) return 0;
    // Widened before multiplying so a 32-bit long cannot overflow: 2097152 pages of 4096 bytes
    // give 8192.
    return static_cast<int>(static_cast<long long>(pages) * pageSize / (1024LL * 1024LL));
}

int DeviceInfo::ProcessorCount() { return OrHost(Current().processorCount, &HostProcessorCount); }
int DeviceInfo::SystemMemorySize() { return OrHost(Current().systemMemory, &HostSystemMemorySize); }
int DeviceInfo::GraphicsMemorySize() { return Current().graphicsMemory.load(std::memory_order_relaxed); }
int DeviceInfo::GraphicsDeviceVendorID() { return Current().vendorId.load(std::memory_order_relaxed); }

void DeviceInfo::SetProcessorCount(std::optional<int> count) {
    Current().processorCount.store(count.value_or(kUnset), std::memory_order_relaxed);
}
void DeviceInfo::SetSystemMemorySize(std::optional<int> megabytes) {
    Current().systemMemory.store(megabytes.value_or(kUnset), std::memory_order_relaxed);
}
void DeviceInfo::SetGraphicsMemorySize(int megabytes) {
    Current().graphicsMemory.store(megabytes, std::memory_order_relaxed);
}
void DeviceInfo::SetGraphicsDeviceVendorID(int vendorId) {
    Current().vendorId.store(vendorId, std::memory_order_relaxed);
}

}  // namespace keel::engine
