// keel-content: builds, signs and verifies the content a Keel player downloads.
#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ComponentList.h"
#include "ContentBuilder.h"
#include "ContentFiles.h"
#include "ContentKeys.h"
#include "ContentVerifier.h"
#include "ProgressBar.h"
#include "TemplateChecker.h"
#include "apps/common/CommandLine.h"
#include "engine/assets/ContentSignature.h"
#include "engine/assets/Template.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Log.h"
#include "shell/startup/AOTDefine.h"
#include "shell/startup/ManifestExpiry.h"
#include "shell/startup/UpdateManifest.h"

namespace fs = std::filesystem;
using namespace keel::content;
using keel::UpdateManifest;

namespace {

// --version: a whole number from 0 to the largest int32, said so in words.
const CLI::Validator kWholeNumber(
    [](std::string& text) -> std::string {
        // from_chars takes neither leading blanks nor a plus sign, and end must reach the end of
        // the text, so "+5", "12a" and an empty text are refused. 2147483648 does not fit an int32
        // and comes back as an error instead of wrapping.
        int32_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc{} || end != text.data() + text.size() || value < 0)
            return "must be a whole number \u2265 0 (at most 2147483647), not " + text;
        return {};
    },
    "");

// The manifest file an earlier build wrote into dir (a build output or its Android folder), if any.
std::optional<fs::path> EarlierManifestFile(const fs::path& dir) {
    // The Android folder is tried first, then dir itself, so the caller may pass either a build
    // output or the Android folder inside it.
    for (const fs::path& file : {dir / "Android" / "UpdateManifest.txt", dir / "UpdateManifest.txt"})
        if (fs::is_regular_file(file)) return file;
    return std::nullopt;
}

// Bundle -> hash of a manifest.
std::map<std::string, std::string> BundleHashes(const UpdateManifest& manifest) {
    // A manifest without items gives an empty map. An item without a hash still gets an entry, so
    // its name takes part in the comparison.
    std::map<std::string, std::string> hashes;
    if (manifest.Items)
        for (const auto& [name, item] : *manifest.Items) hashes[name] = item.Hash.value_or("");
    return hashes;
}

// A player that has a version never fetches it again, so content built anew under a version an
// earlier build used must be the same content. The record is the earlier build's manifest: the
// one in --previous, else the one in --out. When it has this version, the tree is built into a
// scratch folder beside --out first and its bundle hashes compared; a difference is refused
// before anything in --out changes.
void RefuseChangedContentUnderAnOldVersion(const BuildOptions& options) {
    // Only the first --previous folder is the record; later ones are not consulted here, which is
    // why the newest build has to come first.
    const fs::path recordDir = options.patches.previous.empty() ? options.outDir : options.patches.previous.front();
    const auto record = EarlierManifestFile(recordDir);
    if (!record) return;
    const auto earlier = UpdateManifest::TryFromJson(ReadFileText(*record));
    // A record that cannot be parsed, or one of another version, ends the check. With a record of
    // version 7, building 8 returns here at once, while building 7 goes on to the trial build.
    if (!earlier || earlier->Version != options.version) return;
    BuildOptions scratch = options;
    // The trial build works on a copy of the options, so dropping the key, key list and patches
    // here leaves the real build as it was asked for.
    scratch.privateKey.reset();
    scratch.keyList.reset();  // it needs the key, and only the bundle hashes are compared
    scratch.patches = {};
    // Made absolute first, because a relative --out such as "out" has an empty parent path, which
    // cannot be created as a folder.
    const fs::path parent = fs::absolute(options.outDir).parent_path();
    fs::create_directories(parent);
    // The process id keeps runs at the same time apart: --out /data/content in process 42 is tried
    // in /data/.content.check-42.
    scratch.outDir = parent / fmt::format(".{}.check-{}", fs::absolute(options.outDir).filename().string(), getpid());
    // Removes the scratch folder on every way out of the function: the normal return, an exception
    // from the trial build and the refusal at the end. It uses the error_code form because an
    // exception leaving a destructor would end the program.
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } cleanup{scratch.outDir};
    // Clears what a run with the same process id may have left when it was killed before its
    // cleanup, so no old files mix with the trial build.
    fs::remove_all(scratch.outDir);
    BuildContent(scratch);
    const auto before = BundleHashes(*earlier);
    const auto now =
        BundleHashes(UpdateManifest::FromJson(ReadFileText(scratch.outDir / "Android" / "UpdateManifest.txt")));
    if (before == now) return;
    std::vector<std::string> changed;
    // This loop finds new and altered bundles and the next one those that are gone. No name can be
    // in both, so the list has no repeats. With a and b before, and an altered b and a new c now,
    // it reads a, b, c after sorting.
    for (const auto& [name, hash] : now)
        if (!before.contains(name) || before.at(name) != hash) changed.push_back(name);
    for (const auto& [name, hash] : before)
        if (!now.contains(name)) changed.push_back(name);
    std::sort(changed.begin(), changed.end());
    std::string list;
    for (const auto& name : changed) list += (list.empty() ? "" : ", ") + name;
    throw ContentError(fmt::format(
        "version {} was built before from other content (the build of {}; changed: {}): players that have version {} "
        "would never fetch it; build it with a higher --version",
        options.version, record->string(), list, options.version));
}

