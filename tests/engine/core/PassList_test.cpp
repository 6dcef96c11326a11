#include "engine/core/detail/PassList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace keel::engine::detail {
namespace {

// Stand-in components: the list only stores and hands back their addresses.
Component* Item(int i) { return reinterpret_cast<Component*>(static_cast<uintptr_t>(0x1000 + 16 * i)); }
int Index(const Component* c) { return static_cast<int>((reinterpret_cast<uintptr_t>(c) - 0x1000) / 16); }

// Each walk records one line per call: its letter and the indices it was given.
std::vector<std::string> calls;
template <char Letter>
void Record(Component* const* items, size_t count) {
    std::string line(1, Letter);
    for (size_t i = 0; i < count; ++i) line += " " + std::to_string(Index(items[i]));
    calls.push_back(line);
}

std::vector<std::string> Walked(const PassList& list) {
    calls.clear();
    list.Walk();
    return calls;
}

TEST(PassList, NeighboursWithOneWalkFunctionShareOneCallInOrder) {
    PassList list;
    list.Add(Item(0), Record<'a'>);
    list.Add(Item(1), Record<'a'>);
    list.Add(Item(2), Record<'b'>);
    list.Add(Item(3), Record<'a'>);
    EXPECT_EQ(Walked(list), (std::vector<std::string>{"a 0 1", "b 2", "a 3"}));
}

TEST(PassList, ErasingKeepsTheOrderAndMergesRunsThatMeet) {
    struct Case {
        std::vector<int> dropped;
        std::vector<std::string> walked;
    };
    const std::vector<Case> cases = {
        {{}, {"a 0 1", "b 2", "a 3 4", "b 5"}},
        {{2}, {"a 0 1 3 4", "b 5"}},             // the runs on both sides of b join
        {{0, 1}, {"b 2", "a 3 4", "b 5"}},       // a whole run at the front
        {{3, 4}, {"a 0 1", "b 2 5"}},            // a whole run in the middle
        {{0, 1, 2, 3, 4, 5}, {}},                // everything
        {{1, 4}, {"a 0", "b 2", "a 3", "b 5"}},  // parts of runs
    };
    for (const Case& c : cases) {
        PassList list;
        for (int i : {0, 1}) list.Add(Item(i), Record<'a'>);
        list.Add(Item(2), Record<'b'>);
        for (int i : {3, 4}) list.Add(Item(i), Record<'a'>);
        list.Add(Item(5), Record<'b'>);
        list.EraseIf([&](const Component* item) {
            return std::find(c.dropped.begin(), c.dropped.end(), Index(item)) != c.dropped.end();
        });
        EXPECT_EQ(Walked(list), c.walked) << "dropping " << c.dropped.size() << " items";
        EXPECT_EQ(list.Size(), 6 - c.dropped.size());
        // A later addition still joins the last run when the walk function matches.
        list.Add(Item(6), Record<'b'>);
        EXPECT_EQ(Walked(list).back().back(), '6');
    }
}

TEST(PassList, TakeFromAppendsInOrderAndEmptiesTheOther) {
    PassList list;
    PassList joining;
    list.Add(Item(0), Record<'a'>);
    joining.Add(Item(1), Record<'a'>);
    joining.Add(Item(2), Record<'b'>);
    list.TakeFrom(joining);
    EXPECT_TRUE(joining.Empty());
    EXPECT_EQ(Walked(joining), std::vector<std::string>{});
    EXPECT_EQ(Walked(list), (std::vector<std::string>{"a 0 1", "b 2"}));
}

}  // namespace
}  // namespace keel::engine::detail
