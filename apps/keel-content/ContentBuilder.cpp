/*
 * Turns a folder of bundle folders into packed bundles, patches and an update manifest.
 * BuildContent finds the folders and their dependencies, then runs one BundleBuilder per folder,
 * which reads each file, checks it by kind and packs it in memory. The results are kept in vectors
 * that share the folders' index, so the CPU check, patching, writing and manifest entries line up.
 * Once the bundles are written, the collected templates are checked against the names gathered
 * from the whole build, leftovers are deleted, and the manifest text is completed, signed if there
 * is a key, and written last.
 */
#include "ContentBuilder.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "AudioCheck.h"
#include "ContentFiles.h"
#include "ContentKeys.h"
#include "TemplateChecker.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/BundleCache.h"
#include "engine/assets/BundleManifest.h"
#include "engine/assets/ContentSignature.h"
#include "engine/assets/SpriteSheet.h"
#include "engine/assets/Template.h"
#include "engine/assets/Texture.h"
#include "engine/core/AsciiText.h"
#include "engine/hotload/MetadataImage.h"
#include "shell/resources/ContentCpu.h"
#include "shell/startup/AOTDefine.h"
#include "shell/startup/ManifestAbi.h"
#include "shell/startup/ManifestExpiry.h"
#include "shell/startup/UpdateManifest.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace keel::content {
namespace {

// These are compared with lower-cased paths, so they must be lower case themselves; "Icon.PNG" is
// still found as a PNG.
constexpr std::string_view kTemplateSuffix = ".template.json";
constexpr std::string_view kSpriteSuffix = ".sprite.json";
constexpr std::string_view kPngSuffix = ".png";

// The text must end with the suffix, which callers test first: a shorter text would wrap the
// unsigned subtraction. Only the length is used, so a path in its original case can be cut too
// ("Icon.PNG" gives "Icon").
std::string Strip(const std::string& text, std::string_view suffix) {
    return text.substr(0, text.size() - suffix.size());
}

// Files below a folder, by their relative path with "/" separators, sorted as asset names sort
// (lower case), so the order does not depend on how a file system orders or cases names; hidden
// files and folders (".git", ".DS_Store") are left out.
std::vector<std::string> ListFiles(const fs::path& folder) {
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename().string().starts_with(".")) {
            // Skipping the entry alone would still walk into a hidden folder, so its recursion is
            // switched off as well.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), folder).generic_string());
    }
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        // Names that differ only in case compare equal once lowered, so the original spelling
        // decides between them and the order stays fixed.
        const std::string la = keel::engine::AsciiLower(a), lb = keel::engine::AsciiLower(b);
        return la != lb ? la < lb : a < b;
    });
    return files;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

json ParseJsonFile(const fs::path& path) {
    auto value = json::parse(ReadFileText(path), nullptr, false);
    if (value.is_discarded()) throw ContentError(path.string() + " is not valid JSON");
    return value;
}

// The sprite descriptors of a texture, checked against it.
json SpriteDescriptors(const fs::path& spriteFile, const std::string& imageName,
                       const std::shared_ptr<engine::Texture>& texture) {
    try {
        if (!fs::exists(spriteFile)) return engine::SpriteSheetDescriptors(nullptr, imageName);
        const json sheet = ParseJsonFile(spriteFile);
        json descriptors = engine::SpriteSheetDescriptors(&sheet, imageName);
        // The cut sprites are not kept; cutting them here makes a descriptor that does not fit the
        // image fail the build with the sprite file's name.
        engine::CutSprites(texture, descriptors);
        return descriptors;
    } catch (const engine::AssetError& e) {
        throw ContentError(spriteFile.string() + ": " + e.what());
    }
}

// Packs one bundle folder. Build must run first, and once: it fills the sets, the CPU, the
// metadata images and the templates that the accessors return. What a caller wants to keep must be
// copied or moved out before the builder goes, as BuildContent does for each folder.
class BundleBuilder {
public:
    BundleBuilder(std::string name, fs::path folder)
        : name_(std::move(name)), folder_(std::move(folder)), writer_(name_) {}

