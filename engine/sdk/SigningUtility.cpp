/*
 * Gives access to the installed signing utility and implements the desktop one, which answers from
 * preset strings.
 */
#include "engine/sdk/SigningUtility.h"

#include <utility>

#include "engine/core/Installed.h"

namespace keel::engine {

SigningUtility& SigningUtility::Current() {
    return detail::Installed<SigningUtility, DesktopSigningUtility>::Current();
}
void SigningUtility::Install(std::shared_ptr<SigningUtility> utility) {
    detail::Installed<SigningUtility, DesktopSigningUtility>::Install(std::move(utility));
}

// Computes no hash: it records the activity's class name, then returns the string the flag
// selects.
std::string DesktopSigningUtility::Sha1(const JavaObject& activity, bool fast) {
    activities.push_back(activity.ClassName());
    return fast ? fastSha1 : fullSha1;
}

}  // namespace keel::engine
