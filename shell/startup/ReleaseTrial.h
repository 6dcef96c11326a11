#pragma once
// The trial of a content release and the last known-good set, kept in a small record file in the
// data folder ("release-trial.json", replaced atomically on every change).
//
// Before the logic module of content version V is handed over, V is put on trial. V becomes known
// good once the module has taken over and run update.trialSeconds without the player failing (or
// quit on its own before that); its manifest is then the known-good set. A start that finds a
// version still on trial (the process died, exited 3, or the module threw in its first frames)
// marks it bad with the cause it saw. The update engine does not install a bad manifest again,
// and when the installed set is bad it falls back to the known-good set, whose bundles the cache
// clean-up keeps.
//
// Inert until SetRecordFile is called (the player does, with its data folder): tests of the engine
// that run without a player record nothing. Main thread only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/startup/UpdateManifest.h"

namespace keel {

class ReleaseTrial {
public:
    static constexpr const char* kFileName = "release-trial.json";

    struct BadRelease {
        int32_t version = 0;
        std::string manifest;  // the manifest's JSON text (UpdateManifest::ToJson)
        std::string cause;
    };
    struct Record {
        // The manifest text of the version on trial, and what was seen to fail it, if anything.
        std::optional<std::string> trial;
        std::string trialCause;
        std::optional<std::string> knownGood;
        std::vector<BadRelease> bad;  // newest last, at most kBadKept
    };
    static constexpr size_t kBadKept = 8;

    // The record file; an empty path makes everything inert again.
    static void SetRecordFile(std::filesystem::path file);
    static bool Active() { return !file_.empty(); }

    // The record as stored (empty when there is no file or it cannot be read; a damaged file is
    // logged and counts as none).
    static Record Read();
    // Writes a temporary file beside the record and renames it over it.
    static void Write(const Record& record);

    // At start: a version still on trial failed it; marks it bad (logged with its cause).
    static void ResolveAtStart();
    // Puts the installed set (the manifest text) on trial, before its module is handed over.
    static void Begin(const std::string& manifest);
    // The module took over and ran its trial: the set on trial becomes known good.
    static void Pass();
    // The player saw the hand-over fail: the cause is kept with the set on trial, which is
    // marked bad at once (the next start would find it on trial anyway).
    static void Fail(const std::string& cause);

    // The failed release this manifest is, if it is one (same text).
    static std::optional<BadRelease> BadOf(const UpdateManifest& manifest);
    // The known-good set, if there is one.
    static std::optional<UpdateManifest> KnownGood();

    // What the update engine does about failed releases, given the verified remote manifest and
    // the installed set: go on as usual, start from the known-good set in the cache instead
    // (logged, and noted for the update screen), or stop (stopReason says why).
    enum class Choice { Usual, KnownGood, Stop };
    struct Decision {
        Choice choice = Choice::Usual;
        std::optional<UpdateManifest> knownGood;
    };
    static Decision Decide(const UpdateManifest& remote, const std::optional<UpdateManifest>& installed);

    // For a start without the remote manifest: the known-good set in place of the cached set
    // when that one failed its trial and every bundle of the known-good set is cached and
    // verifies (logged and noted as a fall-back); none when it cannot stand in.
    static std::optional<UpdateManifest> StandInFor(const UpdateManifest& cached);

    // Set by the update engine when a bad release leaves nothing to start (no known-good set):
    // the player exits 3 with it.
    static inline std::string stopReason;
    // Set by the update engine when it falls back: what the update screen's text line shows.
    static inline std::string fallbackNotice;

private:
    // Logs the fall-back from a failed release and keeps its text for the update screen.
    static void SayFallBack(const UpdateManifest& good, const BadRelease& bad);

    static inline std::filesystem::path file_;
    // The known-good set as last read or written (outer empty: not read yet).
    static inline std::optional<std::optional<UpdateManifest>> knownGood_;
};

}  // namespace keel
