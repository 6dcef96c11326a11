/*
 * Checks a weighted random set: SetVal adds an entry, GetOne draws one and keeps it, and Pop draws
 * one and takes it out. The tests read valList, totalWeight and sorted directly, to see that the
 * total stays the sum of the weights and that adding an entry clears the sorted flag. Draws come
 * from the shared state of engine::Random.
 */
#include "shell/core/WeightUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/Random.h"

namespace keel {
namespace {

std::vector<std::string> Order(const WeightUtil<std::string>& set) {
    std::vector<std::string> out;
    for (const auto& entry : set.valList) out.push_back(entry.val);
    return out;
}

TEST(WeightUtil, EmptyOrWeightlessSetsYieldTheDefault) {
    WeightUtil<std::string> set;
    EXPECT_FALSE(set.CanPop());
    EXPECT_EQ(set.GetOne(), "");
    EXPECT_EQ(set.Pop(), "");
    set.SetVal("a", 0);
    set.SetVal("b", 0);
    // CanPop goes by the number of entries, not by their weight, so it can be true while Pop still
    // yields the default.
    EXPECT_TRUE(set.CanPop());
    EXPECT_EQ(set.GetOne(), "");
    EXPECT_EQ(set.Pop(), "");
    EXPECT_EQ(set.valList.size(), 2U);
    EXPECT_FALSE(set.sorted);  // nothing was drawn, so nothing was sorted
}

TEST(WeightUtil, AZeroWeightEntryIsNeverDrawn) {
    WeightUtil<std::string> set;
    set.SetVal("a", 0);
    set.SetVal("b", 5);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(set.GetOne(), "b");
    EXPECT_EQ(set.valList.size(), 2U);
    EXPECT_EQ(set.totalWeight, 5);
}

TEST(WeightUtil, SortIsStableByAscendingWeight) {
    WeightUtil<std::string> set;
    const std::pair<const char*, int> entries[] = {{"c3", 3}, {"a1", 1}, {"d3", 3}, {"b1", 1}, {"a1", 1}, {"e2", 2}};
    for (const auto& [name, weight] : entries) set.SetVal(name, weight);
    EXPECT_EQ(set.totalWeight, 11);
    set.Sort();
    EXPECT_TRUE(set.sorted);
    // The three entries of weight 1 keep the order they were added in, and the repeated a1 stays a
    // separate entry.
    EXPECT_EQ(Order(set), (std::vector<std::string>{"a1", "b1", "a1", "e2", "c3", "d3"}));
    set.SetVal("z", 0);
    EXPECT_FALSE(set.sorted);
}

TEST(WeightUtil, DrawsInProportionToWeight) {
    // A fixed seed gives the same draws on every run, so the tolerances below cannot fail by
    // chance now and then.
    engine::Random::InitState(1234);
    WeightUtil<std::string> set;
    set.SetVal("six", 6);
    set.SetVal("one", 1);
    set.SetVal("three", 3);
    std::map<std::string, int> counts;
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i) ++counts[set.GetOne()];
    // The total weight is 10, so weight 1 means a share of 0.1. With 20000 draws the largest
    // standard deviation, at 0.6, is about 0.0035, well inside 0.015.
    EXPECT_NEAR(counts["one"] / double{kDraws}, 0.1, 0.015);
    EXPECT_NEAR(counts["three"] / double{kDraws}, 0.3, 0.015);
    EXPECT_NEAR(counts["six"] / double{kDraws}, 0.6, 0.015);
    EXPECT_EQ(counts.size(), 3U);
}

TEST(WeightUtil, PopRemovesEachEntryOnceUntilEmpty) {
    engine::Random::InitState(99);
    WeightUtil<std::string> set;
    set.SetVal("x", 1);
    set.SetVal("x", 2);  // duplicates are separate entries
    set.SetVal("y", 3);
    set.SetVal("z", 4);
    std::map<std::string, int> popped;
    int expectedWeight = 10;
    while (set.totalWeight > 0) {
        const std::string v = set.Pop();
        // An empty string is the default for nothing drawn. Stopping here also keeps the loop from
        // running on with an unchanged total.
        ASSERT_FALSE(v.empty());
        ++popped[v];
        int remaining = 0;
        for (const auto& entry : set.valList) remaining += entry.weight;
        EXPECT_EQ(set.totalWeight, remaining);
        EXPECT_LT(set.totalWeight, expectedWeight);
        expectedWeight = set.totalWeight;
    }
    EXPECT_EQ(popped, (std::map<std::string, int>{{"x", 2}, {"y", 1}, {"z", 1}}));
    EXPECT_FALSE(set.CanPop());
    EXPECT_EQ(set.Pop(), "");
}

}  // namespace
}  // namespace keel