// The first bytes of a shared object.
constexpr std::string_view kElfMagic{
    "\x7f"
    "ELF",
    4};

// A logic module in scripts_p needs its metadata images beside it, or the player cannot check it
// against its own libraries (it logs the failure and goes on).
void WarnAboutModulesWithoutImages(const fs::path& assetsDir) {
    for (const auto& folder : fs::directory_iterator(assetsDir)) {
        // The folder name is compared in lower case, so Scripts_P counts as well. Only folders
        // directly inside the source folder are looked at, though their own content is searched at
        // every depth.
        if (!folder.is_directory() || keel::engine::AsciiLower(folder.path().filename().string()) != "scripts_p")
            continue;
        // Both lists must be complete before anything is reported, because a module may be visited
        // before the images that belong to it.
        std::set<std::string> present;
        std::vector<std::string> modules;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            if (!entry.is_regular_file()) continue;
            const std::string name = keel::engine::AsciiLower(entry.path().filename().string());
            present.insert(name);
            std::ifstream in(entry.path(), std::ios::binary);
            char magic[4] = {};
            // The type is judged by content, not by file extension. A file shorter than four bytes
            // leaves gcount below 4 and is not taken for a module.
            in.read(magic, 4);
            const auto& images = keel::AOTDefine::AOTMetaAssemblyNames();
            const bool image = std::any_of(images.begin(), images.end(),
                                           [&](const std::string& i) { return keel::engine::AsciiLower(i) == name; });
            // A file with the name of a metadata image is never listed as a module, whatever its
            // first bytes are.
            if (!image && in.gcount() == 4 && std::string_view(magic, 4) == kElfMagic)
                modules.push_back(entry.path().filename().string());
        }
        std::string missing;
        // Names are compared in lower case but printed in the spelling of the list, so that the
        // warning shows the names as the player's list has them.
        for (const std::string& image : keel::AOTDefine::AOTMetaAssemblyNames())
            if (!present.contains(keel::engine::AsciiLower(image))) missing += (missing.empty() ? "" : ", ") + image;
        if (missing.empty()) continue;
        // A folder that lacks images but holds no module stays silent, because this loop then has
        // nothing to go through.
        for (const std::string& module : modules)
            std::cerr << "warning: " << (folder.path() / module).string()
                      << ": a logic module without its metadata images (missing: " << missing
                      << "); the player cannot check the module against its libraries. Write them into "
                      << folder.path().string() << " with the module's image tool (logic-sample-images for the "
                      << "sample module)\n";
    }
}

// The order matters. The version check comes first so that a refusal leaves --out untouched. The
// warning sink is set only after it, so template warnings raised during the trial build are
// dropped and not printed twice.
int Build(const BuildOptions& options) {
    RefuseChangedContentUnderAnOldVersion(options);
    WarnAboutModulesWithoutImages(options.assetsDir);
    TemplateChecker::SetWarningSink([](const std::string& text) { std::cerr << "warning: " << text << "\n"; });
    // The bar goes to stderr, so the results on stdout can be piped away cleanly. If the build
    // throws, the bar's destructor ends its line before main prints the error.
    ProgressBar bar(stderr);
    const BuildReport report = BuildContent(
        options, [&](size_t done, size_t total, const std::string& name) { bar.Update(done, total, name); });
    // Ends the bar's line now, or the first result would be printed onto it when both streams show
    // on the same terminal.
    bar.Finish();
    for (const auto& name : report.removed) std::cout << "removed " << name << " (no longer in the source)\n";
    for (const auto& b : report.bundles) {
        std::cout << b.name << "  " << b.hash << "  " << b.size << " bytes  " << b.assets << " assets\n";
        for (const auto& p : b.patches)
            std::cout << "  patch from " << p.Base << "  " << p.Size << " bytes  " << p.Name << "\n";
    }
    std::cout << "version " << options.version << ": " << report.bundles.size() << " bundles, "
              << report.manifest.string() << (report.signedManifest ? " (signed)" : " (not signed)") << "\n";
    return 0;
}

