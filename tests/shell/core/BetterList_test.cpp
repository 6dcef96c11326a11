/*
 * Checks a growable list that borrows its arrays from a pool shared by all lists of one element
 * type. The helpers park arrays of known lengths in that pool and read its map directly, so a test
 * can tell from lengths, spare counts and array addresses whether an array was reused, newly made
 * or given back. Pool state carries over from statement to statement within a test, so the order
 * of parking, resizing and releasing is part of each scenario. Ageing tests also step an engine
 * player, because idle time is counted in frames. The remaining tests cover edits, ranges,
 * sorting, walking and error cases.
 */
#include "shell/core/BetterList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Player.h"

namespace keel {
namespace {

// Every element type has its own pool, so each test takes a fresh type to start from an empty one.
template <int Tag>
struct Item {
    // The zero default is what cleared slots are compared with: a vacated slot must read as E{},
    // so tests use non-zero values where the difference matters.
    int v = 0;
    bool operator==(const Item&) const = default;
};

template <class E>
using List = BetterList<E>;

// Spare arrays of exactly this length in E's pool (no lookup, so no ageing pass or touch).
template <class E>
int Spares(int length) {
    // Taken by reference and scanned by hand, so reading the count cannot change which node is
    // examined or handed out next.
    const auto& map = List<E>::SharedPool()._bufferMap;
    for (int i = 0; i < map.size; ++i) {
        if (map.buffer[i].bufferLength == length) return static_cast<int>(map.buffer[i].bufferPool.size());
    }
    // Zero means either no node of this length or a node with no arrays left; use PoolLengths to
    // tell the two apart.
    return 0;
}

// Lists node lengths in map order, empty nodes included, so one comparison checks both the sorting
// and which nodes exist.
template <class E>
std::vector<int> PoolLengths() {
    const auto& map = List<E>::SharedPool()._bufferMap;
    std::vector<int> lengths;
    lengths.reserve(static_cast<size_t>(map.size));
    for (int i = 0; i < map.size; ++i) lengths.push_back(map.buffer[i].bufferLength);
    return lengths;
}

// Puts count new spare arrays of exactly this length into E's pool; returns them oldest first.
template <class E>
std::vector<const E*> PutSpares(int length, int count) {
    // All the lists must hold their arrays at the same time. Releasing inside the first loop would
    // let the next ResizeBuffer take back the array just parked, leaving one spare instead of
    // count.
    std::vector<List<E>> lists(static_cast<size_t>(count));
    std::vector<const E*> arrays;
    for (List<E>& list : lists) {
        // Callers depend on getting exactly this length even when a longer spare is parked:
        // LookupSkipsEmptyPoolsAndKeepsTheMapSorted asks for 100 after parking 1024.
        list.ResizeBuffer(false, length);
        // The raw pointer serves as an identity to compare with later; ownership stays with the
        // list and passes to the pool on Release.
        arrays.push_back(list.buffer.data.get());
    }
    // Releasing in creation order is what makes the returned vector run from oldest to newest.
    for (List<E>& list : lists) list.Release();
    return arrays;
}

template <class E>
const E* PutSpare(int length) {
    return PutSpares<E>(length, 1).front();
}

// Walks with range-for, so the result stops at size and leaves out stale elements further along
// the array. Tests that care about those slots use the indexer instead.
template <class E>
std::vector<int> Values(const List<E>& list) {
    std::vector<int> out;
    for (const E& e : list) out.push_back(e.v);
    return out;
}

// Adds one value at a time, so with an empty pool up to 32 values end in an array of 32. Many
// tests count on that starting capacity.
template <class E>
List<E> Make(std::initializer_list<int> values) {
    List<E> list;
    for (int v : values) list.Add(E{v});
    return list;
}

// Runs frames of a real player: the pool ages its arrays by the engine's frame count.
class FrameDriver {
public:
    void Advance(int frames) {
        // One Step is one frame. The pool's limit is in frames, so the time step does not affect
        // when an array expires.
        for (int i = 0; i < frames; ++i) player_.Step(1.0F / 60.0F);
    }

private:
    engine::Player player_;
};

TEST(BetterListGrowth, FirstAddTakes32AndThe33rdMovesTo64ReturningThe32) {
    using E = Item<__LINE__>;
    List<E> list;
    list.Add(E{0});
    EXPECT_EQ(list.buffer.length, 32);
    const E* first = list.buffer.data.get();
    // Elements 1 to 31 fill the array of 32; the add of 32 is the 33rd and forces the move.
    for (int i = 1; i < 33; ++i) list.Add(E{i});
    EXPECT_EQ(list.buffer.length, 64);
    EXPECT_EQ(list.size, 33);
    EXPECT_EQ(list[0].v, 0);
    EXPECT_EQ(list[32].v, 32);
    EXPECT_EQ(Spares<E>(32), 1);

    // A second list must receive the very array the first one gave up, which shows that growth
    // recycles the old array.
    List<E> next;
    next.Add(E{7});
    EXPECT_EQ(next.buffer.data.get(), first);
    EXPECT_EQ(Spares<E>(32), 0);
}

TEST(BetterListGrowth, ReserveOnAnEmptyPoolPicksTheDesiredLength) {
    using E = Item<__LINE__>;
    struct Case {
        int reserve;
        int capacity;
    };
    // All the rows fit one sum: the whole 32s in reserve - 1, times 64, but at least 32. For 100,
    // 99 / 32 = 3 and 3 * 64 = 192; for 1000, 999 / 32 = 31 and 31 * 64 = 1984; for 32, 31 / 32 =
    // 0, so the minimum of 32 applies.
    const Case cases[] = {{100, 192}, {40, 64}, {10, 32}, {1000, 1984}, {32, 32}, {33, 64}, {0, 32}};
    // Lists stay alive so no array goes back to the pool between rows.
    std::vector<List<E>> lists(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        lists[i].Reserve(cases[i].reserve);
        EXPECT_EQ(lists[i].buffer.length, cases[i].capacity) << "Reserve(" << cases[i].reserve << ")";
    }
}

TEST(BetterListGrowth, ReserveWithinCapacityKeepsTheArray) {
    using E = Item<__LINE__>;
    List<E> list = Make<E>({1, 2});
    const E* array = list.buffer.data.get();
    list.Reserve(32);
    EXPECT_EQ(list.buffer.data.get(), array);
    // One past the capacity forces a move, and both elements must come along.
    list.Reserve(33);
    EXPECT_EQ(list.buffer.length, 64);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
}

TEST(BetterListGrowth, NonStrictLookupHandsOutTheShortestNonEmptyPoolHoweverLarge) {
    using E = Item<__LINE__>;
    const E* big = PutSpare<E>(1024);
    List<E> list;
    // One slot is needed, and an empty pool would give 32, but the parked 1024 is preferred to a
    // new allocation.
    list.Add(E{1});
    EXPECT_EQ(list.buffer.length, 1024);
    EXPECT_EQ(list.buffer.data.get(), big);
}

TEST(BetterListPool, LookupSkipsEmptyPoolsAndKeepsTheMapSorted) {
    using E = Item<__LINE__>;
    PutSpare<E>(48);
    PutSpare<E>(1024);
    PutSpare<E>(100);
    List<E>::GetCachedBufferPoolNode(64, 64, true);  // an empty node of 64
    struct Case {
        int minLength;
        int desired;
        bool strict;
        int expected;
    };
    // The rows share one map and run in order, so nodes made by one row are there for the next.
    // Strict 50 adds a node, and 2000 finds nothing long enough and adds one of the desired 2048.
    // The row for 101 settles for 1024, so no 128 may appear in the final list of lengths.
    const Case cases[] = {
        {40, 64, false, 48},      // first non-empty from 40
        {49, 64, false, 100},     // skips the empty 64
        {101, 128, false, 1024},  // however large
        {64, 64, true, 64},       // strict: exact length even when empty
        {50, 50, true, 50},       // strict miss creates the node
        {2000, 2048, false, 2048},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(List<E>::GetCachedBufferPoolNode(c.minLength, c.desired, c.strict).bufferLength, c.expected)
            << c.minLength << "/" << c.desired;
    }
    EXPECT_EQ(PoolLengths<E>(), (std::vector<int>{48, 50, 64, 100, 1024, 2048}));
}

TEST(BetterListPool, ArraysOfOneLengthComeBackOldestFirstThroughSpareNodes) {
    using E = Item<__LINE__>;
    // A reference to the live container, so the sizes checked below follow each hand-out and
    // return.
    auto& spare = List<E>::SharedPool()._invalidNode;
    const std::vector<const E*> arrays = PutSpares<E>(48, 2);
    ASSERT_EQ(Spares<E>(48), 2);
    EXPECT_TRUE(spare.empty());

    List<E> a;
    a.ResizeBuffer(false, 48);
    EXPECT_EQ(a.buffer.data.get(), arrays[0]);
    EXPECT_EQ(spare.size(), 1U);  // the emptied list node is kept for reuse
    List<E> b;
    b.ResizeBuffer(false, 48);
    EXPECT_EQ(b.buffer.data.get(), arrays[1]);
    EXPECT_EQ(spare.size(), 2U);

    // Only a gives its array back; b still holds the second one, so one spare array and one unused
    // list node remain.
    a.Release();
    EXPECT_EQ(spare.size(), 1U);  // recycling took a spare node instead of allocating one
    EXPECT_EQ(Spares<E>(48), 1);
}

TEST(BetterListPool, AnIdleOddLengthPoolIsEmptiedAfter12000FramesAndAPowerOfTwoNever) {
    using E = Item<__LINE__>;
    FrameDriver frames;
    frames.Advance(1);
    PutSpare<E>(48);
    PutSpare<E>(64);
    int emptiedAtAge = -1;
    // Running to 20000 takes the 64 well past the age at which the 48 is emptied, so its survival
    // is not a matter of timing.
    for (int age = 1; age <= 20000; ++age) {
        frames.Advance(1);
        List<E>::CleanOldBuffer();
        List<E>::CleanOldBuffer();  // a second call in the same frame examines nothing
        // Records the first age at which the 48 is gone. If that never happens the value stays -1
        // and fails the lower bound below.
        if (emptiedAtAge < 0 && Spares<E>(48) == 0) emptiedAtAge = age;
    }
    // Two nodes, one examined per frame: the 48 is reached at age 12000 or 12001.
    EXPECT_GE(emptiedAtAge, 12000);
    EXPECT_LE(emptiedAtAge, 12001);
    EXPECT_EQ(Spares<E>(64), 1);
    EXPECT_EQ(PoolLengths<E>(), (std::vector<int>{48, 64}));  // nodes stay
}

TEST(BetterListPool, HandingOutANodeResetsItsAge) {
    using E = Item<__LINE__>;
    FrameDriver frames;
    frames.Advance(1);
    // Two arrays, so that one is still parked after the list takes the other.
    PutSpares<E>(48, 2);
    frames.Advance(11000);
    List<E> list;
    list.ResizeBuffer(false, 48);  // hands out the node: its age restarts
    // The remaining array has now been parked for 11000 + 11999 = 22999 frames, but its node was
    // handed out only 11999 frames ago. It must survive this pass and go one frame later, at
    // exactly 12000.
    frames.Advance(11999);
    List<E>::CleanOldBuffer();
    EXPECT_EQ(Spares<E>(48), 1);
    frames.Advance(1);
    List<E>::CleanOldBuffer();
    EXPECT_EQ(Spares<E>(48), 0);
}

TEST(BetterListPool, IsPowerOfTwo) {
    // Zero counts as a power of two here, and 1 << 30 is the largest one a 32-bit int can hold.
    for (int n : {0, 1, 2, 32, 64, 1024, 1 << 30}) EXPECT_TRUE(List<int>::IsPowerOfTwo(n)) << n;
    for (int n : {3, 48, 100, 192, 1984}) EXPECT_FALSE(List<int>::IsPowerOfTwo(n)) << n;
}

TEST(BetterListTrim, ShrinksToExactlySizeUsingOnlyAnExactSpare) {
    using E = Item<__LINE__>;
    // A 45 would hold the 40 elements, but Trim must leave it alone because the length has to
    // match exactly.
    PutSpare<E>(45);
    const E* exact = PutSpare<E>(40);
    List<E> list;
    list.ResizeBuffer(false, 64);
    for (int i = 0; i < 40; ++i) list.Add(E{i});
    list.Trim();
    EXPECT_EQ(list.buffer.length, 40);
    EXPECT_EQ(list.buffer.data.get(), exact);
    EXPECT_EQ(list[39].v, 39);
    EXPECT_EQ(Spares<E>(45), 1);
    list.Trim();  // full: nothing happens
    EXPECT_EQ(list.buffer.data.get(), exact);
}

TEST(BetterListTrim, ToArrayReturnsTheListsOwnTrimmedArray) {
    using E = Item<__LINE__>;
    List<E> list = Make<E>({1, 2, 3, 4, 5});
    // The span is a view of the list's array, not a copy. It stays meaningful only while the list
    // keeps that array, and trimming to 5 has already sent the 32 back to the pool.
    std::span<E> array = list.ToArray();
    ASSERT_EQ(array.size(), 5U);
    EXPECT_EQ(array.data(), list.buffer.data.get());
    EXPECT_EQ(list.buffer.length, 5);
    EXPECT_EQ(Spares<E>(32), 1);
    list[0] = E{9};
    EXPECT_EQ(array[0].v, 9);

    // With nothing to return, the span has a null data pointer, whether the list never had an
    // array or was filled and then cleared.
    List<E> empty;
    EXPECT_TRUE(empty.ToArray().empty());
    EXPECT_EQ(empty.ToArray().data(), nullptr);
    EXPECT_FALSE(empty.buffer);
    empty.Add(E{1});
    empty.Clear();
    EXPECT_EQ(empty.ToArray().data(), nullptr);  // a trimmed empty list gives its array back
    EXPECT_FALSE(empty.buffer);
}

TEST(BetterListTrim, ReleaseReturnsTheArrayAndClearKeepsIt) {
    using E = Item<__LINE__>;
    List<E> list = Make<E>({1, 2});
    const E* array = list.buffer.data.get();
    list.Clear();
    EXPECT_EQ(list.size, 0);
    EXPECT_EQ(list.buffer.data.get(), array);
    // Index 1 is beyond size now, but the indexer checks against the array length, so the old
    // element can still be read.
    EXPECT_EQ(list[1].v, 2);  // contents are kept
    list.Release();
    EXPECT_FALSE(list.buffer);
    EXPECT_EQ(list.size, 0);
    EXPECT_EQ(Spares<E>(32), 1);
}

TEST(BetterListEdit, InsertAtEachPosition) {
    using E = Item<__LINE__>;
    struct Case {
        int index;
        std::vector<int> expected;
    };
    // Any index outside 0 to size - 1 appends instead of failing: 3 equals size, 6 is past it and
    // -1 is negative. InsertRange differs and throws for the last two kinds.
    const Case cases[] = {
        {0, {9, 1, 2, 3}}, {1, {1, 9, 2, 3}}, {2, {1, 2, 9, 3}},
        {3, {1, 2, 3, 9}}, {6, {1, 2, 3, 9}}, {-1, {1, 2, 3, 9}},
    };
    for (const Case& c : cases) {
        List<E> list = Make<E>({1, 2, 3});
        list.Insert(c.index, E{9});
        EXPECT_EQ(Values(list), c.expected) << "Insert(" << c.index << ")";
    }
    List<E> fresh;
    fresh.Insert(5, E{4});
    EXPECT_EQ(Values(fresh), (std::vector<int>{4}));
}

TEST(BetterListEdit, InsertIntoAFullArrayGrowsFirst) {
    using E = Item<__LINE__>;
    List<E> list;
    // Exactly fills the first array, so the insert has to grow before it can shift. Old element 31
    // then lands at index 32.
    for (int i = 0; i < 32; ++i) list.Add(E{i});
    list.Insert(0, E{-1});
    EXPECT_EQ(list.buffer.length, 64);
    EXPECT_EQ(list.size, 33);
    EXPECT_EQ(list[0].v, -1);
    EXPECT_EQ(list[32].v, 31);
}

TEST(BetterListEdit, RemoveAtAndPopClearTheVacatedSlot) {
    using E = Item<__LINE__>;
    List<E> list = Make<E>({1, 2, 3});
    // Out-of-range indices are ignored without an error, including 3, which equals size.
    for (int index : {-1, 3, 10}) {
        list.RemoveAt(index);
        EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3})) << index;
    }
    list.RemoveAt(0);
    EXPECT_EQ(Values(list), (std::vector<int>{2, 3}));
    // Removing the first of three moves 2 and 3 down and leaves slot 2 unused. It must read as the
    // default, so that a removed element is not kept alive there.
    EXPECT_EQ(list[2].v, 0);
    EXPECT_EQ(list.Pop().v, 3);
    EXPECT_EQ(list[1].v, 0);
    EXPECT_EQ(list.Pop().v, 2);
    // Popping an empty list returns a default element rather than failing, with or without an
    // array behind it.
    EXPECT_EQ(list.Pop(), E{});
    List<E> never;
    EXPECT_EQ(never.Pop(), E{});
    never.RemoveAt(0);
    EXPECT_FALSE(never.buffer);
}

