#include "shell/core/ListPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace keel::UtilsExtend {
namespace {

// Every element type has its own pool; each test takes a fresh one.
template <int Tag>
struct Item {
    int v = 0;
};

// A list told apart by its storage: reserve(n) gives capacity n.
template <class E>
std::vector<E> ListOfCapacity(size_t n) {
    std::vector<E> list;
    list.reserve(n);
    return list;
}

TEST(ListPool, GetMakesANewListWhenThePoolIsEmpty) {
    using E = Item<__LINE__>;
    std::vector<E> list = ListPool<E>::Get();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.capacity(), 0U);
}

TEST(ListPool, ReleaseEmptiesTheListAndGetHandsOutTheOldestFirst) {
    using E = Item<__LINE__>;
    for (size_t n : {10U, 20U, 30U}) {
        std::vector<E> list = ListOfCapacity<E>(n);
        list.resize(3);
        ListPool<E>::Release(std::move(list));
    }
    EXPECT_EQ(ListPool<E>::Count(), 3U);
    for (size_t n : {10U, 20U, 30U}) {
        std::vector<E> list = ListPool<E>::Get();
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(list.capacity(), n);  // the storage came back with it
    }
    EXPECT_EQ(ListPool<E>::Get().capacity(), 0U);
}

TEST(ListPool, KeepsCapacityPlusOneLists) {
    using E = Item<__LINE__>;
    struct Case {
        int capacity;
        size_t held;
    };
    // Release keeps a list while the pool holds Capacity or fewer.
    const Case cases[] = {{100, 101}, {3, 4}, {0, 1}, {-1, 0}};
    for (const Case& c : cases) {
        ListPool<E>::SetCapacity(c.capacity);
        while (ListPool<E>::Count() > 0) ListPool<E>::Get();
        for (int i = 0; i < c.capacity + 5; ++i) ListPool<E>::Release(ListOfCapacity<E>(1));
        EXPECT_EQ(ListPool<E>::Count(), c.held) << "Capacity " << c.capacity;
    }
    ListPool<E>::SetCapacity(100);
}

TEST(ListPool, DefaultCapacityIs100) {
    using E = Item<__LINE__>;
    EXPECT_EQ(ListPool<E>::Capacity.load(), 100);
    for (int i = 0; i < 100; ++i) ListPool<E>::Release({});
    ListPool<E>::Release(ListOfCapacity<E>(7));  // 100 held: still kept
    EXPECT_EQ(ListPool<E>::Count(), 101U);
    ListPool<E>::Release(ListOfCapacity<E>(8));  // 101 held: dropped
    EXPECT_EQ(ListPool<E>::Count(), 101U);
}

// More lists than the lock-free ring has slots: the pool still holds what Capacity allows, and
// hands them out oldest first across the ring and the overflow.
TEST(ListPool, HoldsWhatCapacityAllowsBeyondTheRing) {
    using E = Item<__LINE__>;
    ListPool<E>::SetCapacity(2000);
    for (size_t i = 1; i <= 1500; ++i) ListPool<E>::Release(ListOfCapacity<E>(i));
    EXPECT_EQ(ListPool<E>::Count(), 1500U);
    for (size_t i = 1; i <= 1000; ++i) ASSERT_EQ(ListPool<E>::Get().capacity(), i);
    for (size_t i = 1501; i <= 3100; ++i) ListPool<E>::Release(ListOfCapacity<E>(i));
    EXPECT_EQ(ListPool<E>::Count(), 2001U);  // Capacity + 1, as below the ring's size
    for (size_t i = 1001; i <= 3001; ++i) ASSERT_EQ(ListPool<E>::Get().capacity(), i);
    EXPECT_EQ(ListPool<E>::Count(), 0U);
    EXPECT_EQ(ListPool<E>::Get().capacity(), 0U);
    ListPool<E>::Release(ListOfCapacity<E>(9));  // the ring takes lists again once all are out
    EXPECT_EQ(ListPool<E>::Get().capacity(), 9U);
    ListPool<E>::SetCapacity(100);
}

// Producers release lists told apart by capacity while consumers take them: every list comes
// out exactly once, and each consumer sees one producer's lists in the order they went in.
TEST(ListPoolThreads, EveryReleasedListIsHandedOutOnceInOrderPerProducer) {
    using E = Item<__LINE__>;
    constexpr int kProducers = 4;
    constexpr int kConsumers = 4;
    constexpr int kPerProducer = 200;
    constexpr int kTotal = kProducers * kPerProducer;
    ListPool<E>::SetCapacity(kTotal);

    std::atomic<int> taken{0};
    std::vector<std::vector<size_t>> seen(kConsumers);
    std::vector<std::thread> threads;
    threads.reserve(kProducers + kConsumers);
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([p] {
            for (int i = 0; i < kPerProducer; ++i) {
                // Capacity 1 + producer + kProducers * i: unique, and rising per producer.
                ListPool<E>::Release(ListOfCapacity<E>(1U + static_cast<size_t>(p + kProducers * i)));
            }
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&, c] {
            while (taken.load() < kTotal && std::chrono::steady_clock::now() < deadline) {
                std::vector<E> list = ListPool<E>::Get();
                if (list.capacity() == 0) continue;  // nothing was ready: a new list
                seen[static_cast<size_t>(c)].push_back(list.capacity());
                taken.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads) t.join();

    std::set<size_t> all;
    for (const auto& mine : seen) {
        std::vector<size_t> last(kProducers, 0);
        for (size_t capacity : mine) {
            const size_t producer = (capacity - 1) % kProducers;
            EXPECT_GT(capacity, last[producer]) << "out of order for producer " << producer;
            last[producer] = capacity;
            EXPECT_TRUE(all.insert(capacity).second) << "handed out twice: " << capacity;
        }
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(kTotal));
    EXPECT_EQ(ListPool<E>::Count(), 0U);
}

TEST(ListPoolThreads, BorrowingFromManyThreadsStaysBoundedAndHandsOutEmptyLists) {
    using E = Item<__LINE__>;
    constexpr int kThreads = 8;
    std::atomic<int> dirty{0};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::vector<E>> held;
            for (int i = 0; i < 5000; ++i) {
                std::vector<E> list = ListPool<E>::Get();
                if (!list.empty()) dirty.fetch_add(1);
                list.push_back(E{t});
                held.push_back(std::move(list));
                if (held.size() == static_cast<size_t>(1 + (i + t) % 7)) {
                    for (auto& h : held) ListPool<E>::Release(std::move(h));
                    held.clear();
                }
            }
            for (auto& h : held) ListPool<E>::Release(std::move(h));
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(dirty.load(), 0);
    // The count check and the enqueue are two steps: each thread may overshoot by one.
    EXPECT_LE(ListPool<E>::Count(), static_cast<size_t>(101 + kThreads));
    EXPECT_GE(ListPool<E>::Count(), 1U);
}

}  // namespace
}  // namespace keel::UtilsExtend