// The module's types can come from components.json, from loading the module itself, or from both;
// the set keeps a type named by both once. Without either option the set stays empty.
int Components(const fs::path& module, const fs::path& assetsDir, bool markdown) {
    std::set<std::string> moduleTypes;
    if (!assetsDir.empty()) moduleTypes = TemplateChecker::ModuleTypes(assetsDir);
    if (!module.empty()) moduleTypes.merge(LoadModuleTypes(module));
    const auto list = ListComponents(moduleTypes);
    std::cout << (markdown ? ComponentsMarkdown(list) : ComponentsText(list));
    return 0;
}

int Keygen(const fs::path& prefix) {
    // The endings are appended to the text instead of replacing an extension, so the prefix
    // "site.v2" gives site.v2.key and site.v2.pub.
    const fs::path privatePath = prefix.string() + ".key";
    const fs::path publicPath = prefix.string() + ".pub";
    // Either file is enough to stop. Overwriting a private key would lose it for good, and
    // replacing just one of the two would leave a pair that does not match.
    if (fs::exists(privatePath) || fs::exists(publicPath))
        throw ContentError(privatePath.string() + " or " + publicPath.string() + " exists already; not replaced");
    // A bare prefix such as "site" has no parent, and creating a folder from an empty path would
    // fail.
    if (prefix.has_parent_path()) fs::create_directories(prefix.parent_path());
    const auto keys = keel::engine::ContentSignature::GenerateKeyPair();
    // The private key is readable and writable by its owner only; the public key is written
    // without such a limit.
    WriteFileAtomically(privatePath, keys.privateKeyPem, fs::perms::owner_read | fs::perms::owner_write);
    WriteFileAtomically(publicPath, keys.publicKeyPem);
    std::cout << "private key: " << privatePath.string() << "\npublic key:  " << publicPath.string() << "\n";
    return 0;
}

