#pragma once
// The KCP protocol core (reliable, ordered delivery over an unreliable datagram link), without
// I/O and without a clock of its own: the caller feeds received datagrams to Input, writes with
// Send, reads with Recv and drives time with Update(now in ms); every outgoing datagram is handed
// to the output callback during a flush. Wire-compatible with any standard KCP peer.
// Deterministic, and not thread-safe: drive one engine from one thread or under one lock.
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "engine/kcp/KcpWire.h"

namespace keel::engine {

class KcpEngine {
public:
    // Receives each datagram of a flush; it is valid only during the call.
    using Output = std::function<void(std::span<const uint8_t>)>;

    static constexpr uint32_t DefaultMtu = 1400;
    static constexpr uint32_t MinMtu = 50;
    static constexpr uint32_t DefaultSendWindow = 32;
    static constexpr uint32_t DefaultReceiveWindow = 128;  // also the least receive window
    static constexpr uint32_t FragmentLimit = 128;         // a send needing this many fragments fails
    static constexpr uint32_t DefaultDeadLink = 20;        // transmissions of one segment
    static constexpr uint32_t DeadState = 0xFFFFFFFF;

    KcpEngine(uint32_t conv, Output output);

    // Queues data (stream mode: appended to the last queued segment while it has room). Returns
    // the bytes accepted, -2 when a message would need FragmentLimit or more fragments.
    int Send(std::span<const uint8_t> data);
    // Takes the next whole message: its size, -1 when nothing is queued, -2 when the next message
    // is incomplete, -3 when it does not fit `buffer` (it stays queued).
    int Recv(std::span<uint8_t> buffer) { return Take(buffer, false); }
    // As Recv, but leaves the message queued.
    int Peek(std::span<uint8_t> buffer) { return Take(buffer, true); }
    // Size of the next whole message, -1 when there is none.
    int PeekSize() const;
    // Processes one received datagram: 0, or -1 (too short or another conversation), -2 (a
    // length beyond the datagram), -3 (unknown command). Never sends anything itself.
    int Input(std::span<const uint8_t> datagram);

    // Sets the clock and flushes when the interval has come round (the first call flushes).
    void Update(uint32_t now);
    // When Update should next be called, given no Send or Input meanwhile.
    uint32_t Check(uint32_t now) const;
    // Sends pending acknowledgements, probes, new data and due retransmissions now (no-op before
    // the first Update). Does not move the periodic schedule.
    void Flush();
    // Sends only the pending acknowledgements.
    void FlushAcks();

    // nodelay: 0 normal, 1 no-delay, 2 no-delay with linear backoff; interval in ms (clamped to
    // [10, 5000]); resend: fast-resend threshold (0 off); nc: 1 turns the congestion window off.
    // A negative argument leaves that setting as it is.
    void SetNoDelay(int nodelay, int interval, int resend, int nc);
    // Windows in segments; values <= 0 are ignored, the receive window is at least 128.
    void SetWindowSize(int sendWindow, int receiveWindow);
    // -1 below MinMtu; data already queued is not re-split.
    int SetMtu(int mtu);
    void SetStreamMode(bool stream) { stream_ = stream; }
    void SetMinRto(uint32_t ms) { minRto_ = ms; }
    void SetDeadLink(uint32_t transmissions) { deadLink_ = transmissions; }
    void SetFastLimit(int limit) { fastLimit_ = limit; }
    // Testing hook: both directions start at `sn` instead of 0 (before any traffic).
    void StartSequenceAt(uint32_t sn);

