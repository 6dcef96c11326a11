#include "apps/keel-kcp-sample/Sample.h"

#include <array>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

#include "engine/kcp/KcpSession.h"

namespace keel::sample {

int Sample::Run(std::ostream& out) const {
    engine::KcpSession session;
    session.SetWriteDelay(false);
    session.SetAckNoDelay(true);
    session.Connect(host, port);
    const std::vector<uint8_t> block(static_cast<size_t>(blockSize), 0);
    std::array<uint8_t, 1200> buffer{};
    int accepted = 0;
    long long sent = 0;
    long long received = 0;
    const long long total = static_cast<long long>(blocks) * blockSize;
    auto lastAnswer = std::chrono::steady_clock::now();
    for (;;) {
        if (accepted < blocks) {
            try {
                session.Send(block);
            } catch (const std::exception&) {
                out << "Write message failed." << std::endl;
                return 1;
            }
            ++accepted;
            sent += blockSize;
        }
        session.Step();
        const int n = session.Receive(buffer);
        if (n < 0) {
            out << "Receive Message failed." << std::endl;
            return 1;
        }
        if (n == 0) {
            const bool dead = session.Engine()->IsDeadLink();
            if (dead || std::chrono::steady_clock::now() - lastAnswer >= answerTimeout) {
                out << "No answer from " << host << ":" << port << " for " << answerTimeout.count()
                    << " ms: the link is dead." << std::endl;
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        lastAnswer = std::chrono::steady_clock::now();
        received += n;
        out << received << " / " << sent << "\n";
        if (received >= total) {
            out.flush();
            return 0;
        }
    }
}

}  // namespace keel::sample
