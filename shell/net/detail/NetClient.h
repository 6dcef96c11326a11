#pragma once
// The client half above the transport, shared by TcpNet and UDPNet: the server address, the
// per-frame Updater and its one-shot callbacks, connect / reconnect / close, the heartbeat thread
// and one failure behaviour for both transports:
// - a connect that cannot start (an empty address quits the application; an address the
//   transport cannot use, a port outside 0..65535, a socket that cannot be set up) is logged at
//   error level, reported through disEvent and followed by CloseAll; nothing is thrown;
// - a send never raises: a failure, or a send without a socket, sets the error flag, and the
//   Updater fires `disconnected` on its next frame. A new attempt's threads start with it clear.
//
// The transport is the derived class (CRTP). It gives, privately (befriending NetClient):
//   bool TransportOpen() const;                      an attempt exists (main thread)
//   bool IsUp();                                     the transport counts as connected (main thread)
//   void OpenTransport(uint16_t port, Action onConnected);
//                                                    replaces an earlier attempt and starts one;
//                                                    throws std::exception when it cannot start
//   void WriteFrame(std::span<const uint8_t> bytes); sends, under its locker; throws on failure
//   void CloseTransport();                           close frame, close, the transport's log lines
//   void ReleaseTransport();                         heartbeat stopped: its threads end, socket dropped
//   void PollTransport(UpdaterT& updater);           per frame, before the Updater's watch
//   static constexpr const char* ClientName;
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "shell/net/FrameLayer.h"
#include "shell/net/HeartBeat.h"
#include "shell/net/NetFrame.h"
#include "shell/net/ReceiveData.h"

namespace keel::detail {

template <class Client, class Self, int MaxNoReply>
class NetUpdater;

template <class Derived, class UpdaterT>
class NetClient : public FrameLayer {
public:
    using ReceiveData = keel::ReceiveData;

    // The frame's field widths and fixed frames: the wire format has 32-bit fields, and the server
    // answers a heartbeat with a frame of the same id, so the id and the bytes sent are one fact.
    static constexpr int TCPMsgIdLen = NetFrame::IdWidth;
    static constexpr int TCPDataLen = NetFrame::LengthWidth;
    static constexpr int heartBeatId = 10;
    static constexpr std::array<uint8_t, 8> closeBytes = NetFrame::EmptyFrame(0);
    static constexpr std::array<uint8_t, 8> heartBeatBytes = NetFrame::EmptyFrame(heartBeatId);

    // --- main thread (with invokeFuncPool, dataReceiveInvoke, key and iv of the frame layer) ---
    std::string Addr;
    int Port = 0;                          // 0..65535 to connect; anything else fails the attempt
    engine::Ref<engine::SceneObject> obj;  // where the Updaters are created
    engine::Ref<UpdaterT> lastComponent;
    Action disEvent;

    // --- the heartbeat thread too ---
    std::atomic<int64_t> lastSendSec{0};  // seconds of the last heartbeat sent
    HeartBeat heartBeat;                  // stopped before the transport it sends on goes

    // Makes a client for addr:port, adds its Updater to trans and starts connecting; connected
    // runs once on the main thread when the connection is seen up.
    static std::unique_ptr<Derived> NewInstance(std::string addr, int port, engine::SceneObject& trans,
                                                Action connected);

    // Starts an attempt to Addr:Port (failures as above).
    void ConnectToServer(Action onConnected);
    // Unless connected: closes what is left, makes a new Updater (disEvent re-applied) and
    // starts a new attempt whose one-shot connected callback is connted.
    void Reconnect(Action connted);
    // The server of the next attempt; does not reconnect.
    void ChangeAddrPort(std::string addr, int port);
    const std::string& GetNetAddr() const { return Addr; }
    int GetNetPort() const { return Port; }
    std::string GetNetUrl() const;
    void SetReceiveInvoke(Action call) { dataReceiveInvoke = std::move(call); }
    void OnDisconnected(Action call);
    // Sends exactly these bytes; never raises (see above). Any thread.
    void SendDataToServer(std::span<const uint8_t> bytes) { TrySend(bytes); }
    // Sends the close frame, closes the socket, stops the threads and destroys the Updater.
    // Nothing without a socket.
    void CloseAll();
    // Dispatches every queued message (main thread).
    void StartToReadMsg() { Dispatch(); }
    // Cuts the complete frames out of newBuffer[0, totalCount), deciphers and queues them, moves
    // the tail to the start and returns its length. Throws std::out_of_range for a count outside
    // the buffer.
    int ReadBuffer(std::span<uint8_t> newBuffer, int totalCount);
    // Whether there is a socket (an attempt that CloseAll has not ended). Main thread.
    bool HasSocket() const { return Self().TransportOpen(); }

