#include "engine/kcp/KcpEngine.h"

#include <algorithm>
#include <cstdlib>

namespace keel::engine {

using kcp::Diff;
using kcp::Header;
using kcp::Overhead;

namespace {

constexpr uint32_t RtoMax = 60000;
constexpr uint32_t RtoMinNormal = 100;
constexpr uint32_t RtoMinNoDelay = 30;
constexpr uint32_t ProbeInitial = 5000;
constexpr uint32_t ProbeLimit = 120000;
constexpr int32_t ClockJump = 10000;  // a schedule further off than this is resynchronised
constexpr uint32_t MinSsthresh = 2;

}  // namespace

KcpEngine::KcpEngine(uint32_t conv, Output output) : conv_(conv), output_(std::move(output)) { out_.reserve(mtu_); }

void KcpEngine::StartSequenceAt(uint32_t sn) { sndUna_ = sndNxt_ = rcvNxt_ = sn; }

// --- writing ---

int KcpEngine::Send(std::span<const uint8_t> data) {
    int appended = 0;
    if (stream_ && !sendQueue_.empty() && sendQueue_.back().data.size() < mss_) {
        auto& last = sendQueue_.back().data;
        const size_t extend = std::min(data.size(), mss_ - last.size());
        last.insert(last.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(extend));
        appended = static_cast<int>(extend);
        data = data.subspan(extend);
    }
    if (stream_ && data.empty()) return appended;
    const size_t count = data.size() <= mss_ ? 1 : (data.size() + mss_ - 1) / mss_;
    if (count >= FragmentLimit) return appended > 0 ? appended : -2;
    const int accepted = appended + static_cast<int>(data.size());
    for (size_t i = 0; i < count; ++i) {
        const size_t size = std::min<size_t>(data.size(), mss_);
        Segment seg;
        seg.frg = stream_ ? 0 : static_cast<uint32_t>(count - i - 1);
        seg.data.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
        data = data.subspan(size);
        sendQueue_.push_back(std::move(seg));
    }
    return accepted;
}

// --- reading ---

int KcpEngine::PeekSize() const {
    if (receiveQueue_.empty()) return -1;
    const Segment& head = receiveQueue_.front();
    if (head.frg == 0) return static_cast<int>(head.data.size());
    if (receiveQueue_.size() < head.frg + 1) return -1;
    size_t size = 0;
    for (const Segment& seg : receiveQueue_) {
        size += seg.data.size();
        if (seg.frg == 0) break;
    }
    return static_cast<int>(size);
}

int KcpEngine::Take(std::span<uint8_t> buffer, bool peek) {
    if (receiveQueue_.empty()) return -1;
    const int size = PeekSize();
    if (size < 0) return -2;
    if (static_cast<size_t>(size) > buffer.size()) return -3;
    const bool wasFull = receiveQueue_.size() >= rcvWnd_;
    size_t copied = 0;
    for (auto it = receiveQueue_.begin(); it != receiveQueue_.end();) {
        const uint32_t frg = it->frg;
        std::copy(it->data.begin(), it->data.end(), buffer.begin() + static_cast<std::ptrdiff_t>(copied));
        copied += it->data.size();
        it = peek ? std::next(it) : receiveQueue_.erase(it);
        if (frg == 0) break;
    }
    DeliverInOrder();
    if (wasFull && receiveQueue_.size() < rcvWnd_) tellWindow_ = true;
    return static_cast<int>(copied);
}

void KcpEngine::DeliverInOrder() {
    while (!receiveBuffer_.empty() && receiveBuffer_.front().sn == rcvNxt_ && receiveQueue_.size() < rcvWnd_) {
        receiveQueue_.push_back(std::move(receiveBuffer_.front()));
        receiveBuffer_.pop_front();
        ++rcvNxt_;
    }
}

uint16_t KcpEngine::FreeReceiveSlots() const {
    return receiveQueue_.size() < rcvWnd_ ? static_cast<uint16_t>(rcvWnd_ - receiveQueue_.size()) : 0;
}

// --- input ---

int KcpEngine::Input(std::span<const uint8_t> datagram) {
    if (datagram.size() < Overhead) return -1;
    const uint32_t previousUna = sndUna_;
    bool sawAck = false;
    uint32_t candidateSn = 0;
    uint32_t candidateTs = 0;
    const uint8_t* p = datagram.data();
    size_t left = datagram.size();
    while (left >= Overhead) {
        const Header h = kcp::Decode(p);
        if (h.conv != conv_) return -1;
        p += Overhead;
        left -= Overhead;
        if (h.len > left || static_cast<int32_t>(h.len) < 0) return -2;
        if (h.cmd < kcp::CmdPush || h.cmd > kcp::CmdWins) return -3;
        rmtWnd_ = h.wnd;
        AckUpTo(h.una);
        switch (h.cmd) {
            case kcp::CmdAck:
                if (Diff(now_, h.ts) >= 0) SampleRtt(Diff(now_, h.ts));
                AckOne(h.sn);
                if (!sawAck) {
                    sawAck = true;
                    candidateSn = h.sn;
                    candidateTs = h.ts;
                } else if (Diff(h.sn, candidateSn) > 0 && Diff(h.ts, candidateTs) > 0) {
                    candidateSn = h.sn;
                    candidateTs = h.ts;
                }
                break;
            case kcp::CmdPush:
                if (Diff(h.sn, rcvNxt_ + rcvWnd_) < 0) {
                    ackList_.push_back({h.sn, h.ts});
                    if (Diff(h.sn, rcvNxt_) >= 0) AcceptPush(h, p);
                }
                break;
            case kcp::CmdWask:
                tellWindow_ = true;
                break;
            default:  // WINS: the window was taken above
                break;
        }
        p += h.len;
        left -= h.len;
    }
    if (sawAck) CountFastAcks(candidateSn, candidateTs);
    if (Diff(sndUna_, previousUna) > 0) GrowCwnd();
    return 0;
}

void KcpEngine::AcceptPush(const Header& h, const uint8_t* payload) {
    // The receive buffer is ordered by sn; a new segment usually belongs at the back.
    auto it = receiveBuffer_.end();
    while (it != receiveBuffer_.begin()) {
        const auto before = std::prev(it);
        if (before->sn == h.sn) return;  // a duplicate
        if (Diff(h.sn, before->sn) > 0) break;
        it = before;
    }
    Segment seg;
    seg.sn = h.sn;
    seg.frg = h.frg;
    seg.data.assign(payload, payload + h.len);
    receiveBuffer_.insert(it, std::move(seg));
    DeliverInOrder();
}

void KcpEngine::SampleRtt(int32_t rtt) {
    // 64-bit intermediates: a peer may echo a timestamp up to 2^31 ms old.
    if (srtt_ == 0) {
        srtt_ = rtt;
        rttVar_ = rtt / 2;
    } else {
        const int64_t delta = std::abs(int64_t{rtt} - srtt_);
        rttVar_ = static_cast<int32_t>((3 * int64_t{rttVar_} + delta) / 4);
        srtt_ = static_cast<int32_t>(std::max<int64_t>((7 * int64_t{srtt_} + rtt) / 8, 1));
    }
    const uint64_t rto =
        static_cast<uint64_t>(srtt_) + std::max<uint64_t>(interval_, 4 * static_cast<uint64_t>(rttVar_));
    rxRto_ = static_cast<uint32_t>(std::clamp<uint64_t>(rto, minRto_, RtoMax));
}

void KcpEngine::ShrinkSendBuffer() { sndUna_ = sendBuffer_.empty() ? sndNxt_ : sendBuffer_.front().sn; }

void KcpEngine::AckUpTo(uint32_t una) {
    while (!sendBuffer_.empty() && Diff(una, sendBuffer_.front().sn) > 0) sendBuffer_.pop_front();
    ShrinkSendBuffer();
}

void KcpEngine::AckOne(uint32_t sn) {
    if (Diff(sn, sndUna_) < 0 || Diff(sn, sndNxt_) >= 0) return;
    for (auto it = sendBuffer_.begin(); it != sendBuffer_.end(); ++it) {
        if (it->sn == sn) {
            sendBuffer_.erase(it);
            break;
        }
        if (Diff(sn, it->sn) < 0) break;
    }
    ShrinkSendBuffer();
}

void KcpEngine::CountFastAcks(uint32_t sn, uint32_t ts) {
    if (Diff(sn, sndUna_) < 0 || Diff(sn, sndNxt_) >= 0) return;
    for (Segment& seg : sendBuffer_) {
        if (Diff(sn, seg.sn) <= 0) break;
        // An acknowledgement of an older transmission says nothing about a newer resend.
        if (Diff(ts, seg.ts) >= 0) ++seg.fastAck;
    }
}

void KcpEngine::GrowCwnd() {
    if (cwnd_ >= rmtWnd_) return;
    if (cwnd_ < ssthresh_) {
        ++cwnd_;
        incr_ += mss_;
    } else {
        incr_ = std::max(incr_, mss_);
        incr_ += (mss_ * mss_) / incr_ + mss_ / 16;
        if ((cwnd_ + 1) * mss_ <= incr_) cwnd_ = (incr_ + mss_ - 1) / mss_;
    }
    if (cwnd_ > rmtWnd_) {
        cwnd_ = rmtWnd_;
        incr_ = rmtWnd_ * mss_;
    }
}

// --- time ---

void KcpEngine::Update(uint32_t now) {
    now_ = now;
    if (!updated_) {
        updated_ = true;
        nextFlush_ = now_;
    }
    int32_t slap = Diff(now_, nextFlush_);
    if (slap >= ClockJump || slap < -ClockJump) {
        nextFlush_ = now_;
        slap = 0;
    }
    if (slap < 0) return;
    nextFlush_ += interval_;
    if (Diff(now_, nextFlush_) >= 0) nextFlush_ = now_ + interval_;
    Flush();
}

uint32_t KcpEngine::Check(uint32_t now) const {
    if (!updated_) return now;
    uint32_t nextFlush = nextFlush_;
    const int32_t slap = Diff(now, nextFlush);
    if (slap >= ClockJump || slap < -ClockJump) nextFlush = now;
    if (Diff(now, nextFlush) >= 0) return now;
    uint32_t wait = static_cast<uint32_t>(Diff(nextFlush, now));
    for (const Segment& seg : sendBuffer_) {
        const int32_t untilResend = Diff(seg.resendAt, now);
        if (untilResend <= 0) return now;
        wait = std::min(wait, static_cast<uint32_t>(untilResend));
    }
    return now + std::min(wait, interval_);
}

// --- flush ---

Header KcpEngine::BaseHeader() const {
    Header h;
    h.conv = conv_;
    h.wnd = FreeReceiveSlots();
    h.una = rcvNxt_;
    return h;
}

void KcpEngine::Place(const Header& header, std::span<const uint8_t> payload) {
    if (out_.size() + Overhead + payload.size() > mtu_) Emit();
    kcp::Encode(header, out_);
    out_.insert(out_.end(), payload.begin(), payload.end());
}

void KcpEngine::Emit() {
    if (out_.empty()) return;
    output_(out_);
    out_.clear();
}

void KcpEngine::FlushAckList(const Header& base) {
    Header ack = base;
    ack.cmd = kcp::CmdAck;
    for (const Ack& a : ackList_) {
        ack.sn = a.sn;
        ack.ts = a.ts;
        Place(ack);
    }
    ackList_.clear();
}

void KcpEngine::FlushAcks() {
    if (!updated_) return;
    FlushAckList(BaseHeader());
    Emit();
}

void KcpEngine::Flush() {
    if (!updated_) return;
    const Header base = BaseHeader();
    const uint32_t cwndAtStart = cwnd_;
    FlushAckList(base);
    UpdateProbe();
    Header probe = base;
    if (askWindow_) {
        probe.cmd = kcp::CmdWask;
        Place(probe);
    }
    if (tellWindow_) {
        probe.cmd = kcp::CmdWins;
        Place(probe);
    }
    askWindow_ = tellWindow_ = false;
    AdmitNewData();
    const auto [fast, lost] = SendDue(base);
    Emit();
    if (fast > 0) {
        ssthresh_ = std::max((sndNxt_ - sndUna_) / 2, MinSsthresh);
        cwnd_ = ssthresh_ + fastResend_;
        incr_ = cwnd_ * mss_;
    }
    if (lost > 0) {
        ssthresh_ = std::max(cwndAtStart / 2, MinSsthresh);
        cwnd_ = 1;
        incr_ = mss_;
    }
    if (cwnd_ < 1) {
        cwnd_ = 1;
        incr_ = mss_;
    }
}

void KcpEngine::UpdateProbe() {
    if (rmtWnd_ != 0) {
        probeWait_ = 0;
        probeAt_ = 0;
        return;
    }
    if (probeWait_ == 0) {
        probeWait_ = ProbeInitial;
        probeAt_ = now_ + probeWait_;
    } else if (Diff(now_, probeAt_) >= 0) {
        probeWait_ = std::max(probeWait_, ProbeInitial);
        probeWait_ = std::min(probeWait_ + probeWait_ / 2, ProbeLimit);
        probeAt_ = now_ + probeWait_;
        askWindow_ = true;
    }
}

void KcpEngine::AdmitNewData() {
    uint32_t window = std::min(sndWnd_, rmtWnd_);
    if (!noCwnd_) window = std::min(window, cwnd_);
    while (!sendQueue_.empty() && Diff(sndNxt_, sndUna_ + window) < 0) {
        Segment seg = std::move(sendQueue_.front());
        sendQueue_.pop_front();
        seg.sn = sndNxt_++;
        seg.ts = now_;
        seg.resendAt = now_;
        seg.rto = rxRto_;
        seg.fastAck = 0;
        seg.xmit = 0;
        sendBuffer_.push_back(std::move(seg));
    }
}

std::pair<uint32_t, uint32_t> KcpEngine::SendDue(const Header& base) {
    const uint32_t fastThreshold = fastResend_ > 0 ? fastResend_ : UINT32_MAX;
    const uint32_t pad = nodelay_ == 0 ? rxRto_ / 8 : 0;
    uint32_t fast = 0;
    uint32_t lost = 0;
    Header h = base;
    h.cmd = kcp::CmdPush;
    for (Segment& seg : sendBuffer_) {
        if (seg.xmit == 0) {
            seg.rto = rxRto_;
            seg.resendAt = now_ + seg.rto + pad;
        } else if (Diff(now_, seg.resendAt) >= 0) {
            BackOff(seg);
            seg.resendAt = now_ + seg.rto;
            ++lost;
            ++timeouts_;
        } else if (seg.fastAck >= fastThreshold && (fastLimit_ <= 0 || seg.xmit <= static_cast<uint32_t>(fastLimit_))) {
            seg.fastAck = 0;
            seg.resendAt = now_ + seg.rto;
            ++fast;
            ++fastResends_;
        } else {
            continue;
        }
        ++seg.xmit;
        seg.ts = now_;
        h.frg = static_cast<uint8_t>(seg.frg);
        h.ts = seg.ts;
        h.sn = seg.sn;
        h.len = static_cast<uint32_t>(seg.data.size());
        Place(h, seg.data);
        if (seg.xmit >= deadLink_) state_ = DeadState;
    }
    return {fast, lost};
}

void KcpEngine::BackOff(Segment& seg) const {
    if (nodelay_ == 0)
        seg.rto += std::max(seg.rto, rxRto_);
    else if (nodelay_ == 1)
        seg.rto += seg.rto / 2;
    else
        seg.rto += rxRto_ / 2;
}

// --- configuration ---

void KcpEngine::SetNoDelay(int nodelay, int interval, int resend, int nc) {
    if (nodelay >= 0) {
        nodelay_ = nodelay;
        minRto_ = nodelay ? RtoMinNoDelay : RtoMinNormal;
    }
    if (interval >= 0) interval_ = static_cast<uint32_t>(std::clamp(interval, 10, 5000));
    if (resend >= 0) fastResend_ = static_cast<uint32_t>(resend);
    if (nc >= 0) noCwnd_ = nc != 0;
}

void KcpEngine::SetWindowSize(int sendWindow, int receiveWindow) {
    if (sendWindow > 0) sndWnd_ = static_cast<uint32_t>(sendWindow);
    if (receiveWindow > 0) rcvWnd_ = std::max(static_cast<uint32_t>(receiveWindow), DefaultReceiveWindow);
}

int KcpEngine::SetMtu(int mtu) {
    if (mtu < static_cast<int>(MinMtu)) return -1;
    mtu_ = static_cast<uint32_t>(mtu);
    mss_ = mtu_ - Overhead;
    out_.reserve(mtu_);
    return 0;
}

}  // namespace keel::engine
