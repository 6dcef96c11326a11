#pragma once
// The update engine: reads the remote and the packaged update manifest, compares them with the
// cache manifest kept in the preference "Version", and loads every bundle of the chosen source
// (bundle cache, packaged content or content server) into the bundle registry, reporting
// progress after each bundle.
//
// Every step that reads a file or the network repeats until it succeeds: a failure is logged and
// handed to onException, then the step waits until TryContinue holds (tested once per frame) when
// the driver holds it there, and goes again at once once it is answered. A repeat that nobody
// holds (no TryContinue, or one that already holds) waits its back-off first (RetryBackOff:
// capped exponential with jitter, on the frames' real time), so an unattended step never floods
// a server; the frames, and the transfers already started, go on meanwhile. The engine sets no
// attempt limit; whoever answers the dialog can (the player's --auto-retry-limit).
//
// A packaged or cached copy that fails is fetched from the server only when the remote manifest
// lists that bundle under the same hash; any other server request would only fetch bytes that
// fail their hash check. Otherwise the failure is the step's own and is reported as such (a
// bundle the remote source brings anyway is left out of the packaged pass before it).
//
// Safety: the remote manifest is used only once UpdateManifest.txt.sig verifies it against the
// content public key, or against the keys of the content key list in force (ContentKeyList), and
// its expiry, when it has one, has not passed (ManifestExpiry); every bundle is requested
// versioned by its manifest hash, so its bytes are hash-checked before they are cached or
// registered, whichever source they come from.
//
// Several content servers: a step whose request its server fails goes on at once with the next
// server, and is reported only once every server has failed it (ContentServers).
//
// The transfer statistics are process-wide: the hash-versioned bundle load writes the speed and
// the received count, the remote source the size of the bundle it fetches, and the start-up
// driver shows them. Main thread only (a start from the cache hashes its bundles on worker threads
// of its own, see CacheVerifier); the engine must outlive the routines it hands out.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleManifest.h"
#include "engine/core/Routine.h"
#include "engine/math/Hash128.h"
#include "engine/web/Status.h"
#include "engine/web/WebRequest.h"
#include "shell/resources/FixedLoading.h"
#include "shell/resources/LoadingItem.h"
#include "shell/resources/TransferSpeed.h"
#include "shell/resources/TransferStatistics.h"
#include "shell/startup/ContentServers.h"
#include "shell/startup/RetryBackOff.h"
#include "shell/startup/UpdateManifest.h"

namespace keel {

class FrameBudget;

// The engine step a reported failure belongs to.
enum class UpdateStep { Unknown, RemoteManifest, LocalManifest, BundleManifest, Bundle, Size, Space };

// "remote manifest", "bundle", …
std::string_view UpdateStepName(UpdateStep step);

// A failure the engine reported to the driver: the step, what it was working on (a manifest's
// address, a bundle's name), and the failure's cause and text.
struct UpdateFailure {
    UpdateStep step = UpdateStep::Unknown;
    std::string subject;
    engine::Status status;
};

class AssetBundleUpdate {
public:
    using Bundle = std::shared_ptr<engine::AssetBundle>;
    using UpdateAction = std::function<void(const LoadingItem&)>;
    using CompleteAction = std::function<void()>;
    using ExceptionAction = std::function<void(const std::string&)>;
    using BundleAction = std::function<void(Bundle)>;
    using ManifestAction = std::function<void(keel::UpdateManifest)>;
    using SizesAction = std::function<void(std::vector<int64_t>)>;
    using Queue = FixedLoading<UpdateItem, Bundle>;
    using Items = std::shared_ptr<const UpdateItemMap>;

    // The preference that holds the cache manifest's text.
    static constexpr std::string_view kVersionKey = "Version";
    // The preference that holds the content server that answered last (with several servers), so
    // that the next run asks it first.
    static constexpr std::string_view kServerKey = "ContentServer";

    // The transfer statistics under the names the logic module reads; each refers to its
    // TransferStatistics counter (written and read on the main thread only, see there):
    // bytes per second of the bundle transfer in progress, as last measured (never reset), written
    // by the hash-versioned bundle load;
    static inline int64_t& downloadSpeed = TransferStatistics::downloadSpeed;
    // size of the bundle the remote source is fetching now, written by the remote source;
    static inline int64_t& curDataSize = TransferStatistics::curDataSize;
    // bytes received so far by the hash-versioned bundle request in progress, written by that load.
    static inline int64_t& downloadSize = TransferStatistics::downloadSize;