TEST(BetterListEdit, ContainsIndexOfAndRemove) {
    using E = Item<__LINE__>;
    List<E> empty;
    EXPECT_FALSE(empty.Contains(E{}));
    EXPECT_FALSE(empty.Remove(E{}));
    // On a list that never took an array IndexOf throws, while Contains and Remove just return
    // false. A missing value in a filled list gives -1 instead.
    EXPECT_THROW(empty.IndexOf(E{}), std::invalid_argument);

    List<E> list = Make<E>({5, 6, 7, 7});
    // Clear keeps 5, 6, 7, 7 in the slots and the three adds overwrite the first three, so slot 3
    // still holds a 7 that searches must not find.
    list.Clear();
    for (int v : {5, 6, 5}) list.Add(E{v});  // a stale 7 stays beyond size
    EXPECT_TRUE(list.Contains(E{6}));
    EXPECT_FALSE(list.Contains(E{7}));
    EXPECT_EQ(list.IndexOf(E{5}), 0);
    EXPECT_EQ(list.IndexOf(E{8}), -1);
    // Removes just the first match: of 5, 6, 5 the later 5 remains.
    EXPECT_TRUE(list.Remove(E{5}));
    EXPECT_EQ(Values(list), (std::vector<int>{6, 5}));
    EXPECT_FALSE(list.Remove(E{8}));
}