    std::vector<uint8_t> Build() {
        const auto files = ListFiles(folder_);
        std::set<std::string> present;
        for (const auto& f : files) present.insert(keel::engine::AsciiLower(f));
        for (const std::string& rel : files) {
            const std::string lower = keel::engine::AsciiLower(rel);
            if (lower.ends_with(kSpriteSuffix)) {
                // "ui/icon.sprite.json" needs "ui/icon.png" in the set; both sides are lower case.
                // The whole listing is collected beforehand, so it does not matter which of the
                // two files is met first.
                if (!present.contains(Strip(lower, kSpriteSuffix) + std::string(kPngSuffix)))
                    throw ContentError((folder_ / rel).string() + " describes sprites of a missing PNG");
                continue;  // read with its PNG
            }
            if (lower.ends_with(kTemplateSuffix)) {
                AddTemplate(rel, lower);
            } else if (lower.ends_with(kPngSuffix)) {
                AddTexture(rel, lower);
            } else if (const std::string clip = AudioClipName(lower); !clip.empty()) {
                Add(name_ + "/" + clip, engine::AssetType::AudioClip, rel, ReadCheckedAudio(folder_ / rel));
            } else {
                // Any other file is packed as it is and keeps its extension in the asset name
                // ("data/list.txt" in ui_p becomes "ui_p/data/list.txt"). Both Note calls need the
                // bytes, so they come before the move.
                auto bytes = ReadFileBytes(folder_ / rel);
                NoteNativeCode(rel, bytes);
                NoteMetadataImage(rel, lower, bytes);
                Add(name_ + "/" + lower, engine::AssetType::TextAsset, rel, std::move(bytes));
            }
        }
        return writer_.Write();
    }
    size_t Assets() const { return names_.size(); }
    // The CPU of the native code (ELF images) among the bundle's files; none when it has none.
    const std::optional<std::string>& Cpu() const { return cpu_; }
    // What the bundle's logic module was built against, from its metadata images (ManifestAbi.h);
    // none without native code or without images.
    UpdateAbiRecord Abi() const {
        // An empty record makes BuildContent leave the bundle out of manifest.Abi.
        if (!cpu_ || images_.empty()) return {};
        auto record = AbiRecordOf(images_);
        if (!record.conflict.empty()) throw ContentError(folder_.string() + ": " + record.conflict);
        return std::move(record.abi);
    }
    // The first file of native code, for messages.
    const std::string& NativeFile() const { return nativeFile_; }
    // Every asset name, and "<texture>/<sprite>" for every sprite.
    const std::set<std::string>& Referable() const { return referable_; }
    // The templates read, to be checked once every asset of the build is known.
    std::vector<std::pair<fs::path, json>>& Templates() { return templates_; }

private:
    // A bundle's native code runs on one CPU: every ELF image in it must be for the same one.
    void NoteNativeCode(const std::string& rel, const std::vector<uint8_t>& bytes) {
        const auto machine = ElfMachineOf(bytes);
        if (!machine) return;
        const auto cpu = CpuOfElfMachine(*machine);
        if (!cpu)
            throw ContentError((folder_ / rel).string() +
                               " is native code for a CPU content is not built for (ELF machine " +
                               std::to_string(*machine) + ")");
        if (!cpu_) {
            cpu_ = std::string(*cpu);
            nativeFile_ = (folder_ / rel).string();
        } else if (*cpu_ != *cpu) {
            throw ContentError((folder_ / rel).string() + " is native code for " + std::string(*cpu) + ", but " +
                               nativeFile_ + " is for " + *cpu_ + ": a bundle carries native code for one CPU");
        }
    }

