/*
 * Moves a release from trial to known good or bad: each step loads the whole record, changes it
 * and writes it back. ResolveAtStart has to run before Begin in a process, because any trial it
 * finds is taken for one that an earlier process left unfinished. BadOf, KnownGood, StandInFor and
 * Decide read the same record to choose the set to start from. Manifests are compared by their
 * whole JSON text, not by version, so different content under the same version number is a
 * different release.
 */
#include "shell/startup/ReleaseTrial.h"

#include <fmt/format.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "engine/assets/BundleCache.h"
#include "engine/assets/Caching.h"
#include "engine/core/Log.h"
#include "shell/resources/AssetBundleLoader.h"
#include "shell/startup/ManifestAbi.h"

namespace keel {
namespace {

using Json = nlohmann::json;

// The version a manifest text names, 0 for a text that is not a manifest.
int32_t VersionOf(const std::string& manifest) {
    const auto parsed = UpdateManifest::TryFromJson(manifest);
    return parsed ? parsed->Version : 0;
}

}  // namespace

// Clears the cached set, both messages and the loader's hook first, so nothing from an earlier
// record file outlives the switch.
void ReleaseTrial::SetRecordFile(std::filesystem::path file) {
    file_ = std::move(file);
    knownGood_.reset();
    stopReason.clear();
    fallbackNotice.clear();
    // A bundle delivered for a newer set never pushes the known-good set's version out of the cache.
    AssetBundleLoader::pinnedVersion = nullptr;
    if (file_.empty()) return;
    // The hook asks KnownGood on each call instead of keeping a copy, so it follows the set that a
    // later Pass records. The item points into the local good, so its hash is taken before that
    // goes out of scope.
    AssetBundleLoader::pinnedVersion = [](std::string_view name) -> std::optional<engine::Hash128> {
        const auto good = KnownGood();
        const UpdateItem* item = good && good->Items ? good->Items->find(name) : nullptr;
        if (item == nullptr) return std::nullopt;
        return item->GetHash();
    };
}

ReleaseTrial::Record ReleaseTrial::Read() {
    Record record;
    if (!Active()) return record;
    std::ifstream in(file_, std::ios::binary);
    if (!in) return record;
    std::ostringstream text;
    text << in.rdbuf();
    try {
        const Json json = Json::parse(text.str());
        if (json.contains("trial") && json["trial"].is_string()) record.trial = json["trial"].get<std::string>();
        if (json.contains("trialCause") && json["trialCause"].is_string())
            record.trialCause = json["trialCause"].get<std::string>();
        if (json.contains("knownGood") && json["knownGood"].is_string())
            record.knownGood = json["knownGood"].get<std::string>();
        // A top-level member of another type is passed over, but a bad entry that lacks a field or
        // holds the wrong type throws and discards the whole record.
        if (json.contains("bad") && json["bad"].is_array())
            for (const Json& entry : json["bad"])
                record.bad.push_back({entry.at("version").get<int32_t>(), entry.at("manifest").get<std::string>(),
                                      entry.at("cause").get<std::string>()});
    } catch (const Json::exception& e) {
        engine::Log::Error(fmt::format("{} is damaged and is ignored: {}", file_.string(), e.what()));
        return {};
    }
    return record;
}

void ReleaseTrial::Write(const Record& record) {
    if (!Active()) return;
    // Dropped before the file is touched, so the next KnownGood reads the disk again whether or
    // not this write succeeds.
    knownGood_.reset();
    Json json = Json::object();
    if (record.trial) json["trial"] = *record.trial;
    if (!record.trialCause.empty()) json["trialCause"] = record.trialCause;
    if (record.knownGood) json["knownGood"] = *record.knownGood;
    json["bad"] = Json::array();
    for (const BadRelease& bad : record.bad)
        json["bad"].push_back({{"version", bad.version}, {"manifest", bad.manifest}, {"cause", bad.cause}});
    const std::filesystem::path temporary = file_.string() + ".tmp";
    {
        // The inner block closes the stream before the rename, since an open file can block
        // renaming on Windows. A failed write returns here and leaves the previous record in
        // place.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << json.dump();
        out.flush();
        if (!out) {
            engine::Log::Error(fmt::format("cannot write {}", temporary.string()));
            return;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, file_, error);
    if (error) engine::Log::Error(fmt::format("cannot replace {}: {}", file_.string(), error.message()));
}

namespace {

// Requires a trial in the record, as the optional is dereferenced unchecked; the callers test for
// it first. Only the record in memory changes, so the caller must Write it.
void MarkBad(ReleaseTrial::Record& record, std::string cause) {
    const std::string manifest = *std::exchange(record.trial, std::nullopt);
    record.trialCause.clear();
    const int32_t version = VersionOf(manifest);
    engine::Log::Error(fmt::format("content version {} failed its trial: {}", version, cause));
    // A release that fails again loses its old entry and moves to the newest end, so it fills one
    // place in the list. With eight entries kept, a ninth distinct failure drops the oldest.
    std::erase_if(record.bad, [&](const ReleaseTrial::BadRelease& bad) { return bad.manifest == manifest; });
    record.bad.push_back({version, manifest, std::move(cause)});
    if (record.bad.size() > ReleaseTrial::kBadKept) record.bad.erase(record.bad.begin());
    // A set that once ran well and now fails is no longer one to fall back to.
    if (record.knownGood == manifest) record.knownGood.reset();
}

}  // namespace

void ReleaseTrial::ResolveAtStart() {
    Record record = Read();
    if (!record.trial) return;
    // Copied out of the record before MarkBad, which clears trialCause.
    std::string cause = record.trialCause.empty()
                            ? std::string("the player ended during its trial (it crashed or was killed)")
                            : record.trialCause;
    MarkBad(record, std::move(cause));
    Write(record);
}

void ReleaseTrial::Begin(const std::string& manifest) {
    if (!Active()) return;
    Record record = Read();
    // Known good already: nothing to try again.
    if (record.knownGood == manifest) return;
    // Replaces a trial that is still recorded without marking it bad; ResolveAtStart is the step
    // that judges a leftover one.
    record.trial = manifest;
    record.trialCause.clear();
    Write(record);
}

// Keeps a single known-good set: the one that passed overwrites the one before it. Without a trial
// the record stays untouched.
void ReleaseTrial::Pass() {
    Record record = Read();
    if (!record.trial) return;
    engine::Log::Info(fmt::format("content version {} is known good", VersionOf(*record.trial)));
    record.knownGood = std::exchange(record.trial, std::nullopt);
    record.trialCause.clear();
    Write(record);
}

// With no trial in the record, for instance after Pass, the cause is dropped and the known-good
// set stays.
void ReleaseTrial::Fail(const std::string& cause) {
    Record record = Read();
    if (!record.trial) return;
    MarkBad(record, cause);
    Write(record);
}

std::optional<ReleaseTrial::BadRelease> ReleaseTrial::BadOf(const UpdateManifest& manifest) {
    if (!Active()) return std::nullopt;
    // Rebuilt through ToJson, so spacing and members the reader skips, such as "Expires", play no
    // part in the match. Begin must therefore be given text in that same form.
    const std::string text = manifest.ToJson();
    for (const BadRelease& bad : Read().bad)
        if (bad.manifest == text) return bad;
    return std::nullopt;
}

std::optional<UpdateManifest> ReleaseTrial::KnownGood() {
    if (!Active()) return std::nullopt;
    // The outer optional also remembers that there is no known-good set, so the file is not read
    // again for each bundle name the loader's hook asks about.
    if (!knownGood_) {
        const Record record = Read();
        knownGood_ = record.knownGood ? UpdateManifest::TryFromJson(*record.knownGood) : std::nullopt;
    }
    return *knownGood_;
}

void ReleaseTrial::SayFallBack(const UpdateManifest& good, const BadRelease& bad) {
    fallbackNotice = fmt::format("falling back to the known-good content version {}: version {} failed its trial: {}",
                                 good.Version, bad.version, bad.cause);
    engine::Log::Error(fallbackNotice);
}

// Has no remote manifest to turn to, so it asks the cache to verify each bundle, where Decide asks
// only whether it is present. One bundle that fails rules out the whole set.
std::optional<UpdateManifest> ReleaseTrial::StandInFor(const UpdateManifest& cached) {
    const auto bad = BadOf(cached);
    if (!bad) return std::nullopt;
    auto good = KnownGood();
    if (!good || !good->Items || BadOf(*good) || AbiMismatch(*good)) return std::nullopt;
    for (const auto& [name, item] : *good->Items)
        if (!engine::Caching::Cache().Verified(name, item.GetHash())) return std::nullopt;
    SayFallBack(*good, *bad);
    return good;
}

ReleaseTrial::Decision ReleaseTrial::Decide(const UpdateManifest& remote,
                                            const std::optional<UpdateManifest>& installed) {
    if (!Active()) return {};
    const auto badRemote = BadOf(remote);
    const auto badInstalled = installed ? BadOf(*installed) : std::nullopt;
    // From here on at least one of the two is bad. If the remote one is not, badInstalled is set,
    // which means installed holds a value and can be dereferenced below. With a bad version 7
    // installed, a good remote 8 installs as usual, while a remote 6, or another manifest numbered
    // 7, goes on to the fall-back.
    if (!badRemote && !badInstalled) return {};
    // The server offers a different manifest, newer than the failed set: it installs as usual.
    if (!badRemote && remote.Version > installed->Version) return {};
    const BadRelease& bad = badRemote ? *badRemote : *badInstalled;
    auto good = KnownGood();
    // The known-good set stands in only while the cache holds all of it (a player upgrade clears
    // the cache); its bundles are hash-checked again as they load.
    const auto cached = [](const UpdateManifest& set) {
        if (!set.Items) return false;
        for (const auto& [name, item] : *set.Items)
            if (!engine::Caching::Cache().Contains(name, item.GetHash())) return false;
        return true;
    };
    // Nor does a known-good set of an earlier player that this one cannot run.
    if (good && !BadOf(*good) && cached(*good) && !AbiMismatch(*good)) {
        SayFallBack(*good, bad);
        return {Choice::KnownGood, std::move(good)};
    }
    stopReason = fmt::format("content version {} failed its trial and no known-good version is installed: {}",
                             bad.version, bad.cause);
    engine::Log::Error(stopReason);
    return {Choice::Stop, std::nullopt};
}

}  // namespace keel