    // "http://" + the content server address.
    std::string RemoteAddress;
    // RemoteAddress + "/Android".
    std::string RemoteAssetAddress;
    // The folder of the remote bundles (ends in "/").
    std::string RemoteAssetBundle;
    // The remote manifest.
    std::string RemoteAssetBundleConfig;
    // The packaged manifest: the packaged-content folder + "/UpdateManifest.txt".
    std::string UpdateManifest;
    // Set by the driver when a failure is reported; failed steps wait until it returns true.
    std::function<bool()> TryContinue;
    // What the remote source takes as already in the bundle cache.
    std::optional<keel::UpdateManifest> cacheManifest;

    AssetBundleUpdate(std::string remoteAddress, std::string localPath);
    virtual ~AssetBundleUpdate();
    AssetBundleUpdate(const AssetBundleUpdate&) = delete;
    AssetBundleUpdate& operator=(const AssetBundleUpdate&) = delete;

    // One content server, or several separated by "|" (see ContentServers): the addresses
    // above are built from the first; a request its server fails moves on to the next.
    void SetRemoteAddress(std::string_view remoteAddress);
    // The servers, and the one in use (the last that answered).
    const ContentServers& Servers() const { return servers_; }
    void SetLocalPath(std::string_view localPath);
    // The key the remote manifest must verify against (PEM, or base64 of the key); without a
    // call, the contentPublicKey setting is used.
    void SetContentPublicKey(std::string publicKey) { contentPublicKey_ = std::move(publicKey); }
    // Whether a remote manifest that cannot be had (unreachable, time-out, bad signature) lets a
    // whole and good cache start the game after the first failure; without a call, the
    // update.offlineStart setting decides (off by default).
    void SetOfflineStart(bool offlineStart) { offlineStart_ = offlineStart; }
    // How long past its expiry a remote manifest is still accepted; without a call, the
    // update.clockSkewSeconds setting (300).
    void SetClockSkew(std::chrono::seconds skew) { clockSkew_ = skew; }
    // Where the newest content key list is kept (see ContentKeyList); without a call, the
    // application's data folder.
    void SetKeyListFolder(std::filesystem::path folder) { keyListFolder_ = std::move(folder); }
    // Bundle transfers the remote source keeps receiving at once: the queue's own and the ones it
    // starts ahead for the items after it (one that has its whole body and is only being stored, or
    // waits for its turn, leaves its place to the next; a few per transfer are held so); bundles
    // are still registered and reported in queue order. Without a call, the update.parallelTransfers
    // setting (4).
    void SetParallelTransfers(int transfers) { parallelTransfers_ = transfers; }
    // The share of each frame the update's main-thread work takes together (sending transfers,
    // waiting for them, registering bundles and reporting progress, opening cached bundles)
    // before it waits for the next frame; without a call, the update.frameBudgetMs setting (8).
    // Set before Start.
    void SetFrameBudget(std::chrono::milliseconds budget) { frameBudgetMs_ = static_cast<int>(budget.count()); }
    // The clock that share is measured with; without a call, the steady clock (tests drive one by
    // hand). Set before Start.
    void SetFrameClock(std::function<std::chrono::steady_clock::time_point()> now) { frameClock_ = std::move(now); }
    // Threads that hash the cached bundles of a start from the cache ahead of the main thread,
    // which then only opens and registers them; 0 hashes each on the main thread as it opens it.
    void SetVerifyWorkers(int workers) { verifyWorkers_ = workers; }
    // The back-off of unattended repeats, and the seed its jitter is drawn from (without a call:
    // the default policy and a seed from the system's entropy).
    // For a launch no person watches (keel-player --auto-retry sets kUnattendedRepeats): how often
    // a read of the remote manifest or its signature that failed as a struggling server fails is
    // sent again soon (from a sixteenth of the first back-off) before the step counts as failed,
    // once per update. A fleet of unattended players so rides out a server's transient failures
    // without the step's back-off. 0, the default: every failure is the step's, and a retry dialog
    // shows it at once.
    static constexpr int kUnattendedRepeats = 5;
    static inline int unattendedRepeats = 0;

