// A connection's Receiver fed an arbitrary byte stream in arbitrary read sizes, unciphered, with a
// queue bound of a few frames so that it pauses often, and Dispatch called at arbitrary points,
// now and then from inside a handler. The frames the handlers get must be exactly those a plain
// parser finds in the whole stream, in order, and the payloads they kept must stay unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <vector>

#include "engine/core/Log.h"
#include "shell/net/FrameLayer.h"
#include "shell/net/NetFrame.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Outcome = keel::FrameLayer::Receiver::Outcome;

constexpr int HeartBeat = 10;

struct Frame {
    int32_t id;
    Bytes payload;
    bool operator==(const Frame&) const = default;
};

// The reference: one pass over the whole stream. A length below 4 skips one byte; a frame longer
// than the buffer ends the connection.
std::vector<Frame> ReferenceFrames(const Bytes& stream, bool& overflow) {
    std::vector<Frame> frames;
    size_t pos = 0;
    overflow = false;
    while (stream.size() - pos >= 8) {
        const int64_t length = keel::NetFrame::ReadInt32(stream.data() + pos);
        if (length < 4) {
            ++pos;
            continue;
        }
        if (4 + length > keel::FrameLayer::BufferLength) {
            overflow = true;
            break;
        }
        if (pos + 4 + static_cast<size_t>(length) > stream.size()) break;
        const auto begin = stream.begin() + static_cast<std::ptrdiff_t>(pos + 8);
        frames.push_back({keel::NetFrame::ReadInt32(stream.data() + pos + 4), {begin, begin + (length - 4)}});
        pos += 4 + static_cast<size_t>(length);
    }
    return frames;
}

class Layer final : public keel::FrameLayer {
public:
    Layer() { needCode = false; }
    int replies = 0;

protected:
    int HeartBeatId() const override { return HeartBeat; }
    void OnHeartBeatReply() override { ++replies; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    keel::engine::Log::SetConsoleEnabled(false);
    FuzzedDataProvider input(data, size);
    const auto maxRecords = input.ConsumeIntegralInRange<int64_t>(1, 16);
    const auto reenterEvery = input.ConsumeIntegralInRange<size_t>(1, 8);
    // Reads as (size, dispatch after it) pairs, decided before the stream is known.
    std::vector<std::pair<size_t, bool>> reads;
    Bytes stream;
    while (input.remaining_bytes() > 0) {
        const auto n = input.ConsumeIntegralInRange<size_t>(1, 300);
        const bool dispatch = input.ConsumeBool();
        const Bytes piece = input.ConsumeBytes<uint8_t>(n);
        if (piece.empty()) break;
        reads.emplace_back(piece.size(), dispatch);
        stream.insert(stream.end(), piece.begin(), piece.end());
    }
    bool overflow = false;
    std::vector<Frame> want = ReferenceFrames(stream, overflow);
    std::vector<Frame> wantHandled;
    int wantReplies = 0;
    for (const Frame& f : want) {
        if (f.id == HeartBeat)
            ++wantReplies;
        else
            wantHandled.push_back(f);
    }

    Layer layer;
    layer.GetInbox().maxRecords = maxRecords;
    std::vector<Frame> got;
    std::vector<std::pair<keel::Payload, Bytes>> kept;
    size_t calls = 0;
    size_t messages = 0;
    layer.dataReceiveInvoke = [&] { ++messages; };
    std::set<int32_t> ids;
    for (const Frame& f : wantHandled) ids.insert(f.id);
    for (const int32_t id : ids)
        layer.invokeFuncPool[id] = [&, id](const keel::Payload& p) {
            got.push_back({id, {p.begin(), p.end()}});
            const Bytes mine = got.back().payload;
            if (++calls % 3 == 0) kept.emplace_back(p, mine);
            if (calls % reenterEvery == 0) layer.Dispatch();
            // The payload stays the handler's own across a Dispatch from inside it.
            if (!std::equal(p.begin(), p.end(), mine.begin(), mine.end())) std::abort();
        };

    auto receiver = layer.MakeReceiver();
    size_t at = 0;
    bool ended = false;
    for (const auto& [n, dispatch] : reads) {
        auto outcome = receiver.Append(std::span(stream).subspan(at, n));
        at += n;
        while (outcome == Outcome::Paused) {
            layer.Dispatch();
            outcome = receiver.Resume();
        }
        if (outcome == Outcome::Overflow) {
            ended = true;
            break;
        }
        if (dispatch) layer.Dispatch();
    }
    layer.Dispatch();

    if (ended != overflow) std::abort();
    if (got != wantHandled || layer.replies != wantReplies || messages != want.size()) std::abort();
    for (const auto& [payload, bytes] : kept)
        if (!std::equal(payload.begin(), payload.end(), bytes.begin(), bytes.end())) std::abort();
    if (layer.GetInbox().QueuedRecords() != 0 || layer.GetInbox().QueuedBytes() != 0) std::abort();
    return 0;
}
