#pragma once
// Signing-key rotation. The player's built-in contentPublicKey is the root key: besides signing
// manifests itself, it signs a content key list, which names the keys that may sign manifests
// from then on. A list is the JSON text {"Sequence": N, "Keys": ["<key>", ...]} (each key PEM,
// or base64 of its SubjectPublicKeyInfo or of its 32 raw bytes), signed as its exact bytes.
//
// A manifest carries the list the publisher signs under as two root members, "KeyList" (the
// list's text) and "KeyListSignature" (base64 of the root key's Ed25519 signature of it); older
// players skip both. The player keeps the newest valid list it has seen in its data folder
// (ContentKeys.txt, written atomically) and never goes back to an older one: a list whose
// sequence is lower than the kept one is passed over. With a kept or carried list, a manifest
// must verify against one of its keys, so a key left out of a newer list is revoked; without
// any, against the root key alone.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/web/Status.h"

namespace keel {

inline constexpr std::string_view kKeyListMember = "KeyList";
inline constexpr std::string_view kKeyListSignatureMember = "KeyListSignature";

struct ContentKeyList {
    int64_t sequence = 0;
    std::vector<std::string> keys;  // PEM
    std::string text;               // the signed bytes
    std::string signature;

    // The list in its text, refused (BadContent, naming the fault) unless it is the list form
    // with a sequence of 1 or more, at least one key, every key usable, and its signature by the
    // root key verifies.
    static std::optional<ContentKeyList> Read(std::string_view text, std::string_view signature,
                                              std::string_view rootKey, engine::Status& why);
    // The list text of keys (each given in any accepted form) under the sequence.
    static std::string Text(int64_t sequence, const std::vector<std::string>& keys);
};

// Where the newest list is kept: <folder>/ContentKeys.txt, the signature on its first line and
// the list's text after it.
class ContentKeyStore {
public:
    static constexpr std::string_view kFileName = "ContentKeys.txt";

    explicit ContentKeyStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // The kept list, when there is one that still verifies against the root key (one that does
    // not is logged and counts as none).
    std::optional<ContentKeyList> Load(std::string_view rootKey) const;
    // Replaces the kept list: a temporary file, flushed, renamed over it.
    engine::Status Save(const ContentKeyList& list) const;

private:
    std::filesystem::path folder_;
};

// The signature check of a remote manifest under the root key and the key lists: takes the
// list the manifest carries when it is newer than the kept one (keeping it), then verifies the
// manifest against the keys in force. Success, or why the manifest is refused (BadContent).
engine::Status CheckManifestSignature(std::string_view manifest, std::string_view signature, std::string_view rootKey,
                                      const ContentKeyStore& store);

}  // namespace keel