    uint32_t Conv() const { return conv_; }
    uint32_t Mtu() const { return mtu_; }
    uint32_t Mss() const { return mss_; }
    uint32_t Interval() const { return interval_; }
    uint32_t SendWindow() const { return sndWnd_; }
    uint32_t ReceiveWindow() const { return rcvWnd_; }
    uint32_t RemoteWindow() const { return rmtWnd_; }
    uint32_t Cwnd() const { return cwnd_; }
    uint32_t RxRto() const { return rxRto_; }
    int32_t Srtt() const { return srtt_; }
    int32_t RttVar() const { return rttVar_; }
    uint32_t SndUna() const { return sndUna_; }
    uint32_t SndNxt() const { return sndNxt_; }
    uint32_t RcvNxt() const { return rcvNxt_; }
    // Segments written but not yet acknowledged (queued plus in flight).
    size_t WaitSnd() const { return sendQueue_.size() + sendBuffer_.size(); }
    size_t InFlight() const { return sendBuffer_.size(); }
    size_t ReceiveQueued() const { return receiveQueue_.size(); }
    size_t ReceiveBuffered() const { return receiveBuffer_.size(); }
    size_t PendingAcks() const { return ackList_.size(); }
    uint32_t State() const { return state_; }
    bool IsDeadLink() const { return state_ == DeadState; }
    uint64_t Timeouts() const { return timeouts_; }
    uint64_t FastResends() const { return fastResends_; }

private:
    struct Segment {
        uint32_t frg = 0;
        uint32_t sn = 0;
        uint32_t ts = 0;
        uint32_t resendAt = 0;
        uint32_t rto = 0;
        uint32_t fastAck = 0;
        uint32_t xmit = 0;
        std::vector<uint8_t> data;
    };
    struct Ack {
        uint32_t sn;
        uint32_t ts;
    };

    int Take(std::span<uint8_t> buffer, bool peek);
    void SampleRtt(int32_t rtt);
    void ShrinkSendBuffer();
    void AckUpTo(uint32_t una);
    void AckOne(uint32_t sn);
    void CountFastAcks(uint32_t sn, uint32_t ts);
    void GrowCwnd();
    void AcceptPush(const kcp::Header& header, const uint8_t* payload);
    void DeliverInOrder();
    uint16_t FreeReceiveSlots() const;

    // Flush helpers: segments are packed into out_ and emitted when the next would not fit.
    void Place(const kcp::Header& header, std::span<const uint8_t> payload = {});
    void Emit();
    void FlushAckList(const kcp::Header& base);
    void UpdateProbe();
    void AdmitNewData();
    // Returns (fast resends, timeouts) of this pass.
    std::pair<uint32_t, uint32_t> SendDue(const kcp::Header& base);
    void BackOff(Segment& seg) const;
    kcp::Header BaseHeader() const;

    uint32_t conv_;
    Output output_;
    uint32_t mtu_ = DefaultMtu;
    uint32_t mss_ = DefaultMtu - kcp::Overhead;
    bool stream_ = false;

    uint32_t sndUna_ = 0;
    uint32_t sndNxt_ = 0;
    uint32_t rcvNxt_ = 0;
    uint32_t sndWnd_ = DefaultSendWindow;
    uint32_t rcvWnd_ = DefaultReceiveWindow;
    uint32_t rmtWnd_ = DefaultReceiveWindow;
    uint32_t cwnd_ = 0;
    uint32_t incr_ = 0;
    uint32_t ssthresh_ = 2;
    uint32_t fastResend_ = 0;
    int fastLimit_ = 5;
    bool noCwnd_ = false;
    int nodelay_ = 0;

    int32_t srtt_ = 0;
    int32_t rttVar_ = 0;
    uint32_t rxRto_ = 200;
    uint32_t minRto_ = 100;
    uint32_t interval_ = 100;
    uint32_t now_ = 0;
    uint32_t nextFlush_ = 0;
    bool updated_ = false;
    uint32_t probeWait_ = 0;
    uint32_t probeAt_ = 0;
    bool askWindow_ = false;   // send a WASK at the next flush
    bool tellWindow_ = false;  // send a WINS at the next flush

    uint32_t state_ = 0;
    uint32_t deadLink_ = DefaultDeadLink;
    uint64_t timeouts_ = 0;
    uint64_t fastResends_ = 0;

    std::deque<Segment> sendQueue_;
    std::deque<Segment> sendBuffer_;
    std::deque<Segment> receiveBuffer_;
    std::deque<Segment> receiveQueue_;
    std::vector<Ack> ackList_;
    std::vector<uint8_t> out_;
};

}  // namespace keel::engine
