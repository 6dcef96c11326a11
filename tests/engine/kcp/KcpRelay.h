#pragma once
// A UDP relay on loopback standing for a NAT between KCP clients and a server: clients send to
// Port(); everything goes on to the server from one upstream socket (so every client behind the
// relay has the same source address at the server), and replies go back to the client that last
// sent the conversation id they carry. Rebind() swaps the upstream socket for a new one on
// another port mid-session, as a NAT rebinding or a network change does. Runs its own thread.
// clang-format off
#include "engine/kcp/KcpAsio.h"  // before every other header
// clang-format on
#include <poll.h>

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "engine/kcp/KcpWire.h"

namespace keel::test {

class KcpRelay {
public:
    explicit KcpRelay(uint16_t serverPort) : server_(asio::ip::make_address("127.0.0.1"), serverPort) {
        front_.open(asio::ip::udp::v4());
        front_.bind({asio::ip::make_address("127.0.0.1"), 0});
        up_ = OpenUp();
        port_ = front_.local_endpoint().port();
        upstreamPort_ = up_->local_endpoint().port();
        thread_ = std::thread([this] { Run(); });
    }
    ~KcpRelay() {
        stop_ = true;
        thread_.join();
    }
    KcpRelay(const KcpRelay&) = delete;
    KcpRelay& operator=(const KcpRelay&) = delete;

    uint16_t Port() const { return port_; }
    // The source port the server sees.
    uint16_t UpstreamPort() const { return upstreamPort_.load(); }
    // Moves the upstream side to a new port; returns once datagrams go out from there.
    void Rebind() {
        const int wanted = ++rebindsAsked_;
        while (rebindsDone_.load() < wanted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    std::unique_ptr<asio::ip::udp::socket> OpenUp() {
        auto up = std::make_unique<asio::ip::udp::socket>(context_);
        up->open(asio::ip::udp::v4());
        up->bind({asio::ip::make_address("127.0.0.1"), 0});
        return up;
    }

    void Run() {
        std::array<uint8_t, 65536> buffer{};
        while (!stop_) {
            if (rebindsDone_.load() < rebindsAsked_.load()) {
                auto fresh = OpenUp();  // opened before the old one closes, so its port differs
                up_ = std::move(fresh);
                upstreamPort_ = up_->local_endpoint().port();
                ++rebindsDone_;
            }
            std::array<pollfd, 2> fds{pollfd{front_.native_handle(), POLLIN, 0},
                                      pollfd{up_->native_handle(), POLLIN, 0}};
            if (::poll(fds.data(), fds.size(), 5) <= 0) continue;
            asio::error_code ec;
            if (fds[0].revents & POLLIN) {
                asio::ip::udp::endpoint client;
                const size_t n = front_.receive_from(asio::buffer(buffer), client, 0, ec);
                if (!ec && n >= engine::kcp::Overhead) {
                    clients_[engine::kcp::Read32(buffer.data())] = client;
                    up_->send_to(asio::buffer(buffer.data(), n), server_, 0, ec);
                }
            }
            if (fds[1].revents & POLLIN) {
                const size_t n = up_->receive(asio::buffer(buffer), 0, ec);
                if (!ec && n >= engine::kcp::Overhead) {
                    if (const auto it = clients_.find(engine::kcp::Read32(buffer.data())); it != clients_.end())
                        front_.send_to(asio::buffer(buffer.data(), n), it->second, 0, ec);
                }
            }
        }
    }

    asio::io_context context_;  // never run: the sockets are used synchronously
    asio::ip::udp::endpoint server_;
    asio::ip::udp::socket front_{context_};
    std::unique_ptr<asio::ip::udp::socket> up_;
    std::map<uint32_t, asio::ip::udp::endpoint> clients_;  // relay thread only
    uint16_t port_ = 0;
    std::atomic<uint16_t> upstreamPort_{0};
    std::atomic<int> rebindsAsked_{0};
    std::atomic<int> rebindsDone_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace keel::test
