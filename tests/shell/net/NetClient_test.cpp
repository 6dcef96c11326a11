// What both game-server clients share above their transports: the fixed frames they send.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>

#include "shell/net/NetFrame.h"
#include "shell/net/TcpNet.h"
#include "shell/net/UDPNet.h"

namespace keel::test {
namespace {

// The heartbeat sent must carry the id its reply is recognised by; a frame written apart from
// the id lets the two drift.
TEST(NetClient, FixedFramesCarryTheIdsTheirRepliesAreRecognisedBy) {
    struct Case {
        const char* name;
        std::span<const uint8_t> frame;
        int id;
    };
    for (const Case& c : {Case{"TcpNet heartbeat", TcpNet::heartBeatBytes, TcpNet::heartBeatId},
                          Case{"UDPNet heartbeat", UDPNet::heartBeatBytes, UDPNet::heartBeatId},
                          Case{"TcpNet close", TcpNet::closeBytes, 0}, Case{"UDPNet close", UDPNet::closeBytes, 0}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.frame.size(), size_t{NetFrame::HeaderWidth});
        EXPECT_EQ(NetFrame::ReadInt32(c.frame.data()), NetFrame::IdWidth);  // no payload
        EXPECT_EQ(NetFrame::ReadInt32(c.frame.data() + NetFrame::LengthWidth), c.id);
    }
    // The bytes the server expects.
    constexpr std::array<uint8_t, 8> heartBeat{4, 0, 0, 0, 10, 0, 0, 0};
    EXPECT_EQ(TcpNet::heartBeatBytes, heartBeat);
    EXPECT_EQ(UDPNet::heartBeatBytes, heartBeat);
}

}  // namespace
}  // namespace keel::test
