#include "shell/startup/ManifestCpu.h"

#include <map>
#include <set>

namespace keel {
namespace {

// The name a per-CPU entry registers under: "scripts_p.arm64" for arm64 is "scripts_p"; an entry
// of one CPU in a release of one CPU keeps its plain name.
std::string BundleOf(const std::string& name, const std::string& cpu) {
    const std::string suffix = "." + cpu;
    return name.ends_with(suffix) ? name.substr(0, name.size() - suffix.size()) : name;
}

std::string Joined(const std::set<std::string>& cpus) {
    std::string text;
    for (const std::string& cpu : cpus) text += (text.empty() ? "" : ", ") + cpu;
    return text;
}

}  // namespace

std::optional<std::string> KeepEntriesForCpu(UpdateManifest& manifest, std::string_view cpu) {
    if (!manifest.Items) return std::nullopt;
    std::map<std::string, std::set<std::string>> cpusOf;  // bundle -> the CPUs it is built for
    for (const auto& [name, item] : *manifest.Items)
        if (item.Cpu) cpusOf[BundleOf(name, *item.Cpu)].insert(*item.Cpu);
    if (cpusOf.empty()) return std::nullopt;
    for (const auto& [bundle, cpus] : cpusOf)
        if (!cpus.contains(std::string(cpu)))
            return "the content release has no " + bundle + " for this CPU (" + std::string(cpu) + "): it carries " +
                   bundle + " for " + Joined(cpus) + " only";
    UpdateItemMap kept;
    kept.reserve(manifest.Items->size());
    for (const auto& [name, item] : *manifest.Items)
        if (!item.Cpu || *item.Cpu == cpu) kept.insert_or_assign(name, item);
    manifest.Items = std::move(kept);
    std::erase_if(manifest.Abi, [&manifest](const auto& entry) { return !manifest.Items->contains(entry.first); });
    return std::nullopt;
}

}  // namespace keel
