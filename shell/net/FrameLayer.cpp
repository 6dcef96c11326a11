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

// The payload as the handler will see it: deciphered into a pooled block, or copied into one.
Payload TakePayload(std::span<const uint8_t> payload, bool decipher, DesCbc::Decipher& cipher) {
    if (!decipher || payload.empty()) {
        auto* block = detail::AcquirePayloadBlock(payload.size());
        std::memcpy(block->Bytes(), payload.data(), payload.size());
        block->size = static_cast<uint32_t>(payload.size());
        return Payload::Adopt(block);
    }
    auto* block = detail::AcquirePayloadBlock(payload.size() + CipherBlock);
    try {
        block->size = static_cast<uint32_t>(cipher.Run(payload, block->Bytes()));
    } catch (const std::exception& e) {
        detail::ReleasePayloadBlock(block);
        engine::Log::Error(e.what());
        return {};
    }
    return Payload::Adopt(block);
}

}  // namespace

int FrameLayer::Deliver(Inbox& inbox, DesCbc::Decipher& cipher, std::span<uint8_t> buffer, int totalCount,
                        bool& paused) {
    const bool decipher = inbox.needCode.load(std::memory_order_relaxed);
    const int64_t queuedRecords = inbox.records_.load(std::memory_order_relaxed);
    const int64_t queuedBytes = inbox.bytes_.load(std::memory_order_relaxed);
    int64_t records = 0;
    int64_t bytes = 0;
    paused = false;
    const int tail = NetFrame::CutFrames(buffer, totalCount, [&](int32_t id, std::span<const uint8_t> payload) {
        const auto size = static_cast<int64_t>(payload.size());
        const bool empty = queuedRecords + records <= 0;  // a frame above the byte bound still goes alone
        if (queuedRecords + records >= inbox.maxRecords || (!empty && queuedBytes + bytes + size > inbox.maxBytes)) {
            paused = true;
            return false;
        }
        auto record = ReceiveData::GetOne();
        record->data = TakePayload(payload, decipher, cipher);
        record->MsgId = id;
        ++records;
        bytes += static_cast<int64_t>(record->data.size());
        inbox.queue.Enqueue(std::move(record));
        return true;
    });
    if (records > 0) {
        inbox.records_.fetch_add(records, std::memory_order_relaxed);
        inbox.bytes_.fetch_add(bytes, std::memory_order_relaxed);
    }
    if (paused) inbox.paused_.store(true, std::memory_order_release);
    return tail;
}

FrameLayer::FrameLayer() : inbox_(std::make_shared<Inbox>()), receiveQueue(inbox_->queue), needCode(inbox_->needCode) {}

FrameLayer::~FrameLayer() = default;

// What one drain took off the queue, subtracted from the inbox's count when the drain ends,
// even when a handler throws.
class FrameLayer::DrainCount {
public:
    explicit DrainCount(Inbox& inbox) : inbox_(inbox) {}
    ~DrainCount() {
        if (records == 0) return;
        inbox_.records_.fetch_sub(records, std::memory_order_relaxed);
        inbox_.bytes_.fetch_sub(bytes, std::memory_order_relaxed);
    }
    DrainCount(const DrainCount&) = delete;
    DrainCount& operator=(const DrainCount&) = delete;

    int64_t records = 0;
    int64_t bytes = 0;

private:
    Inbox& inbox_;
};

void FrameLayer::Dispatch() {
    {
        DrainCount drained(*inbox_);
        while (auto record = receiveQueue.TryDequeue()) {
            ++drained.records;
            drained.bytes += static_cast<int64_t>(record->data.size());
            DispatchOne(std::move(record));
        }
    }
    ResumeIfDrained();
}

void FrameLayer::DispatchOne(std::unique_ptr<ReceiveData> record) {
    if (dataReceiveInvoke) dataReceiveInvoke();
    const int id = record->MsgId;
    if (id == HeartBeatId()) {
        ReceiveData::Return(std::move(record));
        OnHeartBeatReply();
        return;
    }
    if (auto it = invokeFuncPool.find(id); it != invokeFuncPool.end()) {
        // A copy, so a handler may replace its own registration.
        const Handler handler = it->second;
        handler(record->data);
    } else {
        engine::Log::Warning("消息id ->" + std::to_string(id) + " 没有注册");
    }
    ReceiveData::Return(std::move(record));
}

void FrameLayer::ResumeIfDrained() {
    Inbox& inbox = *inbox_;
    if (!inbox.Paused() || inbox.QueuedRecords() > inbox.maxRecords / 2 || inbox.QueuedBytes() > inbox.maxBytes / 2)
        return;
    inbox.paused_.store(false, std::memory_order_relaxed);
    if (resumeReading_) resumeReading_();
}

FrameLayer::Receiver FrameLayer::MakeReceiver() const { return Receiver(inbox_, key, iv); }

int FrameLayer::CutFrames(std::span<uint8_t> buffer, int totalCount) {
    DesCbc::Decipher cipher(key, iv);
    bool paused = false;
    return Deliver(*inbox_, cipher, buffer, totalCount, paused);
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
    bool paused = false;
    kept_ = static_cast<size_t>(Deliver(*inbox_, decipher_, buffer, static_cast<int>(total), paused));
    if (paused) return Outcome::Paused;
    if (NetFrame::CanNeverComplete(buffer, static_cast<int>(kept_))) return Outcome::Overflow;
    return Outcome::Reading;
}

}  // namespace keel