    // A metadata image beside the module (by its name, at the top of the bundle) must be one: the
    // player would refuse the module for it, and the manifest's ABI record is made of them.
    void NoteMetadataImage(const std::string& rel, const std::string& lower, const std::vector<uint8_t>& bytes) {
        const auto& names = AOTDefine::AOTMetaAssemblyNames();
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& n) { return engine::AsciiLower(n) == lower; }))
            return;
        auto parsed = engine::ParseMetadataImage(bytes);
        if (!parsed.image) throw ContentError((folder_ / rel).string() + " is not a metadata image: " + parsed.detail);
        images_.emplace_back(rel, std::move(*parsed.image));
    }

    void Add(std::string asset, engine::AssetType type, const std::string& rel, std::vector<uint8_t> bytes,
             json subAssets = nullptr) {
        // Extensions are dropped from templates, PNGs and audio, so "icon.png" and "icon.ogg" in
        // one folder both ask for the same name; the second one fails here.
        if (!names_.insert(asset).second)
            throw ContentError((folder_ / rel).string() + " gives the asset name " + asset + " a second time");
        referable_.insert(asset);
        // Sprites become "<asset>/<sprite>" so that templates can name them; they stay out of
        // names_, which keeps Assets a count of packed files.
        if (subAssets.is_array())
            for (const json& sub : subAssets) referable_.insert(asset + "/" + sub.value("name", std::string()));
        writer_.Add(std::move(asset), type, name_ + "/" + rel, std::move(bytes), std::move(subAssets));
    }

    void AddTemplate(const std::string& rel, const std::string& lower) {
        const std::string asset = name_ + "/" + Strip(lower, kTemplateSuffix);
        auto bytes = ReadFileBytes(folder_ / rel);
        try {
            // Parsing serves two ends: a malformed template fails with its file's name, and the
            // parsed root is kept for the reference check. What is packed is the file's own bytes,
            // not the parsed form.
            const auto parsed = engine::Template::FromJsonText(asset, std::string(bytes.begin(), bytes.end()));
            templates_.emplace_back(folder_ / rel, parsed->Root());
        } catch (const engine::AssetError& e) {
            throw ContentError((folder_ / rel).string() + ": " + e.what());
        }
        Add(asset, engine::AssetType::Template, rel, std::move(bytes));
    }

    void AddTexture(const std::string& rel, const std::string& lower) {
        const std::string asset = name_ + "/" + Strip(lower, kPngSuffix);
        auto bytes = ReadFileBytes(folder_ / rel);
        std::shared_ptr<engine::Texture> texture;
        try {
            texture = engine::Texture::FromPng(asset, bytes);
        } catch (const engine::AssetError& e) {
            throw ContentError((folder_ / rel).string() + ": " + e.what());
        }
        const std::string stem = fs::path(Strip(lower, kPngSuffix)).filename().string();
        const fs::path spriteFile = folder_ / (Strip(rel, kPngSuffix) + std::string(kSpriteSuffix));
        Add(asset, engine::AssetType::Texture, rel, std::move(bytes), SpriteDescriptors(spriteFile, stem, texture));
    }

    // name_ must stay declared before writer_: members are initialised in declaration order, and
    // the writer is built from name_.
    std::string name_;
    fs::path folder_;
    engine::AssetBundleWriter writer_;
    std::set<std::string> referable_;
    std::vector<std::pair<fs::path, json>> templates_;
    std::set<std::string> names_;
    std::optional<std::string> cpu_;
    std::string nativeFile_;
    std::vector<std::pair<std::string, engine::MetadataImage>> images_;
};

// A bundle folder: "<name>_p" gives the bundle "<name>_p"; "<name>_p.<cpu>" ("scripts_p.arm64")
// gives that bundle's variant for one CPU, stored under the folder's name and calling itself
// "<name>_p" (ContentCpu.h).
struct BundleFolder {
    std::string file;    // the bundle's file and manifest entry
    std::string bundle;  // the name it registers under
    fs::path folder;
    std::optional<std::string> cpu;  // the CPU the folder's name gives
    bool operator<(const BundleFolder& o) const { return file < o.file; }
};

// The CPU a folder name ends with (".arm64"), and the name before it.
std::optional<std::pair<std::string, std::string>> CpuSuffixOf(const std::string& name) {
    for (const std::string_view cpu : {"x86_64", "arm64"}) {
        const std::string suffix = "." + std::string(cpu);
        // The strict comparison refuses a folder called just ".arm64", which would leave an empty
        // bundle name.
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return std::pair(name.substr(0, name.size() - suffix.size()), std::string(cpu));
    }
    return std::nullopt;
}

std::vector<BundleFolder> FindBundleFolders(const fs::path& assets) {
    if (!fs::is_directory(assets)) throw ContentError(assets.string() + " is not a folder");
    std::vector<BundleFolder> folders;
    std::set<std::string> seen;
    for (const auto& entry : fs::directory_iterator(assets)) {
        const std::string folder = entry.path().filename().string();
        if (!entry.is_directory()) continue;
        const std::string name = keel::engine::AsciiLower(folder);
        BundleFolder found{name, name, entry.path(), std::nullopt};
        // Only bundle and cpu are replaced; file keeps the full name, so variants of one bundle
        // get separate files and manifest entries.
        if (const auto variant = CpuSuffixOf(name)) std::tie(found.bundle, found.cpu) = *variant;
        // Tested on the name without its CPU, so "scripts_p.arm64" passes; folders without the
        // ending are skipped silently, and their names are not validated.
        if (!found.bundle.ends_with("_p")) continue;
        if (!engine::BundleCache::IsValidBundleName(name))
            throw ContentError("folder " + folder + " does not give a bundle name of [a-z0-9_.-]");
        // "UI_p" and "ui_p" can sit side by side on a case-sensitive file system but would write
        // the same bundle file.
        if (!seen.insert(name).second) throw ContentError("two folders give the bundle name " + name);
        folders.push_back(std::move(found));
    }
    // A directory is listed in no particular order; sorting makes the build order the same from
    // run to run.
    std::sort(folders.begin(), folders.end());
    return folders;
}

