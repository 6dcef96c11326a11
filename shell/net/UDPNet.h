#pragma once
// The client's KCP connection to the game server: the message service of TcpNet (frames,
// heartbeat, close frame, handlers, deciphering, per-frame Updater) over a KCP session in stream
// mode. "Connected" means only that the session's UDP socket is set up; a lost server shows
// through unanswered heartbeats (3) or a failing send, which sets the error flag instead of
// raising.
//
// Threads: the operations are for the main thread, except SendDataToServer and ReadFromServer.
// A receive thread reads the session (sleeping 5 ms between empty polls) and a heartbeat thread
// sends a heartbeat every 25 s; every call on the session, and every read or change of `socket`,
// holds `locker`. Complete messages reach the main thread through the frame layer's queue.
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

#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/kcp/KcpSession.h"
#include "shell/net/FrameLayer.h"
#include "shell/net/HeartBeat.h"
#include "shell/net/ReceiveData.h"

namespace keel {

class UDPNet : public FrameLayer {
public:
    using ReceiveData = keel::ReceiveData;
    class Updater;

    static constexpr int TCPMsgIdLen = 4;
    static constexpr int TCPDataLen = 4;
    static constexpr int ReadLength = 1200;  // bytes taken from the session per read
    static inline int heartBeatId = 10;
    static inline std::array<uint8_t, 8> closeBytes{4, 0, 0, 0, 0, 0, 0, 0};
    static inline std::array<uint8_t, 8> heartBeatBytes{4, 0, 0, 0, 10, 0, 0, 0};

    // --- main thread (with invokeFuncPool, dataReceiveInvoke, key and iv of the frame layer) ---
    std::shared_ptr<engine::KcpSession> socket;  // null when closed; changed and read under locker
    std::string Addr;                            // a host name or an address literal
    uint16_t Port = 0;                           // the port given, narrowed to 16 bits
    engine::Ref<engine::SceneObject> obj;        // where the Updaters are created
    engine::Ref<Updater> lastComponent;
    Action disEvent;

    // --- shared with the receive and heartbeat threads ---
    std::mutex locker;                               // serialises every call on the session
    std::atomic<int64_t> lastSendSec{0};             // seconds of the last heartbeat sent
    std::array<uint8_t, ReadLength> buffer_cache{};  // one read from the session (receive thread)
    HeartBeat heartBeat;                             // declared after what its thread uses

    // key and iv come from the payload cipher settings (Settings::Current()).
    UDPNet();
    ~UDPNet() override;

    // Makes a client for addr:port (port narrowed to 16 bits), adds its Updater to trans and
    // connects; connected runs once on the main thread on the next frame.
    static std::unique_ptr<UDPNet> NewInstance(std::string addr, int port, engine::SceneObject& trans,
                                               Action connected);

    // Sets up the session and starts the receive and heartbeat threads. An empty Addr quits the
    // application; a failure is logged, disEvent called and the client closed.
    void ConnectToServer(Action onConnected);
    // Unless connected: closes what is left, makes a new Updater (disEvent re-applied) and
    // connects again with connted as the one-shot connected callback.
    void Reconnect(Action connted);
    void ChangeAddrPort(std::string addr, int port);
    const std::string& GetNetAddr() const { return Addr; }
    int GetNetPort() const { return Port; }
    std::string GetNetUrl() const;
    void RegisterFunc(int msgId, Handler func_);
    void SetReceiveInvoke(Action call) { dataReceiveInvoke = std::move(call); }
    void OnDisconnected(Action call);
    // Hands the bytes to the session. Never raises: a failure (no session included) sets the
    // error flag, and the Updater reports the loss on its next frame. Any thread.
    void SendDataToServer(std::span<const uint8_t> bytes);
    // Sends the close frame, closes the session, stops both threads and destroys the Updater.
    void CloseAll();
    // Dispatches every queued message (main thread).
    void StartToReadMsg() { Dispatch(); }
    // Cuts the complete frames out of newBuffer[0, totalCount) and returns the bytes kept (the
    // third argument is not used).
    int ReadBuffer(std::span<uint8_t> newBuffer, int totalCount, int len);
    // One read from the session into the reassembly buffer (receive thread): false when it
    // brought nothing; index becomes the count of bytes kept for an incomplete frame.
    bool ReadFromServer(int& index);

    // True while there is a session and its UDP socket is connected.
    bool IsConnected();
    // Runs the session's timers (the Updater does this every frame).
    void StepSession();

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

    void StartReceiving();
    void StopReceiving();
    void ReceiveLoop(std::stop_token stop);
    // The error flag raised by a send or the receive thread since the last call (main thread).
    bool TakeError() { return sendFailed_.exchange(false); }
    void AttachUpdater(engine::SceneObject& target);
    void DetachUpdater();

    std::atomic<bool> sendFailed_{false};
    std::optional<Receiver> receiver_;  // the receive thread's while it runs
    std::jthread receiveThread;
};

}  // namespace keel
