#include "shell/net/FrameLayer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "shell/net/detail/FrameReader.h"

namespace keel {
namespace {

constexpr size_t CipherBlock = 8;
// Records handed to the main thread in one step; small enough that it starts on them early.
constexpr size_t PublishEvery = 256;

// The payload as the handler will see it, in the record's own block when nobody holds that any
// more: deciphered into it, or copied.
// Game messages are mostly short, and for those a call to memcpy costs as much as the copy:
// 16-byte pieces, the last one overlapping, the compiler keeps inline.
void CopyPayload(uint8_t* out, std::span<const uint8_t> payload) {
    const uint8_t* in = payload.data();
    const size_t size = payload.size();
    constexpr size_t Piece = 16;
    if (size > 8 * Piece) {
        std::memcpy(out, in, size);
    } else if (size >= Piece) {
        for (size_t at = 0; at + Piece < size; at += Piece) std::memcpy(out + at, in + at, Piece);
        std::memcpy(out + size - Piece, in + size - Piece, Piece);
    } else {
        for (size_t at = 0; at < size; ++at) out[at] = in[at];
    }
}

void FillPayload(ReceiveData& record, std::span<const uint8_t> payload, bool decipher, DesCbc::Decipher& cipher) {
    if (!decipher || payload.empty()) {
        CopyPayload(record.data.PrepareWrite(payload.size()), payload);
        record.data.SetSize(payload.size());
    } else {
        uint8_t* out = record.data.PrepareWrite(payload.size() + CipherBlock);
        try {
            record.data.SetSize(cipher.Run(payload, out));
        } catch (const std::exception& e) {
            record.data.Reset();
            engine::Log::Error(e.what());
        }
    }
    record.payloadRoom = static_cast<uint32_t>(record.data.Capacity());
    record.countedBytes = static_cast<uint32_t>(record.data.size());
}

}  // namespace

// --- RecordChain ---

RecordChain::~RecordChain() {
    while (!Empty()) ReceiveData::Return(Pop());
}

RecordChain& RecordChain::operator=(RecordChain&& other) noexcept {
    if (this != &other) {
        while (!Empty()) ReceiveData::Return(Pop());
        first_ = std::exchange(other.first_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void RecordChain::Push(std::unique_ptr<ReceiveData> record) {
    ReceiveData* pushed = record.release();
    pushed->next.store(first_, std::memory_order_relaxed);
    first_ = pushed;
    ++size_;
}

std::unique_ptr<ReceiveData> RecordChain::Pop() {
    if (!first_) {
        size_ = 0;  // a count adopted from another thread may have run ahead of the records
        return nullptr;
    }
    std::unique_ptr<ReceiveData> record(std::exchange(first_, first_->next.load(std::memory_order_relaxed)));
    // Free records were last used on another thread; their memory is asked for ahead of need.
    if (first_) {
        __builtin_prefetch(first_->ahead, 1);
        first_->data.Prefetch();
    }
    if (size_ > 0) --size_;
    return record;
}

void RecordChain::Adopt(ReceiveData* first, size_t count) {
    while (!Empty()) ReceiveData::Return(Pop());
    first_ = first;
    size_ = count;
}

// --- Inbox ---

FrameLayer::Inbox::~Inbox() {
    RecordChain spare;
    TakeBack(spare);
}

void FrameLayer::Inbox::GiveBack(ReceiveData* first, ReceiveData* last, int64_t count) {
    // What is above the inbox's share goes to the process-wide pool.
    while (count > 0 && spareCount_.load(std::memory_order_relaxed) + count > Keep()) {
        ReceiveData* extra = std::exchange(first, first->next.load(std::memory_order_relaxed));
        ReceiveData::Return(std::unique_ptr<ReceiveData>(extra));
        --count;
    }
    if (count == 0) return;
    spareCount_.fetch_add(count, std::memory_order_relaxed);
    ReceiveData* head = spare_.load(std::memory_order_relaxed);
    do {
        last->next.store(head, std::memory_order_relaxed);
    } while (!spare_.compare_exchange_weak(head, first, std::memory_order_release, std::memory_order_relaxed));
}

void FrameLayer::Inbox::KeepFor(int64_t queued) {
    const int64_t keep = Keep();
    const int64_t wanted =
        std::min(std::max({KeptRecords, queued, keep - keep / 8}), std::max(KeptRecords, maxRecords.load()));
    keep_.store(wanted, std::memory_order_relaxed);
    if (spareCount_.load(std::memory_order_relaxed) <= wanted) return;
    // Takes the given-back records whole (a receiver taking them meanwhile finds none and uses
    // the pool), keeps the first `wanted` and puts those back.
    ReceiveData* first = spare_.exchange(nullptr, std::memory_order_acquire);
    ReceiveData* last = nullptr;
    int64_t kept = 0;
    for (ReceiveData* at = first; at && kept < wanted; at = at->next.load(std::memory_order_relaxed), ++kept) last = at;
    int64_t returned = 0;
    for (ReceiveData* extra = last ? last->next.load(std::memory_order_relaxed) : first; extra; ++returned)
        ReceiveData::Return(
            std::unique_ptr<ReceiveData>(std::exchange(extra, extra->next.load(std::memory_order_relaxed))));
    spareCount_.fetch_sub(returned, std::memory_order_relaxed);
    if (!last) return;
    last->next.store(nullptr, std::memory_order_relaxed);
    spareCount_.fetch_sub(kept, std::memory_order_relaxed);
    GiveBack(first, last, kept);
}

void FrameLayer::Inbox::TakeBack(RecordChain& into) {
    ReceiveData* first = spare_.exchange(nullptr, std::memory_order_acquire);
    if (!first) return;
    into.Adopt(first, static_cast<size_t>(spareCount_.exchange(0, std::memory_order_relaxed)));
}

int FrameLayer::Deliver(Inbox& inbox, RecordChain& spare, DesCbc::Decipher& cipher, std::span<uint8_t> buffer,
                        int totalCount, bool& paused) {
    const bool decipher = inbox.needCode.load(std::memory_order_relaxed);
    const int64_t queuedRecords = inbox.records_.load(std::memory_order_relaxed);
    const int64_t queuedBytes = inbox.bytes_.load(std::memory_order_relaxed);
    const int64_t maxRecords = inbox.maxRecords.load(std::memory_order_relaxed);
    const int64_t maxBytes = inbox.maxBytes.load(std::memory_order_relaxed);
    int64_t records = 0;
    int64_t bytes = 0;
    int64_t published = 0;
    int64_t publishedBytes = 0;
    ReceiveDataQueue::Batch batch;
    auto publish = [&] {
        inbox.records_.fetch_add(records - published, std::memory_order_relaxed);
        inbox.bytes_.fetch_add(bytes - publishedBytes, std::memory_order_relaxed);
        published = records;
        publishedBytes = bytes;
        inbox.queue.Publish(batch);
    };
    paused = false;
    const int tail = NetFrame::CutFrames(buffer, totalCount, [&](int32_t id, std::span<const uint8_t> payload) {
        const auto size = static_cast<int64_t>(payload.size());
        const bool empty = queuedRecords + records <= 0;  // a frame above the byte bound still goes alone
        if (queuedRecords + records >= maxRecords || (!empty && queuedBytes + bytes + size > maxBytes)) {
            paused = true;
            return false;
        }
        if (spare.Empty() && inbox.HasSpare()) inbox.TakeBack(spare);
        auto record = spare.Empty() ? ReceiveData::GetOne() : spare.Pop();
        FillPayload(*record, payload, decipher, cipher);
        record->MsgId = id;
        ++records;
        bytes += record->countedBytes;
        batch.Add(std::move(record));
        if (batch.Size() == PublishEvery) publish();
        return true;
    });
    publish();
    if (paused) inbox.paused_.store(true, std::memory_order_release);
    return tail;
}

FrameLayer::FrameLayer() : inbox_(std::make_shared<Inbox>()), receiveQueue(inbox_->queue), needCode(inbox_->needCode) {}

FrameLayer::~FrameLayer() = default;

// What one drain took off the queue: subtracted from the inbox's count, and the records given
// back to the receivers, when the drain ends, even when a handler throws. The records stay
// linked as the queue gave them; only where one batch ends and the next begins does a link
// change.
class FrameLayer::Drain {
public:
    explicit Drain(Inbox& inbox) : inbox_(inbox) {}
    ~Drain() {
        if (records_ == 0) return;
        inbox_.records_.fetch_sub(records_, std::memory_order_relaxed);
        inbox_.bytes_.fetch_sub(bytes_, std::memory_order_relaxed);
        last_->next.store(nullptr, std::memory_order_relaxed);
        inbox_.GiveBack(first_, last_, records_);
    }
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;

    // The drain owns record from now on.
    void Add(ReceiveData* record) {
        if (!last_) {
            first_ = record;
        } else if (last_->next.load(std::memory_order_relaxed) != record) {
            last_->next.store(record, std::memory_order_relaxed);
        }
        last_ = record;
        ++records_;
        bytes_ += record->countedBytes;
    }

private:
    Inbox& inbox_;
    ReceiveData* first_ = nullptr;
    ReceiveData* last_ = nullptr;
    int64_t records_ = 0;
    int64_t bytes_ = 0;
};

void FrameLayer::Dispatch() {
    if (const int64_t queued = inbox_->QueuedRecords(); queued > 0) inbox_->KeepFor(queued);
    {
        Drain drain(*inbox_);
        while (ReceiveData* record = receiveQueue.Take()) {
            drain.Add(record);
            DispatchOne(*record);
            record->TrimPayload();
        }
    }
    ResumeIfDrained();
}

void FrameLayer::DispatchOne(ReceiveData& record) {
    if (dataReceiveInvoke) dataReceiveInvoke();
    const int id = record.MsgId;
    if (id == HeartBeatId()) {
        OnHeartBeatReply();
        return;
    }
    if (auto it = invokeFuncPool.find(id); it != invokeFuncPool.end()) {
        // A copy, so a handler may replace its own registration.
        const Handler handler = it->second;
        handler(record.data);
    } else {
        engine::Log::Warning("消息id ->" + std::to_string(id) + " 没有注册");
    }
}

void FrameLayer::ResumeIfDrained() {
    Inbox& inbox = *inbox_;
    if (!inbox.Paused() || inbox.QueuedRecords() > inbox.maxRecords.load(std::memory_order_relaxed) / 2 ||
        inbox.QueuedBytes() > inbox.maxBytes.load(std::memory_order_relaxed) / 2)
        return;
    inbox.paused_.store(false, std::memory_order_relaxed);
    if (resumeReading_) resumeReading_();
}

FrameLayer::Receiver FrameLayer::MakeReceiver() const { return Receiver(inbox_, key, iv); }

int FrameLayer::CutFrames(std::span<uint8_t> buffer, int totalCount) {
    DesCbc::Decipher cipher(key, iv);
    RecordChain spare;
    bool paused = false;
    return Deliver(*inbox_, spare, cipher, buffer, totalCount, paused);
}

// --- Receiver ---

FrameLayer::Receiver::Receiver(std::shared_ptr<Inbox> inbox, std::span<const uint8_t> key, std::span<const uint8_t> iv)
    : inbox_(std::move(inbox)), buffer_(std::make_unique_for_overwrite<uint8_t[]>(BufferLength)), decipher_(key, iv) {}

FrameLayer::Receiver::Outcome FrameLayer::Receiver::Commit(size_t count) { return Cut(kept_ + count); }

FrameLayer::Receiver::Outcome FrameLayer::Receiver::Append(std::span<const uint8_t> bytes) {
    const auto room = FreeSpace();
    if (bytes.size() > room.size()) return Outcome::Overflow;
    std::copy(bytes.begin(), bytes.end(), room.begin());
    return Commit(bytes.size());
}

FrameLayer::Receiver::Outcome FrameLayer::Receiver::Resume() { return Cut(kept_); }

int32_t FrameLayer::Receiver::PendingLength() const {
    return kept_ >= NetFrame::LengthWidth ? NetFrame::ReadInt32(buffer_.get()) : 0;
}

FrameLayer::Receiver::Outcome FrameLayer::Receiver::Cut(size_t total) {
    const std::span<uint8_t> buffer(buffer_.get(), BufferLength);
    // Records beyond the inbox's share since its backlog went go back to the process-wide pool.
    for (const auto keep = static_cast<size_t>(inbox_->Keep()); spare_.Size() > keep;)
        ReceiveData::Return(spare_.Pop());
    bool paused = false;
    kept_ = static_cast<size_t>(Deliver(*inbox_, spare_, decipher_, buffer, static_cast<int>(total), paused));
    if (paused) return Outcome::Paused;
    if (NetFrame::CanNeverComplete(buffer, static_cast<int>(kept_))) return Outcome::Overflow;
    return Outcome::Reading;
}

}  // namespace keel