    void SetRetryBackOff(RetryBackOff::Policy policy, uint64_t seed) {
        retryPolicy_ = policy;
        random_.seed(seed);
    }

    // The decision routine: chooses the source and loads it; onUpdate after every bundle,
    // onComplete once the chosen source has loaded all of its bundles, onException with the
    // error text of a step that failed and will be repeated. Any action may be empty.
    engine::Routine Start(UpdateAction onUpdate, CompleteAction onComplete, ExceptionAction onException);
    // Loads every packaged bundle of the manifest, dependencies first.
    engine::Routine LoadLocalPackage(keel::UpdateManifest localManifest, UpdateAction onUpdate,
                                     CompleteAction onComplete, ExceptionAction onException);

    // The bundle-cache folder, or none while the cache has none.
    static std::optional<std::string> GetCache();

    // The last failure handed to onException, or none before the first.
    const std::optional<UpdateFailure>& LastFailure() const { return lastFailure_; }
    // While a failed step waits for its automatic repeat: when it goes again, in the frames' real
    // time (engine::Time::RealtimeSinceStartupAsDouble); none otherwise.
    std::optional<double> RetryDue() const { return retryDue_; }

protected:
    // One try of a step: reports its outcome there; a success ends the step.
    using Attempt = std::function<engine::Routine(engine::Status& outcome)>;
    // What a failed attempt leads to before the next one (log lines, onException, a new address).
    using Report = std::function<void(const engine::Status& failure)>;

    // The retry protocol around one step: attempts until one succeeds, reporting each failure and
    // waiting on TryContinue between attempts when it is set (unless told not to).
    engine::Routine Retry(Attempt attempt, Report report, bool waitForTryContinue = true);

    // Reads a manifest; a signed one is delivered only when its signature verifies. A text that
    // is not a manifest is logged and delivers nothing.
    engine::Routine LoadConfig(std::string path, ExceptionAction onException, ManifestAction callback,
                               bool requireSignature = false);
    // The packaged bundle manifest bundle (not registered).
    engine::Routine LoadAssetBundleManifest(ExceptionAction onException, BundleAction callback);

