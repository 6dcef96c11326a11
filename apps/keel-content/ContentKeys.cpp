/*
 * Makes signed lists of content keys and puts them into update manifests. MakeKeyList checks each
 * public key, reduces it to one line, signs the resulting text with the root key and writes
 * signature and list as two files. WithContentKeyList reads that pair back and adds both to a
 * manifest, once it has shown that the manifest's signing key is listed. The signature covers the
 * list's text byte for byte, so both paths pass that text on unchanged.
 */
#include "ContentKeys.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <nlohmann/json.hpp>

#include "ContentFiles.h"
#include "engine/assets/ContentSignature.h"
#include "shell/startup/ContentKeyList.h"
#include "shell/startup/ManifestMembers.h"
#include "shell/startup/ManifestVerifier.h"

namespace keel::content {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Appends instead of replacing the extension: ContentKeys.txt gives ContentKeys.txt.sig. Writer
// and reader both go through here, so they agree on the name.
fs::path SignatureOf(const fs::path& list) { return list.string() + ".sig"; }

// The key's PEM body on one line: base64 of its SubjectPublicKeyInfo, the form the list holds.
std::string OneLine(const std::string& pem) {
    std::string body;
    // The body lies between the first line break and the END marker, so pem needs both;
    // MakeKeyList passes in only a non-empty result of PublicKeyPem.
    const size_t begin = pem.find('\n');
    const size_t end = pem.find("-----END");
    for (char c : pem.substr(begin + 1, end - begin - 1))
        if (c != '\n' && c != '\r') body += c;
    return body;
}

// keyFile serves only the error message; the key itself comes in as text.
std::string SignWith(const std::string& key, std::string_view text, const fs::path& keyFile) {
    try {
        return engine::ContentSignature::Sign(key, text);
    } catch (const engine::SignatureError& e) {
        throw ContentError(keyFile.string() + ": " + e.what());
    }
}

// The sequence of the list already at path, or 0 when there is none that reads as a list.
int64_t ExistingSequence(const fs::path& path) {
    if (!fs::exists(path)) return 0;
    // With exceptions off, text that is not JSON parses to a discarded value, which is no object
    // and so counts as 0.
    const Json json = Json::parse(ReadFileText(path), nullptr, false);
    if (!json.is_object() || !json.contains("Sequence") || !json["Sequence"].is_number_integer()) return 0;
    return json["Sequence"].get<int64_t>();
}

}  // namespace

CLI::App* AddKeysCommand(CLI::App& app, KeyListOptions& options) {
    auto* command = app.add_subcommand(
        "keys", "Write a content key list (the keys that may sign manifests from now on) signed by the root key");
    // Starting at 1 keeps 0 free for ExistingSequence to mean "no list", which then never blocks a
    // new one.
    command->add_option("--sequence", options.sequence, "the list's number: higher than every list published before")
        ->required()
        ->check(CLI::Range(int64_t{1}, int64_t{INT64_MAX}));
    command->add_option("--root-key", options.rootKey, "the root private key (PEM): the pair of the players' key")
        ->required()
        ->check(CLI::ExistingFile);
    command->add_option("--pub", options.keys, "a public key (PEM) that may sign manifests; repeat for several")
        ->required()
        ->check(CLI::ExistingFile);
    command->add_option("--out", options.out, "the list file to write (ContentKeys.txt); its .sig goes beside it")
        ->required();
    return command;
}

int MakeKeyList(const KeyListOptions& options) {
    std::vector<std::string> keys;
    for (const fs::path& file : options.keys) {
        const std::string pem = ReadFileText(file);
        // Both tests must pass, since the body stored below is cut from what PublicKeyPem returns.
        // A bad key throws before anything is written.
        if (!engine::ContentSignature::IsPublicKey(pem) || ManifestVerifier::PublicKeyPem(pem).empty())
            throw ContentError(file.string() + " is not an Ed25519 public key (PEM)");
        keys.push_back(OneLine(ManifestVerifier::PublicKeyPem(pem)));
    }
    // With list 5 in place, --sequence 5 is refused as well as 4; 6 goes through.
    if (const int64_t existing = ExistingSequence(options.out); existing >= options.sequence)
        throw ContentError(options.out.string() + " holds list " + std::to_string(existing) +
                           ": players that have it pass over a list numbered " + std::to_string(options.sequence) +
                           "; give a higher --sequence");
    const std::string text = ContentKeyList::Text(options.sequence, keys);
    const std::string signature = SignWith(ReadFileText(options.rootKey), text, options.rootKey);
    if (options.out.has_parent_path()) fs::create_directories(options.out.parent_path());
    // The list goes last because ExistingSequence reads it: if writing the signature throws, the
    // old number still stands and the same --sequence can be given again.
    WriteFileAtomically(SignatureOf(options.out), signature);
    WriteFileAtomically(options.out, text);
    std::cout << "content key list " << options.sequence << " (" << keys.size() << " keys): " << options.out.string()
              << "\n";
    return 0;
}

std::string WithContentKeyList(std::string_view manifestJson, const fs::path& listFile,
                               const std::string& signingKeyPem) {
    const std::string text = ReadFileText(listFile);
    // Trailing line breaks are dropped from the signature only; the list's text stays as read,
    // because the signature covers it exactly.
    std::string signature = ReadFileText(SignatureOf(listFile));
    while (!signature.empty() && (signature.back() == '\n' || signature.back() == '\r')) signature.pop_back();
    const Json json = Json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("Keys") || !json["Keys"].is_array())
        throw ContentError(listFile.string() + " is not a content key list (keel-content keys writes one)");
    // The signing key's public half is in the list when one of its keys verifies what it signs.
    const std::string probe = SignWith(signingKeyPem, text, listFile);
    // Entries that are not strings, or that PublicKeyPem turns into nothing, are passed over. With
    // three keys of which the second matches, listed goes false, true, and the third is not
    // verified any more.
    bool listed = false;
    for (const Json& key : json["Keys"])
        if (key.is_string()) {
            const std::string pem = ManifestVerifier::PublicKeyPem(key.get<std::string>());
            listed = listed || (!pem.empty() && engine::ContentSignature::Verify(pem, text, probe));
        }
    if (!listed)
        throw ContentError(listFile.string() +
                           " does not name the key the manifest is signed with: players that keep the list would "
                           "refuse the manifest");
    // The list travels as a JSON string, not as a nested object, so its exact bytes can be
    // recovered for checking the signature. This changes the manifest's text, so the manifest must
    // be signed after this call.
    const std::string carried = WithRootMember(manifestJson, kKeyListMember, JsonString(text));
    return WithRootMember(carried, kKeyListSignatureMember, JsonString(signature));
}

}  // namespace keel::content
