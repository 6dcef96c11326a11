#include "RequiredSettings.h"

#include <fmt/format.h>

#include "engine/assets/ContentSignature.h"
#include "shell/startup/ManifestVerifier.h"

namespace keel::player {
namespace {

void CheckUpdateUrl(const std::string& url) {
    if (url.empty())
        throw SettingsError("setting Const.updateUrl is missing: the content server as host:port/path (--update-url)");
    if (const auto scheme = url.find("://"); scheme != std::string::npos)
        throw SettingsError(fmt::format("setting Const.updateUrl must be host:port/path without a scheme: drop \"{}\"",
                                        url.substr(0, scheme + 3)));
    if (url.front() == ':' || url.front() == '/')
        throw SettingsError("setting Const.updateUrl has no host: it must be host:port/path");
}

void CheckPublicKey(const std::string& key) {
    if (key.empty())
        throw SettingsError(
            "setting contentPublicKey is missing: the .pub file written by keel-content keygen "
            "(--public-key-file)");
    if (key.find("PRIVATE KEY") != std::string::npos)
        throw SettingsError(
            "setting contentPublicKey holds a private key, not a public key: give the .pub file of the pair");
    const std::string pem = ManifestVerifier::PublicKeyPem(key);
    if (pem.empty() || !engine::ContentSignature::IsPublicKey(pem))
        throw SettingsError(
            "setting contentPublicKey is not an Ed25519 public key (PEM, or base64 of the key as keel-content "
            "keygen writes it)");
}

}  // namespace

void CheckRequiredSettings(const Settings& settings) {
    CheckUpdateUrl(settings.updateUrl);
    CheckPublicKey(settings.contentPublicKey);
    if (settings.ScriptName.empty())
        throw SettingsError(
            "setting ScriptName is missing: the logic module's asset in scripts_p, such as logic.so (--script-name)");
}

}  // namespace keel::player
