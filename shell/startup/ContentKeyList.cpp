/*
 * Decides which keys may sign an update manifest and checks the manifest against them.
 * CheckManifestSignature loads the kept list through ContentKeyStore, reads the one the manifest
 * carries, goes on with the newer and then verifies the manifest. Both lists pass through
 * ContentKeyList::Read, which checks the root key's signature each time, so a kept file that was
 * altered on disk counts as no list. Text builds the form that Read parses.
 */
#include "shell/startup/ContentKeyList.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/assets/ContentSignature.h"
#include "engine/core/Log.h"
#include "shell/startup/ManifestMembers.h"
#include "shell/startup/ManifestVerifier.h"

namespace keel {
namespace {

using engine::FailureCause;
using engine::Log;
using engine::Status;
using Json = nlohmann::json;

// A list holds a few keys; anything much larger is not one.
constexpr size_t kMaxListBytes = size_t{64} << 10;

Status Refused(std::string text) { return Status::Fail(FailureCause::BadContent, std::move(text)); }

// Writes the whole text to path and flushes it to the disk; false on any failure.
bool WriteFlushed(const std::filesystem::path& path, std::string_view text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    // fflush hands the stdio buffer to the kernel, and only then can fsync bring it to the disk,
    // so the order matters.
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0 &&
              ::fsync(fileno(file)) == 0;
    // fclose stands first in the expression so that it runs, and frees the stream, even after a
    // failed write.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

}  // namespace

std::optional<ContentKeyList> ContentKeyList::Read(std::string_view text, std::string_view signature,
                                                   std::string_view rootKey, Status& why) {
    const std::string rootPem = ManifestVerifier::PublicKeyPem(rootKey);
    if (rootPem.empty()) {
        why = Refused("the content key list cannot be checked: no usable content public key is configured");
        return std::nullopt;
    }
    if (text.size() > kMaxListBytes) {
        why = Refused(fmt::format("the content key list is larger than {} bytes", kMaxListBytes));
        return std::nullopt;
    }
    // The signature covers the exact bytes, so it is checked before any parsing: the JSON below is
    // read only from text the root key signed.
    if (!engine::ContentSignature::Verify(rootPem, text, signature)) {
        why = Refused("the content key list does not verify against the content public key");
        return std::nullopt;
    }
    ContentKeyList list;
    // With exceptions off, malformed JSON gives a discarded value, which is no object and so falls
    // into the refusal below.
    const Json json = Json::parse(text, nullptr, false);
    const auto sequence = json.is_object() ? json.find("Sequence") : Json::const_iterator();
    const auto keys = json.is_object() ? json.find("Keys") : Json::const_iterator();
    // The order of the tests matters: the iterators are compared only once json is known to be an
    // object, and the sequence is read only once it is known to be an integer.
    if (!json.is_object() || sequence == json.end() || !sequence->is_number_integer() || keys == json.end() ||
        !keys->is_array() || keys->empty() || sequence->get<int64_t>() < 1) {
        why = Refused("the content key list is not {\"Sequence\": N (1 or more), \"Keys\": [one or more keys]}");
        return std::nullopt;
    }
    list.sequence = sequence->get<int64_t>();
    for (const Json& key : *keys) {
        const std::string pem = key.is_string() ? ManifestVerifier::PublicKeyPem(key.get<std::string>()) : "";
        // One unusable key refuses the whole list; it is not skipped.
        if (pem.empty()) {
            why = Refused(
                fmt::format("the content key list {} names a key that is not an Ed25519 public key", list.sequence));
            return std::nullopt;
        }
        list.keys.push_back(pem);
    }
    // The text is kept as received, not dumped anew from the JSON, because Save must write the
    // very bytes the signature covers.
    list.text = text;
    list.signature = signature;
    return list;
}

std::string ContentKeyList::Text(int64_t sequence, const std::vector<std::string>& keys) {
    Json list = {{"Sequence", sequence}, {"Keys", Json::array()}};
    for (const std::string& key : keys) list["Keys"].push_back(key);
    return list.dump(2) + "\n";
}

std::optional<ContentKeyList> ContentKeyStore::Load(std::string_view rootKey) const {
    if (folder_.empty()) return std::nullopt;
    std::ifstream in(folder_ / kFileName, std::ios::binary);
    if (!in) return std::nullopt;
    std::string signature;
    // getline drops the newline that Save put after the signature, so what is left is exactly the
    // signed text.
    std::getline(in, signature);
    std::ostringstream rest;
    rest << in.rdbuf();
    Status why;
    auto list = ContentKeyList::Read(rest.str(), signature, rootKey, why);
    if (!list) Log::Error((folder_ / kFileName).string() + " is passed over: " + why.Text());
    return list;
}

Status ContentKeyStore::Save(const ContentKeyList& list) const {
    if (folder_.empty()) return Status::Fail(FailureCause::StoreFailed, "no data folder to keep the content key list");
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    const std::filesystem::path file = folder_ / kFileName;
    const std::filesystem::path temporary = folder_ / (std::string(kFileName) + ".tmp");
    // The kept file is untouched until the rename below, so a failed write leaves the earlier list
    // in place.
    if (!WriteFlushed(temporary, list.signature + "\n" + list.text)) {
        std::filesystem::remove(temporary, error);
        return Status::Fail(FailureCause::StoreFailed,
                            "the content key list could not be written to " + temporary.string());
    }
    std::filesystem::rename(temporary, file, error);
    if (error) return Status::Fail(FailureCause::StoreFailed, file.string() + ": " + error.message());
    return {};
}

Status CheckManifestSignature(std::string_view manifest, std::string_view signature, std::string_view rootKey,
                              const ContentKeyStore& store) {
    std::optional<ContentKeyList> inForce = store.Load(rootKey);
    const auto members = ReadRootMembers(manifest, {kKeyListMember, kKeyListSignatureMember});
    const auto carried = members.find(kKeyListMember);
    const auto carriedSignature = members.find(kKeyListSignatureMember);
    if (carried != members.end() || carriedSignature != members.end()) {
        if (carried == members.end() || carriedSignature == members.end() || !carried->second.text ||
            !carriedSignature->second.text)
            return Refused("UpdateManifest.txt carries a content key list without its signature, or not as texts");
        Status why;
        auto list = ContentKeyList::Read(*carried->second.text, *carriedSignature->second.text, rootKey, why);
        if (!list) return Refused("UpdateManifest.txt is refused: " + why.Text());
        // With list 5 kept, a carried 4 is passed over, a carried 5 changes nothing and a carried
        // 6 takes over.
        if (inForce && list->sequence < inForce->sequence) {
            Log::Info(
                fmt::format("the content key list {} the manifest carries is older than the kept list {}: "
                            "passed over",
                            list->sequence, inForce->sequence));
        } else if (!inForce || list->sequence > inForce->sequence) {
            // A failed save is only logged: the new list still decides this check, but a later
            // Load will not find it.
            if (const Status saved = store.Save(*list); !saved) Log::Error(saved.Text());
            Log::Info(fmt::format("content key list {} in force ({} {})", list->sequence, list->keys.size(),
                                  list->keys.size() == 1 ? "key" : "keys"));
            inForce = std::move(list);
        }
    }
    // Reached only when no list was kept and the manifest carries none, since an invalid carried
    // list has already returned.
    if (!inForce) {
        const ManifestVerifier verifier(rootKey);
        return verifier.Check(manifest, signature);
    }
    // One matching key is enough; the root key counts here only if the list names it.
    for (const std::string& key : inForce->keys)
        if (engine::ContentSignature::Verify(key, manifest, signature)) return {};
    return Refused(fmt::format("UpdateManifest.txt does not verify against any key of the content key list {}",
                               inForce->sequence));
}

}  // namespace keel
