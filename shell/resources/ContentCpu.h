#pragma once
// The CPU content is built for. A bundle that carries native code (the logic module, an image
// the code hot-loading runtime loads) runs on one CPU only; the content build records that CPU in
// the update manifest, and a player takes only what its own CPU can run.
//
// CPU names: "x86_64" and "arm64" (the names of the ELF machines x86-64 and AArch64). A bundle
// built for one CPU of several in one release is stored as "<bundle>.<cpu>" (say
// "scripts_p.arm64") and calls itself "<bundle>": it registers under the name the shell looks it
// up by on every CPU.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace keel {

// The CPU this program runs on.
std::string_view RunningCpu();

// The CPU name of an ELF machine number; none for a machine content is not built for.
std::optional<std::string_view> CpuOfElfMachine(uint16_t machine);

// The ELF machine number of the bytes when they are a 64-bit little-endian ELF image; none for
// any other bytes.
std::optional<uint16_t> ElfMachineOf(std::span<const uint8_t> bytes);

// The file name of bundle's variant for cpu: "scripts_p" and "arm64" give "scripts_p.arm64".
std::string CpuVariantName(std::string_view bundle, std::string_view cpu);

// Whether the bundle requested as requestedName may call itself bundleName: the same name, or
// requestedName being bundleName's variant for the running CPU.
bool IsNameOfRequestedBundle(std::string_view bundleName, std::string_view requestedName);

}  // namespace keel