    static std::optional<Bytes> DecryptFromBytes(std::span<const uint8_t> cryptBytes, std::span<const uint8_t> key,
                                                 std::span<const uint8_t> iv);
    // Little-endian despite the names: the wire's byte order.
    static int BytesToIntBigEnd(std::span<const uint8_t> data);
    static std::array<uint8_t, 4> IntoBytesBigEnd(int num);

protected:
    // key and iv come from the payload cipher settings (Settings::Current()).
    NetClient();
    ~NetClient() override = default;

    // What the derived destructor runs while its transport is still there.
    void Shutdown();
    void Register(int msgId, Handler func) { invokeFuncPool[msgId] = std::move(func); }
    // Sends; false (and the error flag set) when it failed. Any thread.
    bool TrySend(std::span<const uint8_t> bytes);
    // Clears the error flag and starts the heartbeat thread for the current Updater (main thread),
    // once the earlier attempt's threads have ended and before this attempt's others start.
    void StartHeartBeat(HeartBeat::Send send, HeartBeat::Prelude prelude = {});
    // Marks the connection as failed for the Updater's next frame. Any thread.
    void RaiseError() { sendFailed_.store(true, std::memory_order_release); }

    int HeartBeatId() const override { return heartBeatId; }
    void OnHeartBeatReply() override;

private:
    template <class, class, int>
    friend class NetUpdater;

    Derived& Self() { return static_cast<Derived&>(*this); }
    const Derived& Self() const { return static_cast<const Derived&>(*this); }
    bool Up() { return Self().IsUp(); }
    void Poll(UpdaterT& updater) { Self().PollTransport(updater); }
    // The error flag raised since the last call (main thread).
    bool TakeError() { return sendFailed_.exchange(false, std::memory_order_acq_rel); }
    // Adds a new Updater to the scene object and makes it the current one.
    void AttachUpdater(engine::SceneObject& target);
    // Unbinds the current Updater, which the engine removes at the end of the frame.
    void DetachUpdater();

    std::atomic<bool> sendFailed_{false};
};

// The per-frame side of a client on the main thread: watches the connection's health, fires the
// one-shot connected and disconnected callbacks and dispatches the queued messages. Self is the
// public component class; MaxNoReply unanswered heartbeats trip it.
template <class Client, class Self, int MaxNoReply>
class NetUpdater : public engine::Component {
public:
    using Action = FrameLayer::Action;
    static constexpr int MaxHeartBeatNoReply = MaxNoReply;

    Action connected;     // one-shot, armed by the connect outcome
    Action disconnected;  // one-shot
    bool init = false;    // the connection has been seen up
    bool connectError = false;
    HeartBeatCount HeartBeatNoReply;  // heartbeats sent since the last reply

    void SetOnConnected(Action call) { connected = std::move(call); }
    void ListenDisConnected(Action call) { disconnected = std::move(call); }
    void ConnectedFailed() { connectError = true; }
    // The disconnect notification; it does not close the socket.
    void OnConnectedFailed();
    // The client it serves; null once unbound.
    Client* Served() const { return client_; }

    void Update() override;
    void OnApplicationFocus(bool focus) override;
    void OnApplicationQuit() override;

protected:
    // Binds the component to client: clears init, makes its scene object a root that survives
    // scene loads.
    void Bind(Client* client);

private:
    template <class, class>
    friend class NetClient;
    Client*& Bound() { return client_; }

    Client* client_ = nullptr;
};

}  // namespace keel::detail
