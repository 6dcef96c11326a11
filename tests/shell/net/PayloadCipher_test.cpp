/*
 * Checks the cipher on raw bytes against the openssl samples in both directions, with key and IV
 * passed to each call. Encrypt and Decrypt return an optional: a failure is a null result with one
 * logged error line, not an exception.
 */
#include "shell/net/PayloadCipher.h"

#include <gtest/gtest.h>

#include "CodecTestData.h"
#include "support/LogCapture.h"

namespace keel::PayloadCipher {
namespace {

using test::BytesOf;
using test::ReadData;

const Bytes kKey = BytesOf(test::kDesKey);
const Bytes kIv = BytesOf(test::kDesIv);

TEST(PayloadCipher, MatchesOpensslCommandLineBothWays) {
    for (const auto name : test::kDesSamples) {
        const std::string stem = "des/" + std::string(name);
        const auto plain = ReadData(stem + ".txt");
        const auto cipher = ReadData(stem + ".bin");
        // A null result never equals a vector, so for the empty sample too a failure is told apart
        // from an empty output.
        EXPECT_EQ(Encrypt(plain, kKey, kIv), cipher) << name;
        EXPECT_EQ(Decrypt(cipher, kKey, kIv), plain) << name;
    }
}

TEST(PayloadCipher, EveryCallStartsAFreshChain) {
    const auto plain = BytesOf("same payload, twice");
    const auto first = Encrypt(plain, kKey, kIv);
    // In CBC a chain carried over from the first call would replace the IV and change the second
    // ciphertext.
    EXPECT_EQ(Encrypt(plain, kKey, kIv), first);
    ASSERT_TRUE(first);
    EXPECT_EQ(Decrypt(*first, kKey, kIv), plain);
    EXPECT_EQ(Decrypt(*first, kKey, kIv), plain);
}

TEST(PayloadCipher, FailuresGiveNullAndOneErrorLineWithoutTheKey) {
    const auto good = ReadData("des/mixed.bin");
    auto badPadding = good;
    badPadding.back() ^= 0x5A;
    struct Case {
        std::string what;
        Bytes input;
        Bytes key;
        Bytes iv;
    };
    // Each case breaks one condition and leaves the other arguments good; the 7-byte and 9-byte
    // keys sit on either side of the required 8.
    const Case cases[] = {
        {"7-byte ciphertext", Bytes(7, 1), kKey, kIv},
        {"ciphertext not whole blocks", Bytes(good.begin(), good.end() - 3), kKey, kIv},
        {"empty ciphertext", {}, kKey, kIv},
        {"bad padding", badPadding, kKey, kIv},
        {"7-byte key", good, BytesOf("Tk9#pQ2"), kIv},
        {"9-byte key", good, BytesOf("Tk9#pQ2zz"), kIv},
        {"7-byte iv", good, kKey, BytesOf("iv-7Lm0")},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the count of one from including earlier lines.
        const test::LogCapture log;
        EXPECT_EQ(Decrypt(c.input, c.key, c.iv), std::nullopt) << c.what;
        const auto lines = log->Lines(engine::LogLevel::Error);
        ASSERT_EQ(lines.size(), 1U) << c.what;
        // The first seven characters are common to the good, the short and the long key, so one
        // search covers every case.
        EXPECT_EQ(lines[0].find(test::kDesKey.substr(0, 7)), std::string::npos) << lines[0];
    }
    const test::LogCapture log;
    EXPECT_EQ(Encrypt(BytesOf("x"), BytesOf("Tk9#pQ2"), kIv), std::nullopt);
    EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), 1U);
}

}  // namespace
}  // namespace keel::PayloadCipher
