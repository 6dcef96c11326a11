#pragma once
// Signing-key rotation on the content tool's side. `keel-content keys` writes a content key list
// (ContentKeys.txt: the keys that may sign manifests from now on, under a sequence number) and
// its signature by the root key, the one built into the players (ContentKeys.txt.sig).
// `keel-content build --key-list ContentKeys.txt` then carries the list and its signature inside
// the manifest it signs, where players take it from (see shell/startup/ContentKeyList.h).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace keel::content {

struct KeyListOptions {
    int64_t sequence = 0;
    std::filesystem::path rootKey;            // the root private key (PEM)
    std::vector<std::filesystem::path> keys;  // public keys (PEM) that may sign manifests
    std::filesystem::path out;                // the list file; its signature goes beside it (.sig)
};

// Adds the "keys" command, filling options when it is given.
CLI::App* AddKeysCommand(CLI::App& app, KeyListOptions& options);
// Writes the list and its signature; throws ContentError naming the file and the fault (a key
// that is not a public key, a root key that cannot sign, an existing list at --out with the same
// or a higher sequence: players would pass the new one over).
int MakeKeyList(const KeyListOptions& options);

// The manifest text with the list at listFile (and listFile.sig) as its "KeyList" and
// "KeyListSignature" members; throws ContentError when the list cannot be read or does not
// name the public half of signingKeyPem (players holding it would refuse the manifest).
std::string WithContentKeyList(std::string_view manifestJson, const std::filesystem::path& listFile,
                               const std::string& signingKeyPem);

}  // namespace keel::content
