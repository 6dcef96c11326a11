#pragma once
// The role the player chose, as reported to the maker's Android library.
#include <string>

namespace keel {

struct RoleInfo {
    std::string ServerID;
    std::string RoleID;
    std::string SdkUID;
    std::string ChannelID;
};

}  // namespace keel