// The CPUs of a bundle built per CPU: every one of its folders carries native code, each for
// another CPU (the player takes one of them and registers it under the bundle's name).
void CheckCpuVariants(const std::vector<BundleFolder>& folders, const std::vector<std::optional<std::string>>& cpus) {
    // cpus[i] must belong to folders[i]. Indices are grouped by bundle name, so "scripts_p.arm64"
    // and "scripts_p.x86_64" are compared with each other.
    std::map<std::string, std::vector<size_t>> byBundle;
    for (size_t i = 0; i < folders.size(); ++i) byBundle[folders[i].bundle].push_back(i);
    for (const auto& [bundle, indices] : byBundle) {
        std::map<std::string, std::string> folderOfCpu;
        for (const size_t i : indices) {
            const std::string where = folders[i].folder.string();
            // This test has to come before the next one, which reads *cpus[i].
            if (folders[i].cpu && !cpus[i])
                throw ContentError(where + " is the " + *folders[i].cpu + " variant of " + bundle +
                                   " but holds no native code");
            if (folders[i].cpu && *cpus[i] != *folders[i].cpu)
                throw ContentError(where + " is the " + *folders[i].cpu + " variant of " + bundle +
                                   " but its native code is for " + *cpus[i]);
            // A bundle with a single folder may hold no native code. With two or more, even a
            // folder without a CPU suffix must carry code: "scripts_p" holding arm64 code clashes
            // with "scripts_p.arm64" below.
            if (indices.size() == 1) continue;
            if (!cpus[i])
                throw ContentError(where + " holds no native code, but " + bundle +
                                   " is built per CPU: each of its folders carries the code of one CPU");
            if (const auto [at, added] = folderOfCpu.try_emplace(*cpus[i], where); !added)
                throw ContentError(at->second + " and " + where + " both give " + bundle + " for " + *cpus[i]);
        }
    }
}

// A dependency cycle as "a -> b -> a", if there is one (depth-first, in name order).
std::optional<std::string> FindCycle(const std::map<std::string, std::vector<std::string>>& deps) {
    // OnPath means the visit of that bundle is still running, so reaching it again closes a cycle;
    // Done means everything below it was searched without finding one, so it is not walked twice.
    enum class Mark { New, OnPath, Done };
    std::map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::function<std::optional<std::string>(const std::string&)> visit =
        [&](const std::string& bundle) -> std::optional<std::string> {
        // A first lookup creates the entry with value zero, which is New. The reference stays
        // valid while deeper visits add entries, as std::map does not move its elements.
        Mark& mark = marks[bundle];
        if (mark == Mark::Done) return std::nullopt;
        if (mark == Mark::OnPath) {
            std::string text;
            // The path may lead into the cycle from outside, so the text starts where the bundle
            // first appears: a path of a, b, c with c depending on b gives "b -> c -> b".
            for (auto it = std::find(path.begin(), path.end(), bundle); it != path.end(); ++it) text += *it + " -> ";
            return text + bundle;
        }
        mark = Mark::OnPath;
        path.push_back(bundle);
        if (const auto found = deps.find(bundle); found != deps.end())
            for (const std::string& next : found->second)
                if (auto cycle = visit(next)) return cycle;
        path.pop_back();
        marks[bundle] = Mark::Done;
        return std::nullopt;
    };
    // One start is not enough, as the graph may fall into separate parts; marks carries over, so
    // finished bundles return at once.
    for (const auto& [bundle, list] : deps)
        if (auto cycle = visit(bundle)) return cycle;
    return std::nullopt;
}

