#pragma once
// The ad SDK's device utility: the app's signing-certificate SHA-1 text (a fast variant and a
// full one), asked with the current activity, and sharing a text through the device's share
// sheet. Current() is the installed utility, by default the desktop stand-in.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/java/JavaValue.h"

namespace keel::engine {

class SigningUtility {
public:
    virtual ~SigningUtility() = default;
    virtual std::string Sha1(const JavaObject& activity, bool fast) = 0;
    virtual void Share(std::string_view message) = 0;

    static SigningUtility& Current();
    static void Install(std::shared_ptr<SigningUtility> utility);
};

// Desktop stand-in: answers the fingerprints it is given and records what is shared.
class DesktopSigningUtility final : public SigningUtility {
public:
    std::string fastSha1 = "00:00:00:00";
    std::string fullSha1 = "00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00";
    std::vector<std::string> shared;
    std::vector<std::string> activities;  // the class name of each activity asked with

    std::string Sha1(const JavaObject& activity, bool fast) override;
    void Share(std::string_view message) override { shared.emplace_back(message); }
};

}  // namespace keel::engine
