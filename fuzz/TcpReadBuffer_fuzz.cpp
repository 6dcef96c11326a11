// TcpNet::ReadBuffer fed an arbitrary byte stream in arbitrary receive sizes, into a buffer of
// arbitrary capacity allocated to its exact size (so any access outside it is caught). The frames
// it queues must be exactly those a plain parser finds in the whole stream.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shell/net/NetFrame.h"
#include "shell/net/TcpNet.h"

namespace {

struct Frame {
    int32_t id;
    std::vector<uint8_t> payload;
    bool operator==(const Frame&) const = default;
};

int32_t Int32At(const std::vector<uint8_t>& s, size_t pos) {
    return static_cast<int32_t>(uint32_t{s[pos]} | uint32_t{s[pos + 1]} << 8 | uint32_t{s[pos + 2]} << 16 |
                                uint32_t{s[pos + 3]} << 24);
}

// The reference: one pass over the whole stream. A length below 4 skips one byte; a frame that
// does not fit into the receive buffer ends the connection.
std::vector<Frame> ReferenceFrames(const std::vector<uint8_t>& stream, size_t capacity, size_t& rest) {
    std::vector<Frame> frames;
    size_t pos = 0;
    while (stream.size() - pos >= 8) {
        const int64_t length = Int32At(stream, pos);
        if (length < 4) {
            ++pos;
            continue;
        }
        if (4 + length > static_cast<int64_t>(capacity)) break;
        if (pos + 4 + static_cast<size_t>(length) > stream.size()) break;
        const auto begin = stream.begin() + static_cast<std::ptrdiff_t>(pos + 8);
        frames.push_back({Int32At(stream, pos + 4), {begin, begin + (length - 4)}});
        pos += 4 + static_cast<size_t>(length);
    }
    rest = stream.size() - pos;
    return frames;
}

keel::TcpNet& Client() {
    static keel::TcpNet& tcp = [] -> keel::TcpNet& {
        static keel::TcpNet client;
        // The target drains the queue itself, past the client's count of what waits, so the
        // bounds are out of reach: every run cuts its whole stream.
        client.GetInbox().maxRecords = INT64_MAX;
        client.GetInbox().maxBytes = INT64_MAX;
        return client;
    }();
    tcp.needCode = false;
    return tcp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const size_t capacity = input.ConsumeIntegralInRange<size_t>(8, 512);
    std::vector<uint8_t> buffer(capacity);  // exactly the capacity: the sanitizer sees any overrun
    std::vector<uint8_t> delivered;
    keel::TcpNet& tcp = Client();
    int len = 0;
    bool closed = false;
    while (input.remaining_bytes() > 0 && !closed) {
        const size_t want = input.ConsumeIntegralInRange<size_t>(1, 64);
        auto chunk = input.ConsumeBytes<uint8_t>(want);
        size_t offset = 0;
        while (offset < chunk.size() && !closed) {
            // One receive: at most the free room of the buffer.
            const size_t n = std::min(chunk.size() - offset, capacity - static_cast<size_t>(len));
            std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer.begin() + len);
            delivered.insert(delivered.end(), chunk.begin() + static_cast<std::ptrdiff_t>(offset),
                             chunk.begin() + static_cast<std::ptrdiff_t>(offset + n));
            offset += n;
            len = tcp.ReadBuffer(buffer, len + static_cast<int>(n));
            if (len < 0 || static_cast<size_t>(len) > capacity) std::abort();
            closed = keel::NetFrame::CanNeverComplete(buffer, len);
        }
    }

    std::vector<Frame> got;
    while (auto record = tcp.receiveQueue.TryDequeue()) {
        got.push_back({record->MsgId, {record->data.begin(), record->data.end()}});
        keel::ReceiveData::Return(std::move(record));
    }
    size_t rest = 0;
    if (got != ReferenceFrames(delivered, capacity, rest)) std::abort();
    if (static_cast<size_t>(len) != rest) std::abort();
    if (!std::equal(buffer.begin(), buffer.begin() + len, delivered.end() - len)) std::abort();
    return 0;
}