// Files in the bundles folder that this build did not write: bundles removed from the source
// since an earlier build into the same folder. They are deleted so the folder matches the manifest.
std::vector<std::string> RemoveStaleBundles(const fs::path& bundlesDir, const std::set<std::string>& built) {
    // Deletes every regular file in the folder whose name is not in built, whatever its kind, so
    // built must list the manifest bundle and the new patches too. Subfolders are left alone.
    std::vector<std::string> removed;
    for (const auto& entry : fs::directory_iterator(bundlesDir)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || built.contains(name)) continue;
        fs::remove(entry.path());
        removed.push_back(name);
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

// The dependencies of every bundle file: a CPU variant has those of its bundle. A bundle built
// per CPU cannot be depended on (the dependency names one file, and each player has another).
std::vector<engine::BundleManifest::Entry> ReadDependencies(const fs::path& assets,
                                                            const std::vector<BundleFolder>& folders) {
    // Counts folders per bundle name: "scripts_p.arm64" and "scripts_p.x86_64" give scripts_p the
    // count 2, which puts it in perCpu.
    std::map<std::string, size_t> filesOf;
    for (const auto& f : folders) ++filesOf[f.bundle];
    std::set<std::string> known, perCpu;
    for (const auto& [bundle, files] : filesOf) {
        known.insert(bundle);
        if (files > 1) perCpu.insert(bundle);
    }
    std::map<std::string, std::vector<std::string>> deps;
    const fs::path file = assets / "deps.json";
    if (fs::exists(file)) {
        const json data = ParseJsonFile(file);
        if (!data.is_object()) throw ContentError(file.string() + " must map bundle names to lists of bundles");
        for (const auto& [bundle, list] : data.items()) {
            if (!known.contains(bundle)) throw ContentError(file.string() + " names no built bundle " + bundle);
            if (!list.is_array()) throw ContentError(file.string() + ": dependencies of " + bundle + " not a list");
            for (const auto& d : list) {
                if (!d.is_string() || !known.contains(d.get<std::string>()))
                    throw ContentError(file.string() + ": " + bundle + " depends on an unknown bundle " + d.dump());
                if (d.get<std::string>() == bundle)
                    throw ContentError(file.string() + ": " + bundle + " depends on itself");
                if (perCpu.contains(d.get<std::string>()))
                    throw ContentError(file.string() + ": " + bundle + " depends on " + d.get<std::string>() +
                                       ", which is built per CPU");
                deps[bundle].push_back(d.get<std::string>());
            }
        }
        if (const auto cycle = FindCycle(deps)) throw ContentError(file.string() + ": dependency cycle " + *cycle);
    }
    std::vector<engine::BundleManifest::Entry> entries;
    // The lookup gives an empty list for a bundle that deps.json leaves out, so each folder gets
    // an entry.
    for (const auto& f : folders) entries.push_back({f.file, deps[f.bundle]});
    return entries;
}

std::vector<uint8_t> ManifestBundle(std::vector<engine::BundleManifest::Entry> entries) {
    const engine::BundleManifest manifest("assetbundlemanifest", std::move(entries));
    engine::AssetBundleWriter writer{std::string(engine::BundleManifest::kBundleName)};
    writer.Add("assetbundlemanifest", engine::AssetType::BundleManifest, "assetbundlemanifest.json",
               Bytes(manifest.ToJsonText()));
    return writer.Write();
}

std::string Sign(const std::string& key, const std::string& text, const fs::path& keyFile) {
    try {
        return engine::ContentSignature::Sign(key, text);
    } catch (const engine::SignatureError& e) {
        throw ContentError(keyFile.string() + ": " + e.what());
    }
}

}  // namespace

