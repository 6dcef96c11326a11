/*
 * Checks the settings in a fixed order: server addresses, public key, script name, packaged
 * folder. The first fault throws a SettingsError that names the setting, so a user with several
 * faults sees one per run. The checks only read the settings and the file system and change
 * neither.
 */
#include "RequiredSettings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "engine/assets/ContentSignature.h"
#include "shell/startup/ContentServers.h"
#include "shell/startup/ManifestVerifier.h"

namespace keel::player {
namespace {

// Goes from the coarse faults to the fine ones, and later steps rely on earlier ones. For
// "host:8080/game", hostEnd is 4 and pathStart is 9, so the port is the 4 characters from index 5
// and the path is "/game".
void CheckServerUrl(const std::string& url) {
    if (url.empty())
        throw SettingsError("setting Const.updateUrl is missing: the content server as host:port/path (--update-url)");
    if (const auto scheme = url.find("://"); scheme != std::string::npos)
        throw SettingsError(fmt::format("setting Const.updateUrl must be host:port/path without a scheme: drop \"{}\"",
                                        url.substr(0, scheme + 3)));
    // Rules out an empty host here, because all_of below is true for an empty string.
    if (url.front() == ':' || url.front() == '/')
        throw SettingsError("setting Const.updateUrl has no host: it must be host:port/path");
    // host: letters, digits, dots and hyphens (a name or an IPv4 literal); then an optional port;
    // then an optional path without spaces or control characters.
    const size_t hostEnd = url.find_first_of(":/");
    const std::string host = url.substr(0, hostEnd);
    const auto hostChar = [](char c) {
        // The cast matters: isalnum is undefined for a negative char.
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-';
    };
    if (!std::all_of(host.begin(), host.end(), hostChar))
        throw SettingsError(fmt::format("setting Const.updateUrl is not host:port/path: \"{}\"", url));
    const size_t pathStart = url.find('/');
    // A colon counts as the port separator only when it comes before the first slash; in
    // "host/a:b" it belongs to the path.
    if (hostEnd != std::string::npos && url[hostEnd] == ':') {
        const std::string port =
            url.substr(hostEnd + 1, pathStart == std::string::npos ? std::string::npos : pathStart - hostEnd - 1);
        int number = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
        // from_chars stops at the first character that is not part of a number, so "80a" yields 80
        // and is caught only by the end check. A number too large for int is reported in ec, and
        // 70000 fails the range.
        if (port.empty() || ec != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535)
            throw SettingsError(
                fmt::format("setting Const.updateUrl has a bad port \"{}\": it must be 1 to 65535", port));
    }
    const std::string path = pathStart == std::string::npos ? "" : url.substr(pathStart);
    if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; }))
        throw SettingsError(
            fmt::format("setting Const.updateUrl has a space or control character in its path: \"{}\"", url));
}

// Const.updateUrl lists one server, or several separated by "|"; each must be host:port/path.
void CheckUpdateUrl(const std::string& list) {
    const std::vector<std::string> servers = ContentServers::Split(list);
    // An empty list would skip the loop and pass, so the empty address is checked for its
    // "missing" message.
    if (servers.empty()) CheckServerUrl("");
    for (const std::string& url : servers) CheckServerUrl(url);
}

// The packaged content must be there before the first frame: without its manifest the update
// could only repeat a read that never succeeds.
void CheckPackagedFolder(const std::filesystem::path& folder) {
    if (folder.empty())
        throw SettingsError(
            "setting folders.packagedContent is missing: the packaged-content folder with UpdateManifest.txt "
            "(--packaged)");
    // With an error code these calls return false instead of throwing filesystem_error, so an
    // unreadable path also ends as a SettingsError.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw SettingsError(fmt::format("setting folders.packagedContent: {} is not a folder", folder.string()));
    if (!std::filesystem::is_regular_file(folder / "UpdateManifest.txt", error))
        throw SettingsError(
            fmt::format("setting folders.packagedContent: {} holds no UpdateManifest.txt", folder.string()));
}

void CheckPublicKey(const std::string& key) {
    if (key.empty())
        throw SettingsError(
            "setting contentPublicKey is missing: the .pub file written by keel-content keygen "
            "(--public-key-file)");
    // Tested before the conversion so that a mixed-up key pair gets its own message. None of the
    // messages here quotes the key.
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
    CheckPackagedFolder(settings.packagedContentFolder);
}

}  // namespace keel::player
