#include "shell/core/RandomNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Random.h"

namespace keel::UtilsExtend {
namespace {

// Code points of a UTF-8 text (the tables are valid UTF-8; a decode error fails the class check).
std::vector<char32_t> CodePoints(std::string_view s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) return {0};
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

bool IsIdeograph(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

struct TableCase {
    const char* name;
    std::span<const std::string_view> (*table)();
    size_t twoChar;
    size_t oneChar;
    std::vector<std::string_view> first;
    std::vector<std::string_view> last;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class NameTable : public testing::TestWithParam<TableCase> {};

TEST_P(NameTable, HasItsCountsQuotedRowsAndOnlyUniqueIdeographRows) {
    const TableCase& c = GetParam();
    const auto rows = c.table();
    ASSERT_EQ(rows.size(), c.twoChar + c.oneChar);

    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(rows[i], c.first[i]) << "row " << i;
    for (size_t i = 0; i < c.last.size(); ++i)
        EXPECT_EQ(rows[rows.size() - c.last.size() + i], c.last[i]) << "row from end " << c.last.size() - i;

    size_t two = 0, one = 0;
    std::set<std::string_view> seen;
    for (std::string_view row : rows) {
        EXPECT_TRUE(seen.insert(row).second) << "repeated: " << row;
        const auto cps = CodePoints(row);
        for (char32_t cp : cps) EXPECT_TRUE(IsIdeograph(cp)) << "not an ideograph in: " << row;
        if (cps.size() == 2)
            ++two;
        else if (cps.size() == 1)
            ++one;
        else
            ADD_FAILURE() << "wrong length: " << row;
    }
    EXPECT_EQ(two, c.twoChar);
    EXPECT_EQ(one, c.oneChar);
}

INSTANTIATE_TEST_SUITE_P(Tables, NameTable,
                         testing::Values(TableCase{"firName",
                                                   firName,
                                                   65,
                                                   218,
                                                   {"安", "柏", "鲍", "毕", "曹", "岑", "昌", "常"},
                                                   {"太史", "闻人", "乐羊", "子言", "钟离", "左师"}},
                                         TableCase{"manSecond",
                                                   manSecond,
                                                   331,
                                                   118,
                                                   {"之玉", "越泽", "锦程", "修杰", "烨伟", "尔曼", "立辉", "致远"},
                                                   {"洪纲", "砖家", "叫兽", "囧", "婴", "雁"}},
                                         TableCase{"womanSecond",
                                                   womanSecond,
                                                   1348,
                                                   96,
                                                   {"醉易", "紫萱", "紫霜", "紫南", "紫菱", "紫蓝", "紫翠", "紫安"},
                                                   {"觅柔", "雅青", "白亦", "宛凝", "安阳", "苞络"}}),
                         [](const testing::TestParamInfo<TableCase>& p) { return std::string(p.param.name); });

TEST(NameTable, SingleCharacterSurnamesComeBeforeTheCompoundOnes) {
    const auto rows = firName();
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(CodePoints(rows[i]).size(), i < 218 ? 1U : 2U) << rows[i];
}

// Splits a name into a surname and a given name of the given table, if it is one.
bool IsComposedOf(const std::string& name, std::span<const std::string_view> given) {
    for (std::string_view sur : firName()) {
        if (name.compare(0, sur.size(), sur) != 0) continue;
        const std::string_view rest = std::string_view(name).substr(sur.size());
        for (std::string_view g : given)
            if (g == rest) return true;
    }
    return false;
}

TEST(RandomName, IsASurnameFollowedByAGivenNameOfTheChosenTable) {
    engine::Random::InitState(7);
    for (int i = 0; i < 300; ++i) {
        const std::string man = RandomName(true);
        EXPECT_TRUE(IsComposedOf(man, manSecond())) << man;
        const std::string woman = RandomName(false);
        EXPECT_TRUE(IsComposedOf(woman, womanSecond())) << woman;
    }
}

TEST(RandomName, SameSeedGivesTheSameNames) {
    engine::Random::InitState(42);
    const std::string a = RandomName(true) + RandomName(false);
    engine::Random::InitState(42);
    EXPECT_EQ(RandomName(true) + RandomName(false), a);
}

TEST(RandomRange, IntegerRangeNeverReturnsItsUpperBound) {
    engine::Random::InitState(1);
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(RandomRange(0, 1), 0);
        const int32_t v = RandomRange(-3, 3);
        EXPECT_GE(v, -3);
        EXPECT_LT(v, 3);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 6U);  // every value of the range turns up
}

TEST(RandomRange, FloatRangeStaysBetweenItsBounds) {
    engine::Random::InitState(3);
    for (int i = 0; i < 2000; ++i) {
        const float v = RandomRange(1.5F, 2.5F);
        EXPECT_GE(v, 1.5F);
        EXPECT_LE(v, 2.5F);
    }
}

}  // namespace
}  // namespace keel::UtilsExtend
