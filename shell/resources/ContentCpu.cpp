#include "shell/resources/ContentCpu.h"

#include "engine/core/AsciiText.h"

namespace keel {
namespace {

constexpr uint16_t kMachineX86_64 = 62;    // EM_X86_64
constexpr uint16_t kMachineAArch64 = 183;  // EM_AARCH64

}  // namespace

std::string_view RunningCpu() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#else
#error "content is built for x86-64 and AArch64 only"
#endif
}

std::optional<std::string_view> CpuOfElfMachine(uint16_t machine) {
    switch (machine) {
        case kMachineX86_64:
            return "x86_64";
        case kMachineAArch64:
            return "arm64";
        default:
            return std::nullopt;
    }
}

std::optional<uint16_t> ElfMachineOf(std::span<const uint8_t> bytes) {
    // e_ident: magic, class 2 (64-bit), data 1 (little-endian); e_machine at offset 18.
    if (bytes.size() < 64 || bytes[0] != 0x7f || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F' ||
        bytes[4] != 2 || bytes[5] != 1)
        return std::nullopt;
    return static_cast<uint16_t>(bytes[18] | (bytes[19] << 8));
}

std::string CpuVariantName(std::string_view bundle, std::string_view cpu) {
    std::string name(bundle);
    name += '.';
    name += cpu;
    return name;
}

bool IsNameOfRequestedBundle(std::string_view bundleName, std::string_view requestedName) {
    const std::string bundle = engine::AsciiLower(bundleName);
    const std::string requested = engine::AsciiLower(requestedName);
    return bundle == requested || CpuVariantName(bundle, RunningCpu()) == requested;
}

}  // namespace keel
