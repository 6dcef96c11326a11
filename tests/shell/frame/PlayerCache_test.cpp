/*
 * Checks a typed layer over the preference store, which holds the values as text: StoreInQuarn
 * writes a value's text form and RestoreInQuarn parses the text as the type asked for, giving that
 * type's default when it cannot. The fixture opens the default store before each test and closes
 * it afterwards. Some tests read or write the store's text directly, to check the stored form and
 * the parsing apart from each other.
 */
#include "shell/frame/PlayerCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/prefs/PreferenceStore.h"
#include "support/TempDir.h"

namespace keel {
namespace {

class PlayerCacheTest : public ::testing::Test {
protected:
    // Each test has its own fixture object and so its own temporary folder, which means it starts
    // with an empty store.
    void SetUp() override { engine::PreferenceStore::OpenDefault(dir_ / "prefs.sqlite"); }
    // Runs before dir_ is destroyed, so the database is closed by the time its folder goes.
    void TearDown() override { engine::PreferenceStore::CloseDefault(); }

    static std::optional<std::string> Stored(std::string_view key) {
        return engine::PreferenceStore::Default().Get(key);
    }

    // All values share the key "k", so each store has to replace the text of the value before it,
    // even one of another type.
    template <typename T>
    static T RoundTrip(const T& value) {
        PlayerCache::StoreInQuarn("k", value);
        return PlayerCache::RestoreInQuarn<T>("k");
    }

private:
    test::TempDir dir_;
};

TEST_F(PlayerCacheTest, AbsentKeysGiveTheTypeDefault) {
    EXPECT_EQ(PlayerCache::RestoreInQuarn<std::string>("absent"), "");
    EXPECT_EQ(PlayerCache::RestoreInQuarn<int32_t>("absent"), 0);
    EXPECT_EQ(PlayerCache::RestoreInQuarn<int64_t>("absent"), 0);
    EXPECT_EQ(PlayerCache::RestoreInQuarn<uint64_t>("absent"), 0U);
    EXPECT_EQ(PlayerCache::RestoreInQuarn<double>("absent"), 0.0);
    EXPECT_EQ(PlayerCache::RestoreInQuarn<char>("absent"), '\0');
    EXPECT_FALSE(PlayerCache::RestoreInQuarn<bool>("absent"));
    // The reads above have not created the key: a default is returned, not stored.
    EXPECT_FALSE(PlayerCache::HasKey("absent"));
}

TEST_F(PlayerCacheTest, EverySupportedTypeRoundTripsAtItsExtremes) {
    using I32 = std::numeric_limits<int32_t>;
    using I64 = std::numeric_limits<int64_t>;
    for (const int32_t v : {I32::min(), -1, 0, 12, I32::max()}) EXPECT_EQ(RoundTrip(v), v);
    for (const int64_t v : {I64::min(), int64_t{-1}, I64::max()}) EXPECT_EQ(RoundTrip(v), v);
    for (const uint32_t v : {0U, std::numeric_limits<uint32_t>::max()}) EXPECT_EQ(RoundTrip(v), v);
    // The maximum is above that of int64_t, so it would not survive a detour through a signed
    // type.
    for (const uint64_t v : {uint64_t{0}, std::numeric_limits<uint64_t>::max()}) EXPECT_EQ(RoundTrip(v), v);
    for (const char v : {'a', ' ', '\0', '%'}) EXPECT_EQ(RoundTrip(v), v);
    EXPECT_TRUE(RoundTrip(true));
    EXPECT_FALSE(RoundTrip(false));
    for (const std::string& v : {std::string(""), std::string("text"), std::string("\xE4\xBD\xA0 \xF0\x9F\x98\x80")})
        EXPECT_EQ(RoundTrip(v), v);
}

TEST_F(PlayerCacheTest, FloatingPointValuesRoundTripExactly) {
    using D = std::numeric_limits<double>;
    using F = std::numeric_limits<float>;
    for (const double v : {0.1, -0.0, 1.0 / 3.0, 1e300, D::max(), D::denorm_min(), D::min(), D::infinity()}) {
        const double back = RoundTrip(v);
        // -0.0 == 0.0 holds, so the comparison below would miss a lost sign.
        EXPECT_EQ(std::signbit(back), std::signbit(v));
        EXPECT_EQ(back, v);
    }
    // 16777217 is 2^24 + 1, which a float cannot hold: the literal is already 16777216, and that
    // is the value that has to come back.
    for (const float v : {0.1F, -0.0F, 1.0F / 3.0F, 16777217.0F, F::max(), F::denorm_min(), -F::infinity()}) {
        const float back = RoundTrip(v);
        EXPECT_EQ(std::signbit(back), std::signbit(v));
        EXPECT_EQ(back, v);
    }
    // NaN is unequal to itself, so EXPECT_EQ could not be used here.
    EXPECT_TRUE(std::isnan(RoundTrip(D::quiet_NaN())));
    EXPECT_TRUE(std::isnan(RoundTrip(F::quiet_NaN())));
}

TEST_F(PlayerCacheTest, TextFormsInTheStore) {
    PlayerCache::StoreInQuarn("b", true);
    PlayerCache::StoreInQuarn("n", int64_t{-42});
    PlayerCache::StoreInQuarn("f", 0.1F);
    PlayerCache::StoreInQuarn("d", 2.5);
    PlayerCache::StoreInQuarn("c", 'x');
    PlayerCache::StoreInQuarn("s", "literal");
    EXPECT_EQ(Stored("b"), "True");
    EXPECT_EQ(Stored("n"), "-42");
    // The shortest text that reads back as the same float, not 0.10000000149 as the value would
    // look when widened to double.
    EXPECT_EQ(Stored("f"), "0.1");
    EXPECT_EQ(Stored("d"), "2.5");
    EXPECT_EQ(Stored("c"), "x");
    EXPECT_EQ(Stored("s"), "literal");
}

TEST_F(PlayerCacheTest, StoredTextIsParsedAsTheRequestedType) {
    auto& store = engine::PreferenceStore::Default();
    store.Set("twelve", "12");
    // The store keeps no type with the text, so the same "12" can be read as a number or as a
    // string.
    EXPECT_EQ(PlayerCache::RestoreInQuarn<int32_t>("twelve"), 12);
    EXPECT_EQ(PlayerCache::RestoreInQuarn<int64_t>("twelve"), 12);
    EXPECT_EQ(PlayerCache::RestoreInQuarn<double>("twelve"), 12.0);
    EXPECT_EQ(PlayerCache::RestoreInQuarn<std::string>("twelve"), "12");

    // One stored text and what each of five types reads from it.
    struct Case {
        std::string text;
        int32_t asInt;
        uint32_t asUint;
        double asDouble;
        bool asBool;
        char asChar;
    };
    // Text that does not fit the type gives the default, not an error. Spaces around a number and
    // a leading plus are accepted. "-1" as unsigned gives 0 and does not wrap to 4294967295.
    // 4294967296 is one past the uint32_t maximum, so both 32-bit types give 0 while double holds
    // it. "1e3" is a number only for double, "TRUE" shows that case is ignored for bool, and char
    // takes only a text of one character.
    const Case cases[] = {
        {" 42 ", 42, 42, 42.0, false, '\0'},
        {"+7", 7, 7, 7.0, false, '\0'},
        {"-1", -1, 0, -1.0, false, '\0'},
        {"12.5", 0, 0, 12.5, false, '\0'},
        {"4294967296", 0, 0, 4294967296.0, false, '\0'},
        {"abc", 0, 0, 0.0, false, '\0'},
        {"", 0, 0, 0.0, false, '\0'},
        {"TRUE", 0, 0, 0.0, true, '\0'},
        {" false ", 0, 0, 0.0, false, '\0'},
        {"7", 7, 7, 7.0, false, '7'},
        {"1e3", 0, 0, 1000.0, false, '\0'},
    };
    for (const auto& c : cases) {
        store.Set("k", c.text);
        EXPECT_EQ(PlayerCache::RestoreInQuarn<int32_t>("k"), c.asInt) << c.text;
        EXPECT_EQ(PlayerCache::RestoreInQuarn<uint32_t>("k"), c.asUint) << c.text;
        EXPECT_EQ(PlayerCache::RestoreInQuarn<double>("k"), c.asDouble) << c.text;
        EXPECT_EQ(PlayerCache::RestoreInQuarn<bool>("k"), c.asBool) << c.text;
        EXPECT_EQ(PlayerCache::RestoreInQuarn<char>("k"), c.asChar) << c.text;
    }
}

// Compares the whole message. An exception of another type is not caught here and fails the test
// that made the call.
void ExpectNotSupported(const std::function<void()>& call, const std::string& expected) {
    try {
        call();
        ADD_FAILURE() << "no error, expected " << expected;
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
}

TEST_F(PlayerCacheTest, UnsupportedTypesRaiseAndWriteNothing) {
    ExpectNotSupported(
        [] {
            PlayerCache::StoreInQuarn("k", std::vector<int>{1, 2, 3});
        },
        "Not support this type [1, 2, 3]");
    ExpectNotSupported([] { PlayerCache::StoreInQuarn("k", int16_t{5}); }, "Not support this type 5");
    // A null has an empty text form, so the message ends with the space after "type".
    ExpectNotSupported([] { PlayerCache::StoreInQuarn("k", nullptr); }, "Not support this type ");
    ExpectNotSupported([] { PlayerCache::StoreInQuarn("k", static_cast<const char*>(nullptr)); },
                       "Not support this type ");
    // The refusal comes before the write, so the key does not exist.
    EXPECT_FALSE(PlayerCache::HasKey("k"));

    PlayerCache::StoreInQuarn("k", 1);
    // On reading, the message names the type, as there is no value to show; on storing it shows
    // the value's text.
    ExpectNotSupported([] { PlayerCache::RestoreInQuarn<std::vector<int>>("k"); },
                       "Not support this type std::vector<int, std::allocator<int> >");
    ExpectNotSupported([] { PlayerCache::RestoreInQuarn<int16_t>("k"); }, "Not support this type short");
    EXPECT_EQ(Stored("k"), "1");
}

TEST_F(PlayerCacheTest, HasKeyAndRemoveKey) {
    PlayerCache::StoreInQuarn("k", std::string("v"));
    EXPECT_TRUE(PlayerCache::HasKey("k"));
    PlayerCache::RemoveKey("k");
    EXPECT_FALSE(PlayerCache::HasKey("k"));
    EXPECT_EQ(PlayerCache::RestoreInQuarn<std::string>("k"), "");
}

// A plain TEST, because the fixture would open the store. Closing it first makes the result
// independent of what ran before.
TEST(PlayerCacheWithoutStore, ReportsThatTheStoreIsNotOpen) {
    engine::PreferenceStore::CloseDefault();
    EXPECT_THROW(PlayerCache::StoreInQuarn("k", 1), engine::PreferenceStoreError);
}

}  // namespace
}  // namespace keel
