// The lock-free hand-over and the record pool under real concurrency.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "shell/net/ReceiveDataQueue.h"

namespace keel {
namespace {

// Puts ReceiveDataQueue and the ReceiveData pool under several threads at once. Producers take
// records from the pool, number them in MsgId and hand them over singly or in batches, while the
// test's thread is the only consumer and returns the records to the pool. MsgId is producer *
// PerProducer + index, so division gives back the producer and the remainder its index. Order is
// checked within each producer, not between them.
TEST(TcpReceiveQueue, KeepsEachProducersOrderAndLosesNothing) {
    constexpr int Producers = 4;
    constexpr int PerProducer = 20000;
    ReceiveDataQueue queue;
    std::vector<std::jthread> producers;
    for (int p = 0; p < Producers; ++p) {
        producers.emplace_back([&queue, p] {
            for (int i = 0; i < PerProducer; ++i) {
                auto record = ReceiveData::GetOne();
                record->MsgId = p * PerProducer + i;
                queue.Enqueue(std::move(record));
            }
        });
    }
    std::vector<int> last(Producers, -1);
    int received = 0;
    while (received < Producers * PerProducer) {
        auto record = queue.TryDequeue();
        // Null only means that nothing is ready at the moment; the loop ends by count, not by an
        // empty queue.
        if (!record) continue;
        const int p = record->MsgId / PerProducer;
        const int i = record->MsgId % PerProducer;
        // last starts at -1, so a producer's first index must be 0. Demanding the exact successor
        // catches loss, repetition and reordering alike.
        ASSERT_EQ(i, last[p] + 1) << "producer " << p;
        last[p] = i;
        ++received;
        ReceiveData::Return(std::move(record));
    }
    EXPECT_EQ(queue.TryDequeue(), nullptr);
    EXPECT_TRUE(queue.Empty());
}

TEST(TcpReceiveQueue, PoolHandsOutEachRecordToOneTakerAtATime) {
    std::vector<std::jthread> threads;
    std::atomic<int> clashes{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&clashes, t] {
            for (int i = 0; i < 20000; ++i) {
                auto record = ReceiveData::GetOne();
                record->MsgId = t;  // a shared record would be seen with another thread's mark
                // Giving way between the mark and its check widens the window in which a second
                // holder of the record could overwrite the mark.
                std::this_thread::yield();
                if (record->MsgId != t) ++clashes;
                ReceiveData::Return(std::move(record));
            }
        });
    }
    // Destroying the jthreads joins them, so the clash count is final when it is read.
    threads.clear();
    EXPECT_EQ(clashes, 0);
    EXPECT_GT(ReceiveData::PoolSize(), 0U);
}

// Producers handing over batches of every size around the read-ahead distance, while the consumer
// takes records one at a time: each producer's order holds across its batches.
TEST(TcpReceiveQueue, BatchesKeepEachProducersOrderAcrossBatches) {
    constexpr int Producers = 3;
    constexpr int PerProducer = 30000;
    ReceiveDataQueue queue;
    std::vector<std::jthread> producers;
    for (int p = 0; p < Producers; ++p) {
        producers.emplace_back([&queue, p] {
            const size_t sizes[] = {1, 7, 8, 9, 16, 255, 256};
            ReceiveDataQueue::Batch batch;
            for (int i = 0, k = 0; i < PerProducer; ++i) {
                auto record = ReceiveData::GetOne();
                record->MsgId = p * PerProducer + i;
                batch.Add(std::move(record));
                // The size counts from zero again after each Publish, so the loop relies on
                // Publish leaving the batch empty. One round of the seven sizes covers 552
                // records.
                if (batch.Size() == sizes[k % 7]) {
                    queue.Publish(batch);
                    ++k;
                }
            }
            // Hands over the rest: 30000 records are 54 full rounds, then batches of 1 to 16 that
            // take 41 more, which leaves 151, short of the next size of 255.
            queue.Publish(batch);
        });
    }
    std::vector<int> last(Producers, -1);
    for (int received = 0; received < Producers * PerProducer;) {
        auto record = queue.TryDequeue();
        if (!record) continue;
        EXPECT_EQ(record->next.load(), nullptr);  // handed out on its own
        const int p = record->MsgId / PerProducer;
        ASSERT_EQ(record->MsgId % PerProducer, last[p] + 1) << "producer " << p;
        last[p] = record->MsgId % PerProducer;
        ++received;
        ReceiveData::Return(std::move(record));
    }
    EXPECT_TRUE(queue.Empty());
}

}  // namespace
}  // namespace keel
