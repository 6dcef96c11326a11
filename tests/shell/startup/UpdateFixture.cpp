/*
 * Builds small content sets, puts them where an update looks for them and steps the update frame
 * by frame while recording what it reports. A set goes from TestBundle to bytes, and from the
 * bytes to hash and size in the manifest; the same bytes go to the packaged folder, the server
 * folder or the cache. The cache root, preference store, streaming path and bundle registry are
 * process-wide, so each fixture sets them up and clears the registry again. Tests write their sets
 * first, then make an update, start it and step until it ends or fails.
 */
#include "UpdateFixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/BundleManifest.h"
#include "engine/assets/Caching.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/resources/HUResources.h"

namespace keel::test {

namespace fs = std::filesystem;

// Equal input must give equal bytes on every call: the manifest, the files and the cache entries
// each build the bundle anew, and their hashes have to match. The asset path ends in "/data",
// which Registry reads back.
std::vector<uint8_t> BundleBytes(const TestBundle& bundle) {
    engine::AssetBundleWriter writer(bundle.name);
    writer.Add(bundle.name + "/data", engine::AssetType::TextAsset, "data.txt",
               std::vector<uint8_t>(bundle.payload.begin(), bundle.payload.end()));
    return writer.Write();
}

UpdateManifest ManifestOf(int32_t version, const std::vector<TestBundle>& bundles) {
    UpdateManifest manifest;
    manifest.Version = version;
    manifest.Items.emplace();
    for (const TestBundle& b : bundles) {
        const auto bytes = BundleBytes(b);
        // The entry goes by file name while the bundle inside keeps its own name; the two differ
        // for a CPU-specific bundle. Of two bundles with one file name the later one wins.
        manifest.Items->insert_or_assign(b.FileName(),
                                         UpdateItem{b.FileName(), engine::Hash128::OfContent(bytes).ToString(), 0,
                                                    static_cast<int64_t>(bytes.size()), b.cpu});
        if (!b.abi.empty()) manifest.Abi[b.FileName()] = b.abi;
    }
    return manifest;
}

const engine::ContentKeyPair& UpdateFixture::Keys() {
    // Made on first use and shared by all tests in the process, so signing and checking use the
    // same pair and the cost of generating it is paid once.
    static const engine::ContentKeyPair keys = engine::ContentSignature::GenerateKeyPair();
    return keys;
}

// The temporary folder and the server are members and exist before this body runs. The counters
// are static, so they would carry over from the previous test.
UpdateFixture::UpdateFixture() {
    engine::Caching::SetRoot(root / "cache");
    engine::PreferenceStore::OpenDefault(root / "prefs.sqlite");
    engine::Application::SetStreamingAssetsPath(Packaged().string());
    HUResources::RemoveAllAssetBundle(false);
    AssetBundleUpdate::curDataSize = AssetBundleUpdate::downloadSize = AssetBundleUpdate::downloadSpeed = 0;
}

// This body runs before the members are destroyed, so the bundles are unregistered and the store
// is closed while the temporary folder is still there.
UpdateFixture::~UpdateFixture() {
    HUResources::RemoveAllAssetBundle(false);
    engine::PreferenceStore::CloseDefault();
}

UpdateManifest UpdateFixture::WriteSet(const fs::path& folder, int32_t version,
                                       const std::vector<TestBundle>& bundles) {
    std::vector<engine::BundleManifest::Entry> entries;
    for (const TestBundle& b : bundles) {
        WriteBytes(folder / "AssetBundles" / b.FileName(), BundleBytes(b));
        entries.push_back({b.FileName(), b.dependencies});
    }
    const engine::BundleManifest index("assetbundlemanifest", std::move(entries));
    const std::string indexText = index.ToJsonText();
    engine::AssetBundleWriter writer{std::string(engine::BundleManifest::kBundleName)};
    writer.Add("assetbundlemanifest", engine::AssetType::BundleManifest, "assetbundlemanifest.json",
               std::vector<uint8_t>(indexText.begin(), indexText.end()));
    // The index is a bundle of its own, named like its folder, and has no entry in the update
    // manifest.
    WriteBytes(folder / "AssetBundles" / "AssetBundles", writer.Write());
    const UpdateManifest manifest = ManifestOf(version, bundles);
    WriteText(folder / "UpdateManifest.txt", manifest.ToJson());
    return manifest;
}

UpdateManifest UpdateFixture::WritePackaged(int32_t version, const std::vector<TestBundle>& bundles) {
    return WriteSet(Packaged(), version, bundles);
}

UpdateManifest UpdateFixture::WriteRemote(int32_t version, const std::vector<TestBundle>& bundles) {
    const UpdateManifest manifest = WriteSet(ServerAndroid(), version, bundles);
    // Signs the manifest's text made anew, which must equal what WriteSet put on the disk; a test
    // that changes the file afterwards has to sign it again.
    WriteText(ServerAndroid() / "UpdateManifest.txt.sig",
              engine::ContentSignature::Sign(Keys().privateKeyPem, manifest.ToJson()));
    return manifest;
}

void UpdateFixture::StoreInCache(const std::vector<TestBundle>& bundles) {
    for (const TestBundle& b : bundles) {
        const auto bytes = BundleBytes(b);
        // Stored under the bundle's own name and content hash. A failed assertion leaves only this
        // function, and the calling test runs on.
        ASSERT_TRUE(engine::Caching::Cache().Store(b.name, engine::Hash128::OfContent(bytes), bytes));
    }
}

std::string UpdateFixture::RemoteAddress() const {
    return "127.0.0.1:" + std::to_string(server.Port()) + "/download/ashgrove";
}

std::optional<std::string> UpdateFixture::Preference() {
    return engine::PreferenceStore::Default().Get(AssetBundleUpdate::kVersionKey);
}

std::unique_ptr<AssetBundleUpdate> UpdateFixture::MakeUpdate() const {
    auto update = std::make_unique<AssetBundleUpdate>(RemoteAddress(), Packaged().string());
    update->SetContentPublicKey(Keys().publicKeyPem);
    return update;
}

// The callbacks keep references to run and update, and the failure callback also uses the fixture,
// so all three must last until the routine has ended or been stopped.
engine::RoutineId UpdateFixture::StartUpdate(AssetBundleUpdate& update, UpdateRun& run,
                                             const std::function<void()>& onComplete) {
    return engine::Routines::Start(update.Start(
        [&run](const LoadingItem& item) {
            run.progress.push_back(item);
            // The three lists grow together, so one index gives a report, the stored version and
            // the data size at that same moment.
            run.preferenceAtProgress.push_back(Preference().value_or("<unset>"));
            run.dataSizeAtProgress.push_back(AssetBundleUpdate::curDataSize);
        },
        [&run, onComplete] {
            ++run.completes;
            if (onComplete) onComplete();
        },
        [this, &run, &update](const std::string& error) {
            run.exceptions.push_back(error);
            proceed = false;
            // The predicate reads proceed each time it is asked, so a test lets a failed step go
            // on by setting it to true; the next failure clears it again.
            update.TryContinue = [this] { return proceed; };
        }));
}

UpdateRun UpdateFixture::RunStart(AssetBundleUpdate& update, const std::function<void()>& onComplete) {
    UpdateRun run;
    const engine::RoutineId id = StartUpdate(update, run, onComplete);
    if (!StepUntil(id)) {
        ADD_FAILURE() << "the update did not end";
        // On a time-out the routine still refers to the local run, so it is stopped before this
        // function returns.
        engine::Routines::Stop(id);
    }
    return run;
}

void UpdateFixture::StepFrames(int n) {
    for (int i = 0; i < n; ++i) player.Step(0.02F);
}

// The condition is tested before each step, so one that already holds costs no frame. True means
// either that the routine ended or that the condition held; a caller that needs to know which must
// look itself. The time limit is real time, not the 0.02 s each frame claims.
bool UpdateFixture::StepUntil(engine::RoutineId id, const std::function<bool()>& until, int maxSeconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
    while (engine::Routines::IsRunning(id) && !(until && until())) {
        if (std::chrono::steady_clock::now() > limit) return false;
        player.Step(0.02F);
        std::this_thread::yield();
    }
    return true;
}

std::map<std::string, std::string> UpdateFixture::Registry() {
    std::map<std::string, std::string> out;
    for (const auto& bundle : HUResources::Backup()) {
        const auto asset = bundle->LoadAsset<engine::TextAsset>(bundle->Name() + "/data");
        out[bundle->Name()] = asset ? std::string(asset->Text()) : "<none>";
    }
    return out;
}

std::vector<std::string> UpdateFixture::Decisions() const {
    static const std::vector<std::string> kDecisions = {"ClearCache", "Load From Cache", "Load From Remote",
                                                        "Load From Local"};
    std::vector<std::string> out;
    // Only whole lines that equal a decision count, and they stay in the order they were logged.
    for (const auto& line : log->Lines(engine::LogLevel::Info))
        if (std::find(kDecisions.begin(), kDecisions.end(), line) != kDecisions.end()) out.push_back(line);
    return out;
}

}  // namespace keel::test
