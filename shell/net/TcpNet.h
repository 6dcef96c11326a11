#pragma once
// The client's TCP connection to the game server. The logic module registers one handler per
// message id, sends whole frames it builds itself and is told when the connection comes up and
// when it is lost. Connect completions and the receive chain run on the network layer's I/O
// threads; a background heartbeat thread sends a heartbeat frame every 25 s; complete messages
// reach the main thread through the frame layer's lock-free queue, where the client's Updater
// dispatches them.
//
// Threads: every operation is for the main thread. What the I/O threads touch belongs to the
// connection's link (socket, strand, reassembly buffer) and to the frame layer's inbox, both
// shared-owned, so nothing here is reached from an I/O thread through a raw pointer.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "shell/net/FrameLayer.h"
#include "shell/net/HeartBeat.h"
#include "shell/net/ReceiveData.h"

namespace keel {

namespace detail {
class TcpLink;
}

class TcpNet : public FrameLayer {
public:
    using ReceiveData = keel::ReceiveData;
    class Updater;
    enum class SocketState {
        Connecting,
        Connected,
        Failed,  // the attempt failed
        Lost,    // the connection went down after it was up
        Closed   // closed by this client
    };

    // The frame's field widths. Fixed: the wire format the server speaks has 32-bit fields.
    static constexpr int TCPMsgIdLen = 4;
    static constexpr int TCPDataLen = 4;
    static inline int heartBeatId = 10;
    static inline std::array<uint8_t, 8> closeBytes{4, 0, 0, 0, 0, 0, 0, 0};
    static inline std::array<uint8_t, 8> heartBeatBytes{4, 0, 0, 0, 10, 0, 0, 0};

    // --- main thread (with invokeFuncPool, dataReceiveInvoke, key and iv of the frame layer) ---
    std::string endPoint;                     // "address:port" of the current attempt
    std::shared_ptr<detail::TcpLink> socket;  // null when closed
    std::string Addr;
    int Port = 0;
    engine::Ref<engine::SceneObject> obj;  // where the Updaters are created
    engine::Ref<Updater> lastComponent;
    Action disEvent;

    // --- sends: the main thread and the heartbeat thread ---
    std::mutex locker;                    // serialises sends and the close
    std::atomic<int64_t> lastSendSec{0};  // seconds of the last heartbeat sent
    HeartBeat heartBeat;                  // declared after what its thread uses

    // key and iv come from the payload cipher settings (Settings::Current()).
    TcpNet();
    ~TcpNet() override;

    // Makes a client for addr:port, adds its Updater to trans and starts connecting; connected
    // runs once on the main thread when the connection is seen up.
    static std::unique_ptr<TcpNet> NewInstance(std::string addr, int port, engine::SceneObject& trans,
                                               Action connected);

    // Starts a connect attempt to Addr:Port. An empty Addr quits the application; an Addr that
    // is not an IPv4 or IPv6 literal throws std::invalid_argument, a port outside 0..65535
    // std::out_of_range.
    void ConnectToServer(Action onConnected);
    // Unless connected: closes what is left, makes a new Updater (disEvent re-applied) and
    // starts a new attempt whose one-shot connected callback is connted.
    void Reconnect(Action connted);
    void ChangeAddrPort(std::string addr, int port);
    const std::string& GetNetAddr() const { return Addr; }
    int GetNetPort() const { return Port; }
    std::string GetNetUrl() const;
    void RegistFunc(int msgId, Handler func_);
    void SetReceiveInvoke(Action call) { dataReceiveInvoke = std::move(call); }
    void OnDisconnected(Action call);
    // Sends exactly these bytes (blocking, under locker). Nothing without a socket; throws
    // std::system_error when the socket is not connected or the send fails.
    void SendDataToServer(std::span<const uint8_t> bytes);
    // Sends the close frame, closes the socket, destroys the Updater and stops the heartbeat.
    void CloseAll();
    // Dispatches every queued message (main thread).
    void StartToReadMsg() { Dispatch(); }
    // Cuts the complete frames out of newBuffer[0, totalCount), deciphers and queues them, moves
    // the tail to the start and returns its length.
    int ReadBuffer(std::span<uint8_t> newBuffer, int totalCount);

    // The current socket's state as seen by the main thread; nullopt without a socket.
    std::optional<SocketState> GetSocketState() const;

    static std::optional<Bytes> DecryptFromBytes(std::span<const uint8_t> cryptBytes, std::span<const uint8_t> key,
                                                 std::span<const uint8_t> iv);
    // Little-endian despite the names: the wire's byte order.
    static int BytesToIntBigEnd(std::span<const uint8_t> data);
    static std::array<uint8_t, 4> IntoBytesBigEnd(int num);

protected:
    int HeartBeatId() const override { return heartBeatId; }
    void OnHeartBeatReply() override;

private:
    friend class Updater;

    // One heartbeat on the link; false when it is gone.
    bool SendHeartBeat(detail::TcpLink& link);
    void SendOn(detail::TcpLink& link, std::span<const uint8_t> bytes);
    void CloseLink(detail::TcpLink& link);
    // Moves a finished connect outcome of the current socket into the Updater (main thread).
    void AdoptOutcome(Updater& updater);
    // Adds a new Updater to the scene object and makes it the current one.
    void AttachUpdater(engine::SceneObject& target);
    // Unbinds the current Updater, which the engine removes at the end of the frame.
    void DetachUpdater();
};

}  // namespace keel
