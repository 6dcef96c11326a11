#pragma once
// The client's KCP connection to the game server: the message service of TcpNet (frames,
// heartbeat, close frame, handlers, deciphering, per-frame Updater, the failure behaviour; the
// shared half is detail/NetClient.h) over a KCP session in stream mode. "Connected" means only
// that the session's UDP socket is set up; a lost server shows through unanswered heartbeats (3)
// or a failing send, which sets the error flag.
//
// Threads: the operations are for the main thread, except SendDataToServer (any thread) and
// ReadFromServer (the receive thread). A receive thread reads the session (sleeping 5 ms between
// empty polls) and a heartbeat thread sends a heartbeat every 25 s; every call on the session,
// and every read or change of the session pointer off the main thread, holds the client's lock.
// Complete messages reach the main thread through the frame layer's queue.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>

#include "engine/kcp/KcpSession.h"
#include "shell/net/detail/NetClient.h"

namespace keel {

class UDPNet;
class UDPNetUpdater;

namespace test {
struct NetClientProbe;  // tests close the session underneath a client (a send that fails)
}

class UDPNet : public detail::NetClient<UDPNet, UDPNetUpdater> {
public:
    using Updater = UDPNetUpdater;

    static constexpr int ReadLength = 1200;  // bytes taken from the session per read

    // key and iv come from the payload cipher settings (Settings::Current()). Addr may be a host
    // name or an address literal; one that does not resolve fails the attempt.
    UDPNet() = default;
    ~UDPNet() override;

    void RegisterFunc(int msgId, Handler func_) { Register(msgId, std::move(func_)); }
    using NetClient::ReadBuffer;
    // As ReadBuffer(newBuffer, totalCount); the third argument is not used.
    int ReadBuffer(std::span<uint8_t> newBuffer, int totalCount, int /*len*/) {
        return ReadBuffer(newBuffer, totalCount);
    }
    // One read from the session into the reassembly buffer (receive thread): false when it
    // brought nothing; index becomes the count of bytes kept for an incomplete frame, -1 when the
    // connection cannot go on.
    bool ReadFromServer(int& index);

    // True while there is a session and its UDP socket is connected.
    bool IsConnected();
    // Runs the session's timers (the Updater does this every frame).
    void StepSession();

private:
    friend class detail::NetClient<UDPNet, UDPNetUpdater>;
    friend struct test::NetClientProbe;
    static constexpr const char* ClientName = "UDPNet";

    // --- the transport, for the client half ---
    bool TransportOpen() const { return socket != nullptr; }  // main thread: only it changes socket
    bool IsUp() { return IsConnected(); }
    void OpenTransport(uint16_t port, Action onConnected);
    void WriteFrame(std::span<const uint8_t> bytes);
    void CloseTransport();
    void LingerUntilSent();
    void ReleaseTransport();
    void PollTransport(Updater&) { StepSession(); }

    void StartReceiving();
    void StopReceiving();
    void ReceiveLoop(std::stop_token stop);

    std::shared_ptr<engine::KcpSession> socket;      // null when closed; changed under locker
    std::mutex locker;                               // serialises every call on the session
    std::array<uint8_t, ReadLength> buffer_cache{};  // one read from the session (receive thread)
    std::optional<Receiver> receiver_;               // the receive thread's while it runs
    std::string receiveUrl_;                         // the session's server, for the receive thread
    std::jthread receiveThread;
};

}  // namespace keel
