#include "shell/core/BufferPoolNodeList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace keel {
namespace {

std::vector<int> Values(const BufferPoolNodeList<int>& list) {
    return {list.buffer.get(), list.buffer.get() + list.size};
}

TEST(BufferPoolNodeList, GrowsFrom4ByDoubling) {
    BufferPoolNodeList<int> list;
    EXPECT_EQ(list.buffer, nullptr);
    const int expected[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        list.Add(i);
        EXPECT_EQ(list.Capacity(), expected[i]) << "after " << i + 1 << " adds";
    }
    EXPECT_EQ(list.Count(), 9);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(BufferPoolNodeList, InsertShiftsInsideAndAppendsOutside) {
    struct Case {
        int index;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0, {9, 1, 2, 3}}, {2, {1, 2, 9, 3}}, {3, {1, 2, 3, 9}}, {-1, {1, 2, 3, 9}}, {8, {1, 2, 3, 9}}};
    for (const Case& c : cases) {
        BufferPoolNodeList<int> list;
        for (int v : {1, 2, 3}) list.Add(v);
        list.Insert(c.index, 9);
        EXPECT_EQ(Values(list), c.expected) << c.index;
    }
    BufferPoolNodeList<int> full;
    for (int v : {1, 2, 3, 4}) full.Add(v);
    full.Insert(0, 0);
    EXPECT_EQ(full.Capacity(), 8);
    EXPECT_EQ(Values(full), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(BufferPoolNodeList, HoldsMoveOnlyElementsAndChecksTheArrayBound) {
    BufferPoolNodeList<std::unique_ptr<int>> list;
    for (int i = 0; i < 5; ++i) list.Insert(0, std::make_unique<int>(i));
    EXPECT_EQ(*list[0], 4);
    EXPECT_EQ(*list[4], 0);
    EXPECT_EQ(list[7], nullptr);  // beyond size, within the array
    EXPECT_THROW(list[8], std::out_of_range);
}

}  // namespace
}  // namespace keel
