#pragma once
// The shell's deployment settings: server addresses, cipher keys and IVs, the content public key,
// the logic module's name, the ad and login ids, the folders and the frame cap. Read from
// keel.json or set by the caller; no value is built in.
//
// keel.json is one object; each setting sits at its dotted name, for example
//   {"Const": {"ipUrl": "127.0.0.1:9000", "updateUrl": "cdn.example.com/download"},
//    "payloadCipher": {"key": "........", "iv": "........"},
//    "textCipher": {"key": "........", "iv": "........"},
//    "contentPublicKey": "<base64>", "ScriptName": "main",
//    "ad": {"AppId": "..", "UnitID": ".."}, "login": {"clientId": ".."},
//    "folders": {"packagedContent": "..", "data": "..", "cache": ".."}, "frameCap": 60,
//    "update": {"connectTimeoutMs": 10000, "lowSpeedBytesPerSecond": 1024, "lowSpeedSeconds": 20},
//    "templates": {"maxDepth": 64, "maxNodes": 100000}, "bundles": {"maxUncompressedBytes": 1073741824}}
// The same dotted names select a setting for Set (command-line overrides).
//
// Keys and IVs are 8-character ASCII texts (one byte per character); any other form is an error
// that names the setting but never shows its value. Their values are never logged.
//
// The process-wide settings are installed at start-up (Install); Current() hands out a snapshot
// and may be called from any thread. Spans from the key accessors live as long as the snapshot.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace keel {

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Settings {
public:
    struct CipherKey {
        std::string key;  // 8 ASCII characters, or empty while not configured
        std::string iv;
    };

    std::string ipUrl;      // Const.ipUrl: the game server's address
    std::string updateUrl;  // Const.updateUrl: the content server's address, or several separated by "|"
    CipherKey payloadCipher;
    CipherKey textCipher;
    std::string contentPublicKey;  // base64 of the Ed25519 key that signs the update manifest
    std::string ScriptName;
    std::string adAppId;
    std::string adUnitID;
    std::string loginClientId;
    std::filesystem::path packagedContentFolder;
    std::filesystem::path dataFolder;
    std::filesystem::path cacheFolder;
    int frameCap = 60;
    // Content transfers: the time to reach the server, and the stall rule (fewer than
    // lowSpeedBytesPerSecond over lowSpeedSeconds ends the transfer as a time-out); 0 switches off.
    int connectTimeoutMs = 10000;
    int lowSpeedBytesPerSecond = 1024;
    int lowSpeedSeconds = 20;
    // 1: when the remote manifest cannot be had and the cached set is whole and good, start from
    // the cache instead of holding the launch on the retry dialog. Off (0) by default.
    int offlineStart = 0;
    // How far past its expiry time a remote manifest is still accepted, for a device clock that
    // runs ahead (update.clockSkewSeconds).
    int clockSkewSeconds = 300;
    // Bundle transfers the remote source keeps in flight (1: one after the other).
    int parallelTransfers = 4;
    // Milliseconds of a frame a start from the cache spends opening bundles before the next frame.
    int frameBudgetMs = 8;
    // Automatic retries of one failing step a front-end that answers the retry dialog on its own
    // (keel-player --auto-retry) makes before it gives up.
    int autoRetryLimit = 10;
    // update.trialSeconds: how long a newly handed-over content version must run without the
    // player failing before it counts as known good (0: as soon as the module has taken over).
    int trialSeconds = 10;
    int templateMaxDepth = 64;          // templates.maxDepth: levels below a template's root
    int64_t templateMaxNodes = 100000;  // templates.maxNodes: scene objects in one template
    // bundles.maxUncompressedBytes: what one bundle's entries may inflate to, all together (1 GiB)
    int64_t bundleMaxUncompressedBytes = int64_t{1} << 30;

    // Reads keel.json; throws SettingsError on a missing file, bad JSON (numbers out of range
    // included), a value of the wrong type or a bad key/IV; messages name the file (source for
    // Parse). Unknown names are logged as a warning and ignored. The text is read with its limits
    // applied while parsing: at most 1 MiB, 16 levels deep and 10000 values, or an error
    // ("keel.json is larger than 1048576 bytes", "… is nested more than 16 levels deep", …).
    static Settings Load(const std::filesystem::path& file);
    static Settings Parse(std::string_view jsonText, std::string_view source = "keel.json");

    // Sets one setting by its dotted name from text (a command-line override); the numbers take a
    // decimal integer. Throws SettingsError on an unknown name or a bad value.
    // Sets one setting by its dotted name from text (a command-line override); the numbers
    // (frameCap, templates.*) take a decimal integer in their range. Throws SettingsError on an
    // unknown name or a bad value, naming the setting and the range.
    void Set(std::string_view name, std::string_view value);

    // The key and IV bytes; throw SettingsError when the pair is not configured.
    std::span<const uint8_t> PayloadKey() const { return Bytes(payloadCipher.key, "payloadCipher.key"); }
    std::span<const uint8_t> PayloadIv() const { return Bytes(payloadCipher.iv, "payloadCipher.iv"); }
    std::span<const uint8_t> TextKey() const { return Bytes(textCipher.key, "textCipher.key"); }
    std::span<const uint8_t> TextIv() const { return Bytes(textCipher.iv, "textCipher.iv"); }

    // Throws SettingsError when a key or IV is set but is not 8 ASCII characters.
    void Validate() const;

    // The process-wide settings (empty ones until Install).
    static std::shared_ptr<const Settings> Current();
    // Validates and makes these the process-wide settings.
    static void Install(Settings settings);

private:
    static std::span<const uint8_t> Bytes(const std::string& text, std::string_view name);
};

}  // namespace keel
