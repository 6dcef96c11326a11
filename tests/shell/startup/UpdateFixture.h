#pragma once
// A complete update set-up on temporary folders: packaged content, a content server on loopback
// serving a signed remote set, a bundle cache and a preference store of their own, and a Player
// that steps frames until an update routine ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/ContentSignature.h"
#include "engine/core/Player.h"
#include "shell/resources/LoadingItem.h"
#include "shell/startup/AssetBundleUpdate.h"
#include "shell/startup/UpdateManifest.h"
#include "support/ContentServer.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace keel::test {

// One bundle of a content set: its name, the text of its one asset "<name>/data", and the bundles
// it depends on; a bundle built for one CPU has that CPU and may be stored under a file name of
// its own ("scripts_p.arm64" calling itself "scripts_p").
struct TestBundle {
    std::string name;
    std::string payload;
    std::vector<std::string> dependencies{};
    std::optional<std::string> cpu{};
    std::string file{};     // the file and manifest entry; the name when empty
    UpdateAbiRecord abi{};  // the entry's ABI record

    const std::string& FileName() const { return file.empty() ? name : file; }
};

std::vector<uint8_t> BundleBytes(const TestBundle& bundle);
// The manifest of a set, entries in the given order.
UpdateManifest ManifestOf(int32_t version, const std::vector<TestBundle>& bundles);

// What one run of the update engine reported.
struct UpdateRun {
    std::vector<LoadingItem> progress;
    int completes = 0;
    std::vector<std::string> exceptions;
    // The preference "Version" (or "<unset>") and curDataSize as each progress report came.
    std::vector<std::string> preferenceAtProgress;
    std::vector<int64_t> dataSizeAtProgress;
};

class UpdateFixture : public ::testing::Test {
protected:
    UpdateFixture();
    ~UpdateFixture() override;

    // Writes <folder>/UpdateManifest.txt and <folder>/AssetBundles/ (bundles and the bundle manifest).
    static UpdateManifest WriteSet(const std::filesystem::path& folder, int32_t version,
                                   const std::vector<TestBundle>& bundles);
    UpdateManifest WritePackaged(int32_t version, const std::vector<TestBundle>& bundles);
    // The server's set, signed with the fixture's key.
    UpdateManifest WriteRemote(int32_t version, const std::vector<TestBundle>& bundles);
    // Stores the set's bundles in the bundle cache, as an earlier install would have left them.
    void StoreInCache(const std::vector<TestBundle>& bundles);

    std::filesystem::path Packaged() const { return root / "packaged"; }
    std::filesystem::path ServerAndroid() const { return server.Root() / "Android"; }
    std::string RemoteAddress() const;
    int BundleHits(const std::string& name) const { return server.Hits("Android/AssetBundles/" + name); }
    static std::optional<std::string> Preference();

    // The engine as the driver makes it, verifying against the fixture's key.
    std::unique_ptr<AssetBundleUpdate> MakeUpdate() const;
    // Starts Start like the driver: every failure clears `proceed` and sets TryContinue to a
    // predicate reading it. run and update must outlive the routine.
    engine::RoutineId StartUpdate(AssetBundleUpdate& update, UpdateRun& run,
                                  const std::function<void()>& onComplete = {});
    // StartUpdate, then steps frames until it ends.
    UpdateRun RunStart(AssetBundleUpdate& update, const std::function<void()>& onComplete = {});
    // Steps exactly n frames.
    void StepFrames(int n);
    // Steps frames until the routine ends or `until` holds (when given); false on time-out.
    bool StepUntil(engine::RoutineId id, const std::function<bool()>& until = {}, int maxSeconds = 20);

    // Names of the registered bundles (sorted) with the text of their "<name>/data" asset.
    static std::map<std::string, std::string> Registry();
    std::vector<std::string> Decisions() const;

    static const engine::ContentKeyPair& Keys();

    TempDir root;
    ContentServer server{root / "server"};
    LogCapture log;
    engine::Player player;
    // The driver's dialog answer: failed steps wait until this is true.
    bool proceed = false;
};

}  // namespace keel::test