// The key, the version, the folders and deps.json are checked before the output folder is made,
// and the folders are packed in memory and their CPUs compared before a bundle file is written.
// Progress, when given, is called after each written bundle with a count that starts at 1.
BuildReport BuildContent(const BuildOptions& options, const BuildProgress& progress) {
    // Try the key first so a bad key fails before anything is written.
    std::optional<std::string> key;
    if (options.privateKey) key = ReadFileText(*options.privateKey);
    if (key) Sign(*key, "", *options.privateKey);
    if (options.version < 0) throw ContentError("--version must be 0 or more");
    const auto folders = FindBundleFolders(options.assetsDir);
    if (folders.empty())
        throw ContentError(options.assetsDir.string() + " holds no bundle folder (<name>_p): nothing to build");
    std::set<std::string> names;  // the bundles, a bundle built per CPU once
    for (const auto& f : folders) names.insert(f.bundle);
    const auto dependencies = ReadDependencies(options.assetsDir, folders);

    const fs::path android = options.outDir / "Android";
    const fs::path bundlesDir = android / "AssetBundles";
    fs::create_directories(bundlesDir);
    BuildReport report;
    UpdateManifest manifest;
    manifest.Version = options.version;
    manifest.Items.emplace();
    manifest.Items->reserve(folders.size());
    std::set<std::string> referable;
    std::vector<std::pair<fs::path, json>> templates;
    // built, cpus, abis and report.bundles get one element per folder in the order of folders; the
    // second loop relies on that index.
    std::vector<std::vector<uint8_t>> built;
    std::vector<std::optional<std::string>> cpus;
    std::vector<UpdateAbiRecord> abis;
    for (const auto& f : folders) {
        BundleBuilder builder(f.bundle, f.folder);
        built.push_back(builder.Build());
        cpus.push_back(builder.Cpu());
        abis.push_back(builder.Abi());
        referable.insert(builder.Referable().begin(), builder.Referable().end());
        // Templates are moved out because the builder ends with this round of the loop, while the
        // check waits for the names of later bundles.
        std::move(builder.Templates().begin(), builder.Templates().end(), std::back_inserter(templates));
        report.bundles.push_back(
            {f.file, {}, static_cast<int64_t>(built.back().size()), builder.Assets(), builder.Cpu()});
    }
    CheckCpuVariants(folders, cpus);
    std::set<std::string> patchFiles;
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string& name = folders[i].file;
        UpdateItem item{name, engine::Hash128::OfContent(built[i]).ToString(), Crc32(built[i]),
                        static_cast<int64_t>(built[i].size()), cpus[i]};
        // Before the bundle is written: an earlier build may be this very folder.
        for (const PatchFile& patch : MakePatchesFor(options.patches, item, built[i])) {
            WriteFileAtomically(bundlesDir / patch.name, patch.bytes);
            patchFiles.insert(patch.name);
        }
        WriteFileAtomically(bundlesDir / name, built[i]);
        // Hash and patches are copied to the report before the item is moved into the manifest.
        report.bundles[i].hash = *item.Hash;
        report.bundles[i].patches = item.Patches;
        manifest.Items->insert_or_assign(name, std::move(item));
        // Keyed by file name, so each CPU variant has its own record.
        if (!abis[i].empty()) manifest.Abi[name] = std::move(abis[i]);
        if (progress) progress(i + 1, folders.size(), name);
    }
    // The checker gets bundle names and referable names from the whole build, so a template can be
    // held against assets of other bundles than its own.
    TemplateChecker checker(TemplateChecker::ModuleTypes(options.assetsDir), names, std::move(referable));
    for (const auto& [file, root] : templates) checker.Check(file, root);
    WriteFileAtomically(bundlesDir / std::string(engine::BundleManifest::kBundleName), ManifestBundle(dependencies));
    std::set<std::string> builtFiles;
    for (const auto& f : folders) builtFiles.insert(f.file);
    // The manifest bundle and this build's patches have to be in the set, or RemoveStaleBundles
    // would delete them just after they were written.
    builtFiles.insert(std::string(engine::BundleManifest::kBundleName));
    builtFiles.merge(patchFiles);
    report.removed = RemoveStaleBundles(bundlesDir, builtFiles);

    // From here on the text is what counts: the expiry and then the key list are added to it, and
    // the signature comes after both, as a later change would no longer match it.
    std::string text = manifest.ToJson();
    if (options.expires) text = WithManifestExpiry(text, ManifestNow() + *options.expires);
    if (options.keyList) {
        if (!key) throw ContentError("--key-list needs --key: the list rides in the signed manifest");
        text = WithContentKeyList(text, *options.keyList, *key);
    }
    report.manifest = android / "UpdateManifest.txt";
    if (key) {
        WriteFileAtomically(android / "UpdateManifest.txt.sig", Sign(*key, text, *options.privateKey));
        report.signedManifest = true;
    } else {
        fs::remove(android / "UpdateManifest.txt.sig");  // a signature of an earlier build would not match
    }
    // Written last, after the bundles, patches and signature it goes with, so a build that throws
    // earlier leaves the previous manifest text in place.
    WriteFileAtomically(report.manifest, text);
    return report;
}

}  // namespace keel::content
