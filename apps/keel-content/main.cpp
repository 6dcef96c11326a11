// keel-content: builds, signs and verifies the content a Keel player downloads.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "ContentBuilder.h"
#include "ContentFiles.h"
#include "ContentVerifier.h"
#include "ProgressBar.h"
#include "apps/common/CommandLine.h"
#include "engine/assets/ContentSignature.h"
#include "engine/assets/Template.h"
#include "engine/core/Log.h"

namespace fs = std::filesystem;
using namespace keel::content;

namespace {

int Build(const BuildOptions& options) {
    ProgressBar bar(stderr);
    const BuildReport report = BuildContent(
        options, [&](size_t done, size_t total, const std::string& name) { bar.Update(done, total, name); });
    bar.Finish();
    for (const auto& name : report.removed) std::cout << "removed " << name << " (no longer in the source)\n";
    for (const auto& b : report.bundles)
        std::cout << b.name << "  " << b.hash << "  " << b.size << " bytes  " << b.assets << " assets\n";
    std::cout << "version " << options.version << ": " << report.bundles.size() << " bundles, "
              << report.manifest.string() << (report.signedManifest ? " (signed)" : " (not signed)") << "\n";
    return 0;
}

int Keygen(const fs::path& prefix) {
    const fs::path privatePath = prefix.string() + ".key";
    const fs::path publicPath = prefix.string() + ".pub";
    if (fs::exists(privatePath) || fs::exists(publicPath))
        throw ContentError(privatePath.string() + " or " + publicPath.string() + " exists already; not replaced");
    if (prefix.has_parent_path()) fs::create_directories(prefix.parent_path());
    const auto keys = keel::engine::ContentSignature::GenerateKeyPair();
    WriteFileAtomically(privatePath, keys.privateKeyPem, fs::perms::owner_read | fs::perms::owner_write);
    WriteFileAtomically(publicPath, keys.publicKeyPem);
    std::cout << "private key: " << privatePath.string() << "\npublic key:  " << publicPath.string() << "\n";
    return 0;
}

int Verify(const fs::path& dir, const fs::path& publicKey) {
    const VerifyReport report = VerifyContent(dir, ReadFileText(publicKey));
    for (const auto& p : report.problems) std::cerr << "FAILED: " << p << "\n";
    if (!report.ok()) return 1;
    std::cout << "OK: signature and " << report.bundles << " bundles verified\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    keel::engine::Log::SetConsoleEnabled(false);  // problems are reported by the commands themselves
    CLI::App app{"Builds, signs and verifies Keel content bundles"};
    app.require_subcommand(1);

    BuildOptions build;
    std::string key;
    auto* buildCmd = app.add_subcommand("build", "Build bundles, the bundle manifest and UpdateManifest.txt");
    buildCmd->add_option("assets-dir", build.assetsDir, "Folder whose *_p folders become bundles")
        ->required()
        ->check(CLI::ExistingDirectory);
    buildCmd->add_option("--version", build.version, "Version number of this content set (0 or more)")
        ->required()
        ->check(CLI::NonNegativeNumber);
    buildCmd->add_option("--out", build.outDir, "Output folder (receives Android/...)")->required();
    buildCmd->add_option("--key", key, "Ed25519 private key (PEM) to sign UpdateManifest.txt with")
        ->check(CLI::ExistingFile);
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

    fs::path verifyDir, publicKey;
    auto* verifyCmd = app.add_subcommand("verify", "Check the manifest signature and every bundle's hash and size");
    verifyCmd->add_option("dir", verifyDir, "Build output folder (or its Android folder)")
        ->required()
        ->check(CLI::ExistingDirectory);
    verifyCmd->add_option("--pub", publicKey, "Ed25519 public key (PEM)")->required()->check(CLI::ExistingFile);

    keel::apps::SetExitCodes(app, {{0, "done"},
                                   {1, "the build or the check failed (the message names the file and the reason)"},
                                   {2, "bad command line"}});
    for (CLI::App* command : {buildCmd, keygenCmd, verifyCmd}) command->footer(app.get_footer());
    if (const auto code = keel::apps::ParseCommandLine(app, argc, argv)) return *code;
    try {
        if (buildCmd->parsed()) {
            if (!key.empty()) build.privateKey = key;
            keel::engine::Template::SetLimits(limits);
            return Build(build);
        }
        if (keygenCmd->parsed()) return Keygen(prefix);
        return Verify(verifyDir, publicKey);
    } catch (const std::exception& e) {  // ContentError, filesystem errors
        std::cerr << "keel-content: " << e.what() << "\n";
        return 1;
    }
}
