// The stand-alone KCP sample against the sample game server's raw echo on loopback, and against
// a peer that never answers.
// clang-format off
#include "engine/kcp/KcpAsio.h"  // before every other header
// clang-format on
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <sstream>

#include "apps/keel-gameserver/KcpGameServer.h"
#include "apps/keel-kcp-sample/Sample.h"

namespace keel::test {
namespace {

// Trailing newlines are skipped first, so output ending in one still gives its last line of text.
// For "1 / 2\n3 / 4\n", end is 10 and start is 5, so substr(6, 5) gives "3 / 4". Without an
// earlier newline the result starts at 0.
std::string LastLine(const std::string& text) {
    const auto end = text.find_last_not_of('\n');
    const auto start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST(KcpSample, EveryBlockComesBackAndTheCountsArePrinted) {
    gameserver::KcpGameServer echo({}, "127.0.0.1", 0, {}, true);
    sample::Sample run{.port = echo.Port()};
    std::ostringstream out;
    EXPECT_EQ(run.Run(out), 0);
    EXPECT_EQ(LastLine(out.str()), "750000 / 750000");
    std::istringstream lines(out.str());
    long long received = 0, sent = 0, previous = 0;
    char slash;
    while (lines >> received >> slash >> sent) {
        // Strictly greater, so a line is printed only when more has come back; printing the same
        // count twice would fail here.
        EXPECT_GT(received, previous);
        EXPECT_LE(received, sent);
        previous = received;
    }
}

TEST(KcpSample, NobodyListeningEndsWithTheReceiveFailure) {
    uint16_t port;
    {
        // Lives only long enough to obtain a port number; leaving the scope frees the port, so
        // nobody is bound to it when the sample sends.
        gameserver::KcpGameServer gone({}, "127.0.0.1", 0, {}, true);
        port = gone.Port();
    }
    sample::Sample run{.port = port};
    std::ostringstream out;
    EXPECT_EQ(run.Run(out), 1);
    EXPECT_EQ(out.str(), "Receive Message failed.\n");
}

TEST(KcpSample, ASilentPeerEndsItWithTheDeadLinkAfterTheAnswerTimeout) {
    asio::io_context context;
    // Has to stay open through the run: a bound socket swallows the datagrams, whereas a closed
    // port would be answered by "port unreachable" and end the sample with the other message.
    asio::ip::udp::socket silent(context, {asio::ip::make_address("127.0.0.1"), 0});  // bound, never answers
    const sample::Sample run{.port = silent.local_endpoint().port(), .answerTimeout = std::chrono::milliseconds(300)};
    std::ostringstream out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run.Run(out), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(out.str(), "No answer from 127.0.0.1:" + std::to_string(run.port) + " for 300 ms: the link is dead.\n");
}

}  // namespace
}  // namespace keel::test