    std::unique_ptr<Queue> CreateFixedLoading(const UpdateItemMap& dictionary, UpdateAction onUpdate,
                                              CompleteAction onComplete, OnHandle<UpdateItem, Bundle> onHandle);
    engine::Routine LoadDependencies(UpdateItem item, BundleAction result,
                                     std::shared_ptr<engine::BundleManifest> assetBundleManifest,
                                     ExceptionAction onException, Items localItems);
    engine::Routine LoadCachePackage(keel::UpdateManifest localManifest, UpdateAction onUpdate,
                                     CompleteAction onComplete, ExceptionAction onException);
    // One bundle of the remote manifest: from the bundle cache when the cache manifest has it
    // under the same hash, otherwise from the server.
    engine::Routine Download(UpdateItem updateManifest, BundleAction callback, ExceptionAction onException);
    // One bundle from a folder, versioned by its hash in items; a failure there switches to the
    // server for the rest of this load, and only server failures are reported.
    engine::Routine LoadAssetBundle(std::string path, std::string packageName, Items items, BundleAction callback,
                                    ExceptionAction onException);
    // Free bytes where the bundle cache lies, or none when unknown (then nothing is checked).
    virtual std::optional<uint64_t> FreeSpace() const;
    // Waits until the bundles the remote source must fetch fit on the cache's disk with a margin:
    // a shortfall is one reported failure per attempt, not a download that fails at its end.
    engine::Routine RequireSpace(const keel::UpdateManifest& remote, ExceptionAction onException);
    // The remote sizes of the items, in order; a failed size request is reported and
    // repeated after its back-off (this step never waits on TryContinue).
    engine::Routine PackageSize(std::vector<UpdateItem> updateManifests, SizesAction callback,
                                ExceptionAction onException);

private:
    static std::optional<keel::UpdateManifest> ReadCacheManifest();
    engine::Routine LoadRemote(keel::UpdateManifest remote, keel::UpdateManifest local, bool firstStart,
                               UpdateAction onUpdate, CompleteAction onComplete, ExceptionAction onException);
    engine::Routine RequireManifest(std::string path, bool requireSignature, ExceptionAction onException,
                                    keel::UpdateManifest& out);
    engine::Routine AttemptRequiredManifest(std::string path, bool requireSignature, ExceptionAction onException,
                                            keel::UpdateManifest& out, engine::Status& outcome);
    struct ManifestHalves;
    engine::Routine AttemptConfig(std::string path, bool requireSignature, ManifestAction callback,
                                  ManifestHalves& kept, engine::Status& outcome);
    engine::Routine ReadManifestText(std::string path, bool requireSignature, ManifestHalves& kept,
                                     engine::Status& outcome, std::string& text);
    engine::Routine AttemptDownload(UpdateItem item, std::optional<std::string> cache, BundleAction callback,
                                    ExceptionAction onException, engine::Status& outcome);
    static engine::Routine AttemptBundle(std::string folder, std::string name, engine::Hash128 hash, uint64_t maxBody,
                                         BundleAction callback, engine::Status& outcome,
                                         std::optional<engine::Hash128> alsoKeep = std::nullopt);
    static engine::Routine AttemptBundleManifest(std::string folder, BundleAction callback, engine::Status& outcome);
    static engine::Routine AttemptSize(std::string url, std::vector<int64_t>& sizes, engine::Status& outcome);
    // Logs the failure, notes it as the last one and hands shown (its text unless given) to onException.
    void Raise(UpdateStep step, std::string subject, const engine::Status& failure, const ExceptionAction& onException,
               std::optional<std::string> shown = std::nullopt);
    UpdateStep ManifestStep(std::string_view path) const;
    // Bytes the remote source will fetch: the items the cache manifest does not hold at their hash.
    int64_t BytesToFetch(const keel::UpdateManifest& remote) const;
    // Drops cache entries the manifest does not list (logged when there were any).
    static void KeepOnlyListed(const keel::UpdateManifest& manifest);
    std::string ContentPublicKey() const;
    std::chrono::seconds ClockSkew() const;
    std::filesystem::path KeyListFolder() const;
    // Notes the server in use in the preference when it is not the one noted already.
    void NoteServer();

