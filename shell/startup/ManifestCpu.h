#pragma once
// The entries of an update manifest that one CPU can use (the "Cpu" member of UpdateItem).
#include <optional>
#include <string>
#include <string_view>

#include "shell/startup/UpdateManifest.h"

namespace keel {

// Keeps every entry without a CPU and, of each bundle built for given CPUs, the entry for cpu;
// drops the entries for other CPUs. When a bundle is built for other CPUs only, nothing is kept
// or changed and the text of the refusal is returned, naming the bundle and both CPUs: the
// release cannot run here, and nothing of it is worth fetching.
std::optional<std::string> KeepEntriesForCpu(UpdateManifest& manifest, std::string_view cpu);

}  // namespace keel