TEST(BetterListEdit, IndexerChecksTheArrayBoundNotSize) {
    using E = Item<__LINE__>;
    List<E> list = Make<E>({1, 2, 3});
    list.Clear();
    EXPECT_EQ(list[2].v, 3);  // stale slot, no error
    // Index 31 is the last slot of the array of 32, so it can be written even though size is 0; 32
    // is the first index that throws.
    list[31] = E{4};
    EXPECT_THROW(list[32], std::out_of_range);
    EXPECT_THROW(list[-1], std::out_of_range);
    // Without an array the bound is zero, so even index 0 throws.
    List<E> never;
    EXPECT_THROW(never[0], std::out_of_range);
}

// An empty expectation means the call raises and leaves the list as it was.
TEST(BetterListRange, InsertRangeCasesAndBadRanges) {
    using E = Item<__LINE__>;
    const std::vector<E> source = {E{7}, E{8}, E{9}};
    using Result = std::optional<std::vector<int>>;
    struct Case {
        int index;
        int start;
        int rangeCount;
        Result expected;
    };
    // The count is capped by the whole collection, not by what is left after start. So 1, 10
    // becomes 1, 3, which would end at 4 in a source of 3 and throws, while 0, 10 becomes 0, 3 and
    // fits. An index equal to size appends.
    const Case cases[] = {
        {0, 0, 3, Result({7, 8, 9, 1, 2})},
        {1, 0, 2, Result({1, 7, 8, 2})},
        // count is capped by the collection
        {2, 0, 10, Result({1, 2, 7, 8, 9})},
        {1, 1, 2, Result({1, 8, 9, 2})},
        {2, 2, 1, Result({1, 2, 9})},
        {0, 0, 0, Result({1, 2})},
        {0, 0, -4, Result({1, 2})},
        // nothing to copy: the source start is not looked at
        {0, 7, 0, Result({1, 2})},
        // index past size, negative index
        {3, 0, 1, std::nullopt},
        {-1, 0, 1, std::nullopt},
        // source ranges running past the collection; count comes from the full collection
        {0, 1, 3, std::nullopt},
        {0, 1, 10, std::nullopt},
        {0, -1, 1, std::nullopt},
        {0, 3, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        List<E> list = Make<E>({1, 2});
        // Kept to show that a rejected call has not swapped the array either; the checks must come
        // before any growth.
        const E* array = list.buffer.data.get();
        if (c.expected) {
            list.InsertRange(c.index, c.start, source, c.rangeCount);
            EXPECT_EQ(Values(list), *c.expected) << c.index << "," << c.start << "," << c.rangeCount;
            continue;
        }
        EXPECT_THROW(list.InsertRange(c.index, c.start, source, c.rangeCount), std::out_of_range)
            << c.index << "," << c.start << "," << c.rangeCount;
        EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
        EXPECT_EQ(list.buffer.data.get(), array);
    }
}

TEST(BetterListRange, OnlyANullCollectionSkipsTheIndexCheck) {
    using E = Item<__LINE__>;
    const std::vector<E> source = {E{7}};
    List<E> list = Make<E>({1, 2});
    // This span is empty but its data pointer is not null, so it still counts as a collection and
    // index 5 is checked against size 2.
    EXPECT_THROW(list.InsertRange(5, std::span<const E>(source.data(), 0), 1), std::out_of_range);
    list.InsertRange(5, std::span<const E>(), 1);  // a null collection does nothing at all
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
}

TEST(BetterListRange, AddRangeGrowsWithTheWholeCountAsMinimum) {
    using E = Item<__LINE__>;
    std::vector<E> source(100);
    for (int i = 0; i < 100; ++i) source[static_cast<size_t>(i)].v = i;
    List<E> list = Make<E>({-1});
    list.AddRange(source, 100);
    // The minimum is 1 + 100 = 101, which leads straight to 192. Doubling step by step from 32
    // would have stopped at 128.
    EXPECT_EQ(list.buffer.length, 192);
    EXPECT_EQ(list.size, 101);
    EXPECT_EQ(list[100].v, 99);
}

TEST(BetterListRange, AddingTheListToItself) {
    using E = Item<__LINE__>;
    List<E> list = Make<E>({1, 2, 3});
    // ToArray first trims the array to 3, leaving no room. The old array must therefore stay
    // readable until its elements have been copied into the new one.
    list.AddRange(list.ToArray(), 3);  // regrows out of the array it reads
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    // The source is slots 0 and 1, and the tail from slot 1 moves up by two. Copying one by one
    // afterwards would write 1 into slot 1 and then read it back as the second element, giving 1,
    // 1, 1; the expected 1, 1, 2 needs the source values from before the write.
    list.InsertRange(1, std::span<const E>(list.buffer.data.get(), 2), 2);  // shifts the array it reads
    EXPECT_EQ(Values(list), (std::vector<int>{1, 1, 2, 2, 3, 1, 2, 3}));
}

TEST(BetterListSort, SortsAscendingAndKeepsEqualsInOrder) {
    using E = Item<__LINE__>;
    List<E> list = Make<E>({3, 1, 2});
    // The comparer returns a negative, zero or positive int. Subtraction is enough here because
    // the values are small; far-apart ints could overflow.
    list.Sort([](const E& l, const E& r) { return l.v - r.v; });
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));

    List<E> none;
    none.Sort([](const E&, const E&) { return 1; });
    EXPECT_EQ(none.size, 0);

    // Keys in tens, insertion order in units: a stable sort leaves units ascending per key.
    std::mt19937 rng(7);
    for (int n : {1, 2, 5, 33, 200}) {
        List<E> keyed;
        std::vector<int> expected;
        for (int i = 0; i < n; ++i) {
            // The key is value / 1000 and the remainder is the insertion index, so 3007 is key 3,
            // added eighth. With at most 200 elements the index never spills into the key.
            const int value = static_cast<int>(rng() % 5) * 1000 + i;
            keyed.Add(E{value});
            expected.push_back(value);
        }
        keyed.Sort(typename List<E>::CompareFunc([](const E& l, const E& r) { return l.v / 1000 - r.v / 1000; }));
        // The standard stable sort on the same key provides the expected order, and five possible
        // keys guarantee ties in the longer runs.
        std::stable_sort(expected.begin(), expected.end(), [](int l, int r) { return l / 1000 < r / 1000; });
        EXPECT_EQ(Values(keyed), expected) << n;
    }
}

