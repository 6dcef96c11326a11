// The frame layer on its own, as a transport uses it: bytes committed on another thread, frames
// dispatched in order on this one, heartbeat replies kept from the handlers, overflow reported.
#include "shell/net/FrameLayer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "apps/keel-gameserver/GameServerSession.h"
#include "shell/net/NetFrame.h"
#include "shell/net/PayloadCipher.h"
#include "support/LogCapture.h"

namespace keel {
namespace {

using Bytes = std::vector<uint8_t>;
using Outcome = FrameLayer::Receiver::Outcome;

class PlainLayer final : public FrameLayer {
public:
    PlainLayer() { needCode = false; }
    int replies = 0;

protected:
    int HeartBeatId() const override { return 10; }
    void OnHeartBeatReply() override { ++replies; }
};

TEST(FrameLayer, BytesCommittedOnATransportThreadAreDispatchedInOrderOnTheMainThread) {
    PlainLayer layer;
    constexpr int Frames = 2000;
    Bytes stream;
    for (int i = 0; i < Frames; ++i) {
        const Bytes f = gameserver::MakeFrame(i % 7 == 3 ? 10 : 40, Bytes(static_cast<size_t>(i % 50), uint8_t(i)));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    std::vector<Bytes> got;
    layer.invokeFuncPool[40] = [&](const Payload& p) { got.emplace_back(p.begin(), p.end()); };
    std::thread transport([&, receiver = layer.MakeReceiver()]() mutable {
        // Reads of uneven sizes, as a socket gives them.
        for (size_t at = 0, n = 1; at < stream.size(); at += n, n = n % 97 + 13) {
            n = std::min(n, stream.size() - at);
            ASSERT_EQ(receiver.Append(std::span(stream).subspan(at, n)), Outcome::Reading);
        }
    });
    const int expected = Frames - (Frames + 3) / 7;
    while (static_cast<int>(got.size()) < expected) layer.Dispatch();
    transport.join();
    layer.Dispatch();
    ASSERT_EQ(static_cast<int>(got.size()), expected);
    EXPECT_EQ(layer.replies, Frames - expected);
    for (int i = 0, k = 0; i < Frames; ++i) {
        if (i % 7 == 3) continue;
        EXPECT_EQ(got[static_cast<size_t>(k++)], Bytes(static_cast<size_t>(i % 50), uint8_t(i))) << "frame " << i;
    }
}

TEST(FrameLayer, AFullQueuePausesTheReceiverUntilADrainLetsItResume) {
    PlainLayer layer;
    layer.GetInbox().maxRecords = 3;
    int resumeCalls = 0;
    layer.SetResumeReading([&] { ++resumeCalls; });
    std::vector<int> got;
    layer.invokeFuncPool[40] = [&](const Payload& p) { got.push_back(p[0]); };
    Bytes stream;
    for (uint8_t i = 0; i < 5; ++i) {
        const Bytes f = gameserver::MakeFrame(40, Bytes{i});
        stream.insert(stream.end(), f.begin(), f.end());
    }
    auto receiver = layer.MakeReceiver();
    EXPECT_EQ(receiver.Append(stream), Outcome::Paused);
    EXPECT_EQ(layer.GetInbox().QueuedRecords(), 3);
    EXPECT_EQ(receiver.Kept(), 2 * 9U);  // the two frames without room wait in the receiver
    EXPECT_EQ(receiver.Resume(), Outcome::Paused);
    layer.Dispatch();
    EXPECT_EQ(resumeCalls, 1);
    EXPECT_EQ(receiver.Resume(), Outcome::Reading);
    layer.Dispatch();
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(receiver.Kept(), 0U);
    EXPECT_EQ(layer.GetInbox().QueuedRecords(), 0);
}

TEST(FrameLayer, AFrameThatCanNeverFitEndsReading) {
    PlainLayer layer;
    auto receiver = layer.MakeReceiver();
    Bytes header(8, 0);
    NetFrame::WriteInt32(FrameLayer::BufferLength, header.data());
    EXPECT_EQ(receiver.Append(header), Outcome::Overflow);
    EXPECT_EQ(receiver.PendingLength(), FrameLayer::BufferLength);
    EXPECT_EQ(layer.MakeReceiver().Append(Bytes(FrameLayer::BufferLength + 1)), Outcome::Overflow);
}

TEST(FrameLayer, EachConnectionDeciphersWithTheKeyItStartedWith) {
    test::LogCapture log;
    PlainLayer layer;
    layer.needCode = true;
    layer.key.assign({'k', '1', 'k', '1', 'k', '1', 'k', '1'});
    layer.iv.assign({'i', 'v', 'i', 'v', 'i', 'v', 'i', 'v'});
    auto receiver = layer.MakeReceiver();
    const Bytes plain{1, 2, 3};
    const Bytes cipher = *PayloadCipher::Encrypt(plain, layer.key, layer.iv);
    layer.key.assign(8, 'x');  // a later change is for the next connection
    std::vector<Payload> got;
    layer.invokeFuncPool[40] = [&](const Payload& p) { got.push_back(p); };
    ASSERT_EQ(receiver.Append(gameserver::MakeFrame(40, cipher)), Outcome::Reading);
    ASSERT_EQ(layer.MakeReceiver().Append(gameserver::MakeFrame(40, cipher)), Outcome::Reading);
    layer.Dispatch();
    ASSERT_EQ(got.size(), 2U);
    EXPECT_TRUE(got[0].has_value() && std::equal(got[0].begin(), got[0].end(), plain.begin(), plain.end()));
    EXPECT_FALSE(got[1].has_value());
    EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), 1U);
}

// Handlers that dispatch again from inside their call, or throw, in a stream long enough to span
// many hand-over batches and to reuse records the receiver got back: every frame still reaches
// its handler once, in order, and the receiver gets every record back.
TEST(FrameLayer, HandlersThatReenterOrThrowLoseAndRepeatNoFrame) {
    struct Case {
        const char* name;
        bool reenter;
        bool fail;
    };
    for (const Case& c : {Case{"re-entering", true, false}, Case{"throwing", false, true}, Case{"both", true, true}}) {
        SCOPED_TRACE(c.name);
        PlainLayer layer;
        std::vector<int> got;
        layer.invokeFuncPool[40] = [&](const Payload& p) {
            got.push_back(p[0] | p[1] << 8);
            if (c.reenter && got.size() % 97 == 5) layer.Dispatch();
            if (c.fail && got.size() % 89 == 7) throw std::runtime_error("handler failed");
        };
        auto receiver = layer.MakeReceiver();
        constexpr int Frames = 3000;
        for (int i = 0; i < Frames; ++i) {
            const auto low = static_cast<uint8_t>(i), high = static_cast<uint8_t>(i >> 8);
            ASSERT_EQ(receiver.Append(gameserver::MakeFrame(40, Bytes{low, high})), Outcome::Reading);
            if (i % 700 != 699) continue;
            for (bool done = false; !done;) {
                try {
                    layer.Dispatch();
                    done = true;
                } catch (const std::runtime_error&) {
                }
            }
        }
        for (bool done = false; !done;) {
            try {
                layer.Dispatch();
                done = true;
            } catch (const std::runtime_error&) {
            }
        }
        ASSERT_EQ(got.size(), size_t{Frames});
        for (int i = 0; i < Frames; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i) << "frame " << i;
        EXPECT_EQ(layer.GetInbox().QueuedRecords(), 0);
        EXPECT_EQ(layer.GetInbox().QueuedBytes(), 0);
    }
}

// A burst reuses its own records while it lasts, and once the traffic is light again the inbox
// lets the surplus go back to the process-wide pool. Frames cut from a caller's buffer take a
// record each.
TEST(FrameLayer, ABurstKeepsItsRecordsUntilTheTrafficIsLightAgain) {
    std::vector<std::unique_ptr<ReceiveData>> emptied;  // the pool starts empty, so what it gets is seen
    while (ReceiveData::PoolSize() > 0) emptied.push_back(ReceiveData::GetOne());
    PlainLayer layer;
    layer.needCode = true;
    layer.key.assign(8, 'k');
    layer.iv.assign(8, 'v');
    const Bytes frame = gameserver::MakeFrame(40, *PayloadCipher::Encrypt(Bytes{1}, layer.key, layer.iv));
    int got = 0;
    layer.invokeFuncPool[40] = [&](const Payload& p) { got += p.size() == 1 && p[0] == 1; };
    auto receive = [&](int frames) {
        Bytes stream;
        for (int i = 0; i < frames; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
        ASSERT_EQ(layer.CutFrames(stream, static_cast<int>(stream.size())), 0);
        layer.Dispatch();
    };
    constexpr int Burst = 3 * static_cast<int>(FrameLayer::Inbox::KeptRecords);
    receive(Burst);
    receive(Burst);
    EXPECT_EQ(ReceiveData::PoolSize(), 0U);
    for (int i = 0; i < 40; ++i) receive(1);
    EXPECT_GT(ReceiveData::PoolSize(), 0U);
    EXPECT_EQ(got, 2 * Burst + 40);
}

// Unciphered frames are handed over in runs that share the receiver's buffer. Frames of every
// size up to the longest a connection takes, received in uneven pieces while earlier runs still
// wait, reach their handlers whole; the payloads a handler keeps stay as they were, also across a
// Dispatch from inside a handler; and frames deciphered after the cipher is switched on follow
// the runs before them in order.
TEST(FrameLayer, UncipheredRunsKeepPayloadsWholeAndInOrder) {
    PlainLayer layer;
    layer.key.assign(8, 'k');
    layer.iv.assign(8, 'v');
    const std::vector<size_t> sizes{0, 5, 70000, 3, FrameLayer::BufferLength - 8, 64, 200000, 1};
    auto payloadOf = [](size_t i, size_t size) {
        Bytes b(size);
        for (size_t k = 0; k < size; ++k) b[k] = static_cast<uint8_t>(i * 31 + k * 7);
        return b;
    };
    Bytes stream;
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < sizes.size(); ++i) {
            const Bytes f = gameserver::MakeFrame(40, payloadOf(i, sizes[i]));
            stream.insert(stream.end(), f.begin(), f.end());
        }
    std::vector<Payload> kept;
    bool reentered = false;
    layer.invokeFuncPool[40] = [&](const Payload& p) {
        kept.push_back(p);
        if (kept.size() != 10 || reentered) return;
        reentered = true;
        const Bytes before(p.begin(), p.end());
        layer.Dispatch();
        EXPECT_TRUE(std::equal(p.begin(), p.end(), before.begin(), before.end()))
            << "payload changed under its handler";
    };
    auto receiver = layer.MakeReceiver();
    // Pieces of uneven sizes, as much as the buffer takes, with no Dispatch in between for most.
    for (size_t at = 0, n = 1, piece = 0; at < stream.size(); at += n, n = (n * 7 + 4093) % 300007, ++piece) {
        n = std::min({n, stream.size() - at, FrameLayer::BufferLength - receiver.Kept()});
        ASSERT_EQ(receiver.Append(std::span(stream).subspan(at, n)), Outcome::Reading) << "piece at " << at;
        if (piece % 5 == 4) layer.Dispatch();
    }
    EXPECT_EQ(receiver.Kept(), 0U);
    // The cipher switched on: what comes next is deciphered, and comes after.
    layer.needCode = true;
    const Bytes last{9, 8, 7};
    ASSERT_EQ(receiver.Append(gameserver::MakeFrame(40, *PayloadCipher::Encrypt(last, layer.key, layer.iv))),
              Outcome::Reading);
    layer.Dispatch();
    ASSERT_EQ(kept.size(), 3 * sizes.size() + 1);
    for (size_t k = 0; k + 1 < kept.size(); ++k) {
        const Bytes want = payloadOf(k % sizes.size(), sizes[k % sizes.size()]);
        ASSERT_TRUE(std::equal(kept[k].begin(), kept[k].end(), want.begin(), want.end())) << "frame " << k;
    }
    EXPECT_TRUE(std::equal(kept.back().begin(), kept.back().end(), last.begin(), last.end()));
    EXPECT_EQ(layer.GetInbox().QueuedRecords(), 0);
    EXPECT_EQ(layer.GetInbox().QueuedBytes(), 0);
}

// Deciphered frames are handed over in runs too, deciphered where they lie in the receiver's
// buffer. A stream of good payloads of every padding length, empty ones, and payloads that cannot
// be deciphered (bad padding, a part of a block), received in uneven pieces under a queue bound
// that pauses the receiver many times: each frame reaches its handler once and in order, the bad
// ones as null payloads with one error line each, and a payload kept stays as it was.
TEST(FrameLayer, DecipheredRunsFailOnlyTheBadFramesAndKeepTheOrder) {
    test::LogCapture log;
    PlainLayer layer;
    layer.needCode = true;
    layer.key.assign({'r', 'u', 'n', 'k', 'e', 'y', '0', '1'});
    layer.iv.assign({'r', 'u', 'n', 'i', 'v', '0', '0', '1'});
    layer.GetInbox().maxRecords = 100;
    // Eight bytes ending in 0 enciphered alone: a block whose padding byte can never be right.
    Bytes badPadding = *PayloadCipher::Encrypt(Bytes(8, 0), layer.key, layer.iv);
    badPadding.resize(8);
    enum class Kind { Good, Empty, BadPadding, PartBlock };
    struct Sent {
        Kind kind;
        Bytes plain;
    };
    std::vector<Sent> sent;
    Bytes stream;
    for (int i = 0; i < 1500; ++i) {
        const Kind kind = i % 97 == 13  ? Kind::BadPadding
                          : i % 89 == 7 ? Kind::PartBlock
                          : i % 61 == 3 ? Kind::Empty
                                        : Kind::Good;
        Bytes plain(static_cast<size_t>(i % 23), static_cast<uint8_t>(i));
        Bytes payload;
        if (kind == Kind::Good) payload = *PayloadCipher::Encrypt(plain, layer.key, layer.iv);
        if (kind == Kind::BadPadding) payload = badPadding;
        if (kind == Kind::PartBlock) payload = Bytes(5, 1);
        if (kind != Kind::Good) plain.clear();
        const Bytes f = gameserver::MakeFrame(40, payload);
        stream.insert(stream.end(), f.begin(), f.end());
        sent.push_back({kind, plain});
    }
    std::vector<Payload> got;
    layer.invokeFuncPool[40] = [&](const Payload& p) { got.push_back(p); };
    auto receiver = layer.MakeReceiver();
    int pauses = 0;
    for (size_t at = 0, n = 1; at < stream.size(); at += n, n = (n * 5 + 331) % 4099) {
        n = std::min(n, stream.size() - at);
        for (auto outcome = receiver.Append(std::span(stream).subspan(at, n)); outcome != Outcome::Reading;
             outcome = receiver.Resume()) {
            ASSERT_EQ(outcome, Outcome::Paused);
            ++pauses;
            layer.Dispatch();
        }
    }
    layer.Dispatch();
    EXPECT_GT(pauses, 5);
    ASSERT_EQ(got.size(), sent.size());
    size_t failures = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        const bool bad = sent[i].kind == Kind::BadPadding || sent[i].kind == Kind::PartBlock;
        failures += bad;
        ASSERT_EQ(got[i].has_value(), !bad) << "frame " << i;
        ASSERT_TRUE(std::equal(got[i].begin(), got[i].end(), sent[i].plain.begin(), sent[i].plain.end()))
            << "frame " << i;
    }
    EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), failures);
    EXPECT_EQ(layer.GetInbox().QueuedRecords(), 0);
    EXPECT_EQ(layer.GetInbox().QueuedBytes(), 0);
}

}  // namespace
}  // namespace keel
