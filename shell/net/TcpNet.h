#pragma once
// The client's TCP connection to the game server. The logic module registers one handler per
// message id, sends whole frames it builds itself and is told when the connection comes up and
// when it is lost. Connect completions and the receive chain run on the network layer's I/O
// threads; a background heartbeat thread sends a heartbeat frame every 25 s; complete messages
// reach the main thread through a lock-free queue, where the client's Updater dispatches them.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "shell/net/ReceiveData.h"
#include "shell/net/ReceiveDataQueue.h"

namespace keel {

class TcpNet {
public:
    using Bytes = std::vector<uint8_t>;
    using Action = std::function<void()>;
    // A message handler; the payload is none when it could not be deciphered. The payload's
    // storage is reused for later messages once the handler returns: copy it to keep it.
    using Handler = std::function<void(const std::optional<Bytes>&)>;
    using ReceiveData = keel::ReceiveData;
    class Updater;
    // One connection attempt's socket; its state is shared with the I/O threads.
    class Link;
    enum class SocketState { Connecting, Connected, Failed, Lost };

    static constexpr int BufferLength = 3145728;  // 3 MiB receive and reassembly buffer

    // Widths of the frame's fields (the parser reads fixed 32-bit fields).
    static inline int TCPMsgIdLen = 4;
    static inline int TCPDataLen = 4;
    static inline int heartBeatId = 10;
    static inline std::array<uint8_t, 8> closeBytes{4, 0, 0, 0, 0, 0, 0, 0};
    static inline std::array<uint8_t, 8> heartBeatBytes{4, 0, 0, 0, 10, 0, 0, 0};

    std::string endPoint;          // "address:port" of the current attempt
    std::shared_ptr<Link> socket;  // null when closed
    std::string Addr;
    int Port = 0;
    std::unordered_map<int, Handler> invokeFuncPool;
    ReceiveDataQueue receiveQueue;
    engine::Ref<engine::SceneObject> obj;  // where the Updaters are created
    engine::Ref<Updater> lastComponent;
    Action disEvent;
    Bytes key;
    Bytes iv;
    std::atomic<bool> needCode{true};
    Action dataReceiveInvoke;
    std::mutex locker;  // serialises sends
    std::unique_ptr<uint8_t[]> buffer;
    std::atomic<int64_t> lastSendSec{0};

    // key and iv come from the payload cipher settings (Settings::Current()).
    TcpNet();
    ~TcpNet();
    TcpNet(const TcpNet&) = delete;
    TcpNet& operator=(const TcpNet&) = delete;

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
    void StartToReadMsg();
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

private:
    friend class Updater;

    void ReceiveMsgFromServer(const std::shared_ptr<Link>& link, int index);
    void OnReceived(const std::shared_ptr<Link>& link, int index, size_t count);
    void OnConnectOutcome(const std::shared_ptr<Link>& link, bool connected);
    // One step of the heartbeat thread; false when the thread should end.
    bool CheckHearBeat(std::stop_token stop, const std::shared_ptr<Link>& link);
    void StartHeartBeat(const std::shared_ptr<Link>& link);
    void StopHeartBeat();
    void SendOn(Link& link, std::span<const uint8_t> bytes);
    void CloseLink(Link& link);
    // Moves a finished connect outcome of the current socket into the Updater (main thread).
    void AdoptOutcome(Updater& updater);
    void CountHeartBeat();
    // Adds a new Updater to the scene object and makes it the current one.
    void AttachUpdater(engine::SceneObject& target);
    void ForgetUpdater(Updater* updater);
    // Unbinds the current Updater, which the engine removes at the end of the frame.
    void DetachUpdater();

    std::mutex beatMutex_;   // guards heartBeat
    std::mutex sleepMutex_;  // the heartbeat's interruptible sleep
    std::condition_variable_any beatWake_;
    std::jthread heartBeat;
    std::mutex targetMutex_;  // guards heartBeatTarget_ against the Updater going away
    Updater* heartBeatTarget_ = nullptr;
};

}  // namespace keel