int Verify(const fs::path& dir, const fs::path& publicKey, const std::vector<fs::path>& previous) {
    const VerifyReport report = VerifyContent(dir, ReadFileText(publicKey), previous);
    // Everything found is printed before the result is decided, so a failing run shows its whole
    // list. The reports go to stderr and only the closing OK line to stdout.
    for (const auto& p : report.problems) std::cerr << "FAILED: " << p << "\n";
    for (const auto& p : report.unchecked) std::cerr << "not applied: " << p << "\n";
    if (!report.ok()) return 1;
    std::cout << "OK: signature and " << report.bundles << " bundles verified";
    if (report.patches > 0) std::cout << ", " << report.patches << " patches applied";
    std::cout << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    keel::engine::Log::SetConsoleEnabled(false);  // problems are reported by the commands themselves
    CLI::App app{"Builds, signs and verifies Keel content bundles"};
    // Exactly one subcommand must be given. The end of main relies on this when it takes verify as
    // the only command left.
    app.require_subcommand(1);

    // The options below are bound to these variables by reference and filled during parsing, so
    // the variables must outlive ParseCommandLine and hold their defaults before it runs.
    BuildOptions build;
    // Kept as plain text beside build.privateKey, which is set only when the option was given; an
    // absent key thus stays absent and is not an empty path.
    std::string key;
    auto* buildCmd = app.add_subcommand("build", "Build bundles, the bundle manifest and UpdateManifest.txt");
    buildCmd->add_option("assets-dir", build.assetsDir, "Folder whose *_p folders become bundles")
        ->required()
        ->check(CLI::ExistingDirectory);
    buildCmd->add_option("--version", build.version, "Version number of this content set (a whole number, 0 or more)")
        ->required()
        ->type_name("UINT")
        ->check(kWholeNumber);
    buildCmd
        ->add_option("--previous", build.patches.previous,
                     "an earlier build, newest first, repeatable (default: --out itself): the first one's version "
                     "may be built again only from the same content; changed bundles get patches from each")
        ->check(CLI::ExistingDirectory);
    buildCmd
        ->add_option("--patch-bases", build.patches.maxBases, "make patches from at most this many --previous builds")
        ->capture_default_str()
        ->check(CLI::Range(size_t{0}, size_t{100}));
    buildCmd
        ->add_option("--patch-share", build.patches.maxShare,
                     "keep a patch only when smaller than this share of the whole bundle")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 1.0));
    buildCmd->add_option("--out", build.outDir, "Output folder (receives Android/...)")->required();
    buildCmd->add_option("--key", key, "Ed25519 private key (PEM) to sign UpdateManifest.txt with")
        ->check(CLI::ExistingFile);
    std::string expires;
    fs::path keyList;
    buildCmd->add_option("--key-list", keyList, "a content key list (from keys) the signed manifest carries")
        ->check(CLI::ExistingFile);
    buildCmd
        ->add_option("--expires", expires,
                     "the manifest expires this long after the build: a whole number and s, m, h or d (30d)")
        ->type_name("DURATION")
        ->check(CLI::Validator(
            [](const std::string& text) {
                // Parsed here only to test the text, so a bad duration is reported as a command
                // line error. The value itself is computed after parsing, from text that has
                // already passed.
                return keel::ParseExpiryDuration(text) ? std::string() : "not a duration such as 30d, 12h or 90m";
            },
            "DURATION"));
    // The defaults come from TemplateLimits itself, and capture_default_str puts them into the
    // help, so the two cannot drift apart.
    keel::engine::TemplateLimits limits;
    buildCmd
        ->add_option("--max-template-depth", limits.maxDepth,
                     "refuse templates nested deeper (the player's templates.maxDepth)")
        ->capture_default_str()
        ->check(CLI::Range(1, 10000));
    buildCmd
        ->add_option("--max-template-nodes", limits.maxNodes,
                     "refuse templates of more scene objects (the player's templates.maxNodes)")
        ->capture_default_str()
        ->check(CLI::Range(int64_t{1}, int64_t{INT32_MAX}));

    fs::path prefix;
    auto* keygenCmd = app.add_subcommand("keygen", "Create an Ed25519 key pair: <prefix>.key and <prefix>.pub");
    keygenCmd->add_option("--out", prefix, "Path prefix of the two key files")->required();

    fs::path module, componentsAssets;
    bool markdown = false;
    auto* componentsCmd = app.add_subcommand(
        "components", "List every component type a template may name, with its fields, types, defaults and units");
    componentsCmd->add_option("--module", module, "also load this logic module (a .so you built) and list its types")
        ->check(CLI::ExistingFile);
    componentsCmd
        ->add_option("--assets", componentsAssets,
                     "count the types in this source folder's components.json as the module's")
        ->check(CLI::ExistingDirectory);
    componentsCmd->add_flag("--markdown", markdown, "print the Markdown reference page (docs/components.md)");

    fs::path verifyDir, publicKey;
    auto* verifyCmd = app.add_subcommand("verify", "Check the manifest signature and every bundle's hash and size");
    verifyCmd->add_option("dir", verifyDir, "Build output folder (or its Android folder)")
        ->required()
        ->check(CLI::ExistingDirectory);
    verifyCmd->add_option("--pub", publicKey, "Ed25519 public key (PEM)")->required()->check(CLI::ExistingFile);
    std::vector<fs::path> verifyPrevious;
    verifyCmd
        ->add_option("--previous", verifyPrevious, "earlier builds holding the bases of listed patches (repeatable)")
        ->check(CLI::ExistingDirectory);

    keel::content::KeyListOptions keyListOptions;
    CLI::App* keysCmd = keel::content::AddKeysCommand(app, keyListOptions);

    keel::apps::SetExitCodes(app, {{0, "done"},
                                   {1, "the build or the check failed (the message names the file and the reason)"},
                                   {2, "bad command line"}});
    // Copies the footer as it stands at this moment, so it has to come after SetExitCodes; text
    // set on the app later would not reach the help of the subcommands.
    for (CLI::App* command : {buildCmd, keygenCmd, componentsCmd, verifyCmd, keysCmd})
        command->footer(app.get_footer());
    // A returned code ends the program here, before any command has run; without one the chosen
    // command goes ahead.
    if (const auto code = keel::apps::ParseCommandLine(app, argc, argv)) return *code;
    try {
        if (buildCmd->parsed()) {
            if (!key.empty()) build.privateKey = key;
            if (!expires.empty()) build.expires = keel::ParseExpiryDuration(expires);
            if (!keyList.empty()) build.keyList = keyList;
            // Set before Build starts, so the trial build for an already used version and the real
            // build work under the same limits.
            keel::engine::Template::SetLimits(limits);
            return Build(build);
        }
        if (componentsCmd->parsed()) return Components(module, componentsAssets, markdown);
        if (keygenCmd->parsed()) return Keygen(prefix);
        if (keysCmd->parsed()) return keel::content::MakeKeyList(keyListOptions);
        // Reached only for verify: one subcommand is required and the other four have returned
        // above.
        return Verify(verifyDir, publicKey, verifyPrevious);
    } catch (const std::exception& e) {  // ContentError, filesystem errors
        // Failures of all commands end here with exit code 1. Unwinding has by then removed a
        // scratch folder and closed the progress line, so the message starts on a line of its own.
        std::cerr << "keel-content: " << e.what() << "\n";
        return 1;
    }
}