TEST(BetterListWalk, SeesElementsAddedDuringTheWalkAndRefusesReset) {
    using E = Item<__LINE__>;
    List<E> list = Make<E>({1, 2});
    std::vector<int> seen;
    auto walk = list.GetEnumerator();
    while (walk.MoveNext()) {
        seen.push_back(walk.Current().v);
        // Each value below 40 adds itself plus 2, so 1 and 2 grow into 1 to 41: 39 adds 41, while
        // 40 and 41 add nothing. The walk must look up the list's current array and size at each
        // step, since the array is replaced along the way.
        if (walk.Current().v < 40) list.Add(E{walk.Current().v + 2});  // regrows past 32 on the way
    }
    EXPECT_EQ(seen.size(), 41U);
    EXPECT_EQ(seen.back(), 41);
    EXPECT_THROW(walk.Reset(), std::logic_error);

    List<E> never;
    auto nothing = never.GetEnumerator();
    EXPECT_FALSE(nothing.MoveNext());
    int count = 0;
    for ([[maybe_unused]] E& e : never) ++count;
    EXPECT_EQ(count, 0);
}

TEST(BetterListValues, OwningElementsMoveAndDefaultToEmpty) {
    BetterList<std::string> list;
    // Strings of 30 characters exceed the inline storage of the common standard libraries, so they
    // own heap memory. Adding 40 of them passes 32 and moves them to a larger array. The last has
    // i = 39, and 39 % 26 = 13 gives 'n'.
    for (int i = 0; i < 40; ++i) list.Add(std::string(30, static_cast<char>('a' + i % 26)));
    EXPECT_EQ(list[39], std::string(30, 'n'));
    list.RemoveAt(0);
    // The last string has moved down to index 38, where Pop finds it, and the vacated slot 39 must
    // be empty.
    EXPECT_EQ(list[39], "");
    EXPECT_EQ(list.Pop(), std::string(30, 'n'));
    EXPECT_EQ(BetterList<std::string>().Pop(), "");
}

}  // namespace
}  // namespace keel
