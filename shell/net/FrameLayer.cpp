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

int DeliverFrames(FrameLayer::Inbox& inbox, DesCbc::Decipher& cipher, std::span<uint8_t> buffer, int totalCount) {
    const bool decipher = inbox.needCode.load(std::memory_order_relaxed);
    return NetFrame::CutFrames(buffer, totalCount, [&](int32_t id, std::span<const uint8_t> payload) {
        auto record = ReceiveData::GetOne();
        record->data = TakePayload(payload, decipher, cipher);
        record->MsgId = id;
        inbox.queue.Enqueue(std::move(record));
    });
}

}  // namespace

FrameLayer::FrameLayer() : inbox_(std::make_shared<Inbox>()), receiveQueue(inbox_->queue), needCode(inbox_->needCode) {}

FrameLayer::~FrameLayer() = default;

void FrameLayer::Dispatch() {
    while (auto record = receiveQueue.TryDequeue()) {
        if (dataReceiveInvoke) dataReceiveInvoke();
        const int id = record->MsgId;
        if (id == HeartBeatId()) {
            ReceiveData::Return(std::move(record));
            OnHeartBeatReply();
            continue;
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
}

FrameLayer::Receiver FrameLayer::MakeReceiver() const { return Receiver(inbox_, key, iv); }

int FrameLayer::CutFrames(std::span<uint8_t> buffer, int totalCount) {
    DesCbc::Decipher cipher(key, iv);
    return DeliverFrames(*inbox_, cipher, buffer, totalCount);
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
    kept_ = static_cast<size_t>(DeliverFrames(*inbox_, decipher_, buffer, static_cast<int>(total)));
    if (NetFrame::CanNeverComplete(buffer, static_cast<int>(kept_))) return Outcome::Overflow;
    return Outcome::Reading;
}

}  // namespace keel