    bool OfflineStart() const;
    enum class Source { Cache, Package, Server };
    // Where the remote source takes an item from.
    Source SourceOf(const UpdateItem& item, bool haveCache) const;
    // Starts transfers for the server items after the queue's current one, up to the limit.
    void FetchAhead();
    // Flushes what the transfers sent ahead store, on a thread of its own, once all of them have ended.
    void EarlyFlush();
    // The frame budget of the set-up call, else of the settings.
    std::chrono::milliseconds FrameBudgetOf() const;
    // Hashes the cache manifest's entries on worker threads within the frame budget, ahead of WholeCache.
    engine::Routine HashCacheAhead();
    // One cached bundle, once the frame's budget has room and the verifier (when there is one)
    // has hashed it.
    struct WarmStart;
    engine::Routine LoadWithinBudget(std::shared_ptr<WarmStart> warm, std::string folder, std::string name, Items items,
                                     BundleAction result, ExceptionAction onException);
    // Keeps the window of transfers started ahead full, every frame, while the remote load runs.
    engine::Routine KeepFetchingAhead();
    static engine::Routine AttemptStarted(engine::WebRequest request, std::string name, engine::Hash128 hash,
                                          BundleAction callback, engine::Status& outcome);
    // The cache manifest when the cache holds every one of its bundles and each verifies.
    static std::optional<keel::UpdateManifest> WholeCache();
    engine::Routine StartOffline(keel::UpdateManifest cached, engine::Status failure, UpdateAction onUpdate,
                                 CompleteAction onComplete, ExceptionAction onException);
    // Whether the packaged folder holds the bundle manifest and every bundle of the set at its size.
    static bool PackagedWhole(const keel::UpdateManifest& local);
    engine::Routine StartOfflinePackaged(keel::UpdateManifest local, std::optional<keel::UpdateManifest> cached,
                                         engine::Status failure, UpdateAction onUpdate, CompleteAction onComplete,
                                         ExceptionAction onException);
    // Sends a failed transfer held ahead again after its back-off, a few times, before its turn.
    engine::Routine RepeatFailedAhead();
    // Whether the transfer held ahead for the name is on the wire, or failed with a background
    // repeat still to come.
    bool RepeatComing(const std::string& name) const;
    // At the name's turn: until its transfer held ahead has ended and no background repeat is to come.
    engine::Routine AwaitHeldAhead(std::string name, TransferSpeed& speed);
    // The policy of the quick repeats (held-ahead transfers, an unattended start's manifest
    // reads): the step's, from a kAheadShare of its first wait.
    RetryPolicy QuickPolicy() const;
    // The versioned GET of an entry's bundle from the server in use, not yet sent.
    engine::WebRequest BundleRequest(const UpdateItem& item) const;
    // Whether the verified remote manifest lists the bundle under that hash (no: never asked for it).
    bool ServerLists(const std::string& name, const engine::Hash128& hash) const;
    // The hash the remote manifest lists for the name, if it lists it.
    std::optional<engine::Hash128> RemoteHash(const std::string& name) const;
    // The share of each frame the update's main-thread work takes, all of it together.
    FrameBudget& StepBudget();
    engine::WebRequest SendRead(const std::string& url, uint64_t maxBody) const;
    engine::Routine ReceiveWithinBudget(engine::WebRequest& request, engine::Status& outcome, std::string& text);
    engine::Routine ReceiveRepeating(std::string url, uint64_t maxBody, engine::WebRequest request,
                                     engine::Status& outcome, std::string& text);
    // Writes the cache manifest once the bundle cache has flushed what it stored (not at all when
    // it cannot: the next start then checks the cache again).
    void KeepCacheManifest(const keel::UpdateManifest& manifest);
    // KeepCacheManifest and KeepOnlyListed, timed.
    void Finish(const keel::UpdateManifest& manifest);
    // The room the flush after a queue's last item keeps for what ends the load (Finish, as long
    // as it took last time).
    std::chrono::steady_clock::duration Finishing() const;
    std::optional<std::chrono::steady_clock::duration> finishing_;
    std::optional<std::chrono::steady_clock::time_point> finishBegan_;
    // Flushes the bundle cache's stored bundles off the main thread, waiting within the frame's share.
    engine::Routine FlushStored();
    engine::Routine ThenFlushStored(engine::Routine work);
    engine::Routine AwaitFlush(std::future<engine::Status>& flushed);
    std::unique_ptr<FrameBudget> stepBudget_;

    std::optional<std::string> contentPublicKey_;
    std::optional<bool> offlineStart_;
    std::optional<std::chrono::seconds> clockSkew_;
    std::optional<std::filesystem::path> keyListFolder_;
    std::optional<int> parallelTransfers_;
    std::optional<int> frameBudgetMs_;
    std::function<std::chrono::steady_clock::time_point()> frameClock_;
    int verifyWorkers_ = 2;
    struct Ahead;
    std::unique_ptr<Ahead> ahead_;
    // While the first remote manifest read may give up for an offline start, and what it gave up on.
    bool offlineArmed_ = false;
    size_t offlineServersFailed_ = 0;
    // The server the preference names, as last read or written.
    std::string preferredServer_;
    ContentServers servers_;
    std::optional<engine::Status> offlineFailure_;
    std::optional<UpdateFailure> lastFailure_;
    // The packaged set, while the remote source runs: bundles it ships need no transfer.
    keel::UpdateManifest packagedManifest_;
    // The verified remote manifest of this run, once read: what the server may be asked for.
    std::optional<keel::UpdateManifest> remoteManifest_;
    // While the packaged set is loaded ahead of the remote source (a first start): a packaged
    // bundle that fails and that the server does not list at its hash is left out.
    bool packagedBeforeRemote_ = false;
    // The driver's error action of Start: steps run without one (the packaged pass) report there
    // a failure that no fallback can mend.
    ExceptionAction startException_;
    RetryBackOff::Policy retryPolicy_;
    std::optional<double> retryDue_;
    // The quick repeats of the remote manifest's reads this update (ReceiveRepeating).
    std::optional<RetryBackOff> quickManifest_;
    std::mt19937_64 random_{RetryBackOff::FreshSeed()};
};

}  // namespace keel
