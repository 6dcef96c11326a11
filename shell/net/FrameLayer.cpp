#include "shell/net/FrameLayer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "shell/net/NetFrame.h"
#include "shell/net/detail/InboxRecords.h"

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

// Deciphers a payload of a run where it lies and leaves its last byte as the main thread reads
// it: the length of the padding to cut off (the padding check has made it 1 to 8), or 0 when the
// payload could not be deciphered. Returns the plain length.
size_t DecipherInPlace(DesCbc::Decipher& cipher, uint8_t* payload, size_t size) {
    try {
        return cipher.Run({payload, size}, payload);
    } catch (const std::exception& e) {
        payload[size - 1] = 0;
        engine::Log::Error(e.what());
        return 0;
    }
}

}  // namespace

// --- the inbox's internals (detail/InboxRecords.h), here so that the receive path inlines them ---

namespace detail {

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

InboxRecords::~InboxRecords() {
    RecordChain spare;
    TakeBack(spare);
}

void InboxRecords::GiveBack(ReceiveData* first, ReceiveData* last, int64_t count) {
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

void InboxRecords::KeepFor(int64_t queued, int64_t maxRecords) {
    const int64_t keep = Keep();
    const int64_t wanted =
        std::min(std::max({KeptRecords, queued, keep - keep / 8}), std::max(KeptRecords, maxRecords));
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

void InboxRecords::TakeBack(RecordChain& into) {
    ReceiveData* first = spare_.exchange(nullptr, std::memory_order_acquire);
    if (!first) return;
    into.Adopt(first, static_cast<size_t>(spareCount_.exchange(0, std::memory_order_relaxed)));
}

}  // namespace detail

// --- FrameLayer ---

int FrameLayer::Deliver(Inbox& inbox, detail::RecordChain& spare, DesCbc::Decipher& cipher, std::span<uint8_t> buffer,
                        int totalCount, bool& paused) {
    const bool decipher = inbox.needCode.load(std::memory_order_relaxed);
    const auto room = inbox.RoomNow();
    int64_t records = 0;
    int64_t bytes = 0;
    int64_t published = 0;
    int64_t publishedBytes = 0;
    ReceiveDataQueue::Batch batch;
    auto publish = [&] {
        inbox.stock_.records.fetch_add(records - published, std::memory_order_relaxed);
        inbox.stock_.bytes.fetch_add(bytes - publishedBytes, std::memory_order_relaxed);
        published = records;
        publishedBytes = bytes;
        inbox.queue.Publish(batch);
    };
    paused = false;
    const int tail = NetFrame::CutFrames(buffer, totalCount, [&](int32_t id, std::span<const uint8_t> payload) {
        if (!room.Fits(records, bytes, static_cast<int64_t>(payload.size()))) {
            paused = true;
            return false;
        }
        auto record = inbox.stock_.NextRecord(spare);
        FillPayload(*record, payload, decipher, cipher);
        record->MsgId = id;
        record->runFrames = 0;
        ++records;
        bytes += record->countedBytes;
        batch.Add(std::move(record));
        if (batch.Size() == PublishEvery) publish();
        return true;
    });
    publish();
    if (paused) inbox.stock_.paused.store(true, std::memory_order_release);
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
        inbox_.stock_.records.fetch_sub(frames_, std::memory_order_relaxed);
        inbox_.stock_.bytes.fetch_sub(bytes_, std::memory_order_relaxed);
        last_->next.store(nullptr, std::memory_order_relaxed);
        inbox_.stock_.GiveBack(first_, last_, records_);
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
        frames_ += record->Frames();
        bytes_ += record->countedBytes;
    }

private:
    Inbox& inbox_;
    ReceiveData* first_ = nullptr;
    ReceiveData* last_ = nullptr;
    int64_t records_ = 0;
    int64_t frames_ = 0;  // what the inbox counts: a run counts its frames
    int64_t bytes_ = 0;
};

void FrameLayer::Dispatch() {
    if (const int64_t queued = inbox_->QueuedRecords(); queued > 0)
        inbox_->stock_.KeepFor(queued, inbox_->maxRecords.load());
    {
        Drain drain(*inbox_);
        for (;;) {
            // A run a handler threw out of, or one an outer call was dispatching when a handler
            // called Dispatch again, goes on before anything queued after it.
            if (run_.at < run_.end) DispatchRun();
            ReceiveData* record = receiveQueue.Take();
            if (!record) break;
            drain.Add(record);
            if (record->runFrames > 0) {
                run_ = {std::move(record->data), record->runBegin, record->runEnd, record->runDeciphered};
                record->payloadRoom = 0;
                continue;
            }
            DispatchOne(record->MsgId, record->data);
            record->TrimPayload();
        }
        run_.buffer.Reset();
    }
    if (scratch_.Capacity() > ReceiveData::KeptPayloadRoom) scratch_.Reset();
    ResumeIfDrained();
}

void FrameLayer::DispatchRun() {
    while (run_.at < run_.end) {
        // Read again after every handler: one that called Dispatch may have finished this run.
        const uint8_t* frame = run_.buffer.data() + run_.at;
        const int64_t length = NetFrame::ReadInt32(frame);
        if (length < NetFrame::IdWidth) {  // skipped a byte at a time, as the receiver did
            ++run_.at;
            continue;
        }
        // Past the frame before its handler runs: a handler that throws or dispatches again
        // neither sees it twice nor makes another call skip it.
        run_.at += static_cast<uint32_t>(NetFrame::LengthWidth + length);
        const int id = NetFrame::ReadInt32(frame + NetFrame::LengthWidth);
        std::span<const uint8_t> payload(frame + NetFrame::HeaderWidth,
                                         static_cast<size_t>(length - NetFrame::IdWidth));
        if (run_.deciphered && !payload.empty()) {
            const uint8_t padding = payload.back();
            if (padding == 0) {  // the receiver could not decipher it
                DispatchOne(id, Payload());
                continue;
            }
            payload = payload.first(payload.size() - padding);
        }
        // The handler's payload is its own for the call: a Dispatch from inside the handler
        // copies into another block.
        Payload own = std::move(scratch_);
        CopyPayload(own.PrepareWrite(payload.size()), payload);
        own.SetSize(payload.size());
        DispatchOne(id, own);
        if (!scratch_.has_value()) scratch_ = std::move(own);
    }
}

void FrameLayer::DispatchOne(int id, const Payload& payload) {
    if (dataReceiveInvoke) dataReceiveInvoke();
    if (id == HeartBeatId()) {
        OnHeartBeatReply();
        return;
    }
    if (auto it = invokeFuncPool.find(id); it != invokeFuncPool.end()) {
        // A copy, so a handler may replace its own registration.
        const Handler handler = it->second;
        handler(payload);
    } else {
        engine::Log::Warning("消息id ->" + std::to_string(id) + " 没有注册");
    }
}

void FrameLayer::ResumeIfDrained() {
    Inbox& inbox = *inbox_;
    if (!inbox.Paused() || inbox.QueuedRecords() > inbox.maxRecords.load(std::memory_order_relaxed) / 2 ||
        inbox.QueuedBytes() > inbox.maxBytes.load(std::memory_order_relaxed) / 2)
        return;
    inbox.stock_.paused.store(false, std::memory_order_relaxed);
    if (resumeReading_) resumeReading_();
}

FrameLayer::Receiver FrameLayer::MakeReceiver() const { return Receiver(inbox_, key, iv); }

int FrameLayer::CutFrames(std::span<uint8_t> buffer, int totalCount) {
    DesCbc::Decipher cipher(key, iv);
    detail::RecordChain spare;
    bool paused = false;
    return Deliver(*inbox_, spare, cipher, buffer, totalCount, paused);
}

// --- Receiver ---

FrameLayer::Receiver::Receiver(std::shared_ptr<Inbox> inbox, std::span<const uint8_t> key, std::span<const uint8_t> iv)
    : inbox_(std::move(inbox)), chunk_(detail::AcquirePayloadBlock(FirstChunkBytes)), decipher_(key, iv) {
    chunk_->size = chunk_->capacity;
}

FrameLayer::Receiver::Outcome FrameLayer::Receiver::Commit(size_t count) {
    end_ += count;
    return Cut();
}

FrameLayer::Receiver::Outcome FrameLayer::Receiver::Append(std::span<const uint8_t> bytes) {
    if (bytes.size() > BufferLength - Kept()) return Outcome::Overflow;
    Reserve(bytes.size());
    std::copy(bytes.begin(), bytes.end(), FreeSpace().begin());
    return Commit(bytes.size());
}

FrameLayer::Receiver::Outcome FrameLayer::Receiver::Resume() { return Cut(); }

int32_t FrameLayer::Receiver::PendingLength() const {
    return Kept() >= NetFrame::LengthWidth ? NetFrame::ReadInt32(Bytes() + begin_) : 0;
}

FrameLayer::Receiver::Outcome FrameLayer::Receiver::Cut() {
    // Records beyond the inbox's share since its backlog went go back to the process-wide pool.
    for (const auto keep = static_cast<size_t>(inbox_->stock_.Keep()); spare_.Size() > keep;)
        ReceiveData::Return(spare_.Pop());
    bool paused = false;
    HandOverRuns(inbox_->needCode.load(std::memory_order_relaxed), paused);
    if (paused) return Outcome::Paused;
    if (NetFrame::CanNeverComplete({Bytes() + begin_, size_t{BufferLength}}, static_cast<int>(Kept())))
        return Outcome::Overflow;
    Reserve(MinReadRoom);
    return Outcome::Reading;
}

void FrameLayer::Receiver::HandOverRuns(bool decipher, bool& paused) {
    Inbox& inbox = *inbox_;
    const auto room = inbox.RoomNow();
    uint8_t* const bytes = Bytes();
    // What this cut has handed over, and the run being gathered after it.
    int64_t frames = 0;
    int64_t counted = 0;
    int64_t runFrames = 0;
    int64_t runCounted = 0;
    size_t runBegin = begin_;
    const auto handOver = [&](size_t runEnd) {
        if (runFrames > 0) {
            auto record = inbox.stock_.NextRecord(spare_);
            chunk_->refs.fetch_add(1, std::memory_order_relaxed);
            record->data = Payload::Adopt(chunk_.get());
            record->payloadRoom = chunk_->capacity;
            record->countedBytes = static_cast<uint32_t>(runCounted);
            record->runFrames = static_cast<uint32_t>(runFrames);
            record->runBegin = static_cast<uint32_t>(runBegin);
            record->runEnd = static_cast<uint32_t>(runEnd);
            record->runDeciphered = decipher;
            inbox.stock_.records.fetch_add(runFrames, std::memory_order_relaxed);
            inbox.stock_.bytes.fetch_add(runCounted, std::memory_order_relaxed);
            ReceiveDataQueue::Batch batch;
            batch.Add(std::move(record));
            inbox.queue.Publish(batch);
        }
        frames += std::exchange(runFrames, 0);
        counted += std::exchange(runCounted, 0);
        runBegin = runEnd;
    };
    const int64_t runLimit = decipher ? static_cast<int64_t>(PublishEvery) : INT64_MAX;
    const int64_t consumed = NetFrame::FindFrames(
        bytes + begin_, static_cast<int64_t>(Kept()), [&](int32_t, std::span<const uint8_t> payload) {
            const auto size = static_cast<int64_t>(payload.size());
            // Counted as the queue counts a record per frame: the ciphertext must fit, the plain
            // bytes are what waits.
            if (!room.Fits(frames + runFrames, counted + runCounted, size)) {
                paused = true;
                return false;
            }
            const auto at = static_cast<size_t>(payload.data() - bytes);
            runCounted += decipher && size > 0
                              ? static_cast<int64_t>(DecipherInPlace(decipher_, bytes + at, payload.size()))
                              : size;
            if (++runFrames == runLimit) handOver(at + payload.size());
            return true;
        });
    // Bytes skipped before the first frame, or after the last, are consumed all the same.
    handOver(begin_ + static_cast<size_t>(consumed));
    begin_ += static_cast<size_t>(consumed);
    if (paused) inbox.stock_.paused.store(true, std::memory_order_release);
}

void FrameLayer::Receiver::Reserve(size_t room) {
    const size_t kept = Kept();
    size_t wanted = kept + room;
    if (kept >= NetFrame::LengthWidth) {
        const int64_t length = NetFrame::ReadInt32(Bytes() + begin_);
        if (length >= NetFrame::IdWidth && NetFrame::LengthWidth + length <= BufferLength)
            wanted = std::max(wanted, static_cast<size_t>(NetFrame::LengthWidth + length));
    }
    if (chunk_->capacity - begin_ >= wanted) return;
    // The kept bytes move to the front when nobody else reads this block; a run handed over may
    // still be reading it, and then they go to a new block.
    if (chunk_->capacity >= wanted && chunk_->refs.load(std::memory_order_acquire) == 1) {
        std::memmove(Bytes(), Bytes() + begin_, kept);
    } else {
        std::unique_ptr<detail::PayloadBlock, ChunkRelease> next(
            detail::AcquirePayloadBlock(std::max(wanted, ChunkBytes)));
        next->size = next->capacity;  // a run reads its bytes through a Payload
        std::memcpy(next->Bytes(), Bytes() + begin_, kept);
        chunk_ = std::move(next);
    }
    begin_ = 0;
    end_ = kept;
}

}  // namespace keel
