#include "shell/core/DesCbc.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "support/LogCapture.h"

namespace keel::DesCbc {
namespace {

using ByteVector = std::vector<uint8_t>;

ByteVector Of(std::string_view text) { return {text.begin(), text.end()}; }

ByteVector FromHex(std::string_view hex) {
    ByteVector out;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)));
    return out;
}

const ByteVector kKey = Of("01234567");
const ByteVector kIv = Of("abcdefgh");
const std::string_view kPlain = "a fresh chain, every call";
// `openssl enc -des-cbc -K 3031323334353637 -iv 6162636465666768` of kPlain.
const std::string_view kCipherHex = "ed433470e9ec19331b61a40956d55ddda102d164d88eb00d16e6988988f533d7";

// The failure's own sentence; a one-off Transform may add OpenSSL's error text after it.
std::string FailureText(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        return text.substr(0, text.find(": error:"));
    }
    return "no failure";
}

TEST(DesCbc, TransformMatchesTheCommandLineBothWays) {
    EXPECT_EQ(Transform(true, Of(kPlain), kKey, kIv), FromHex(kCipherHex));
    EXPECT_EQ(Transform(false, FromHex(kCipherHex), kKey, kIv), Of(kPlain));
}

// The receivers decipher with a kept key schedule; every message must come out exactly as a
// one-off Transform gives it, whatever came before it on the same Decipher.
TEST(DesCbc, KeptScheduleGivesTransformsBytesForEveryMessage) {
    Decipher decipher(kKey, kIv);
    ByteVector out;
    for (size_t size : {0U, 1U, 7U, 8U, 9U, 63U, 64U, 1000U}) {
        ByteVector plain(size);
        for (size_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(size * 31 + i);
        const ByteVector cipher = Transform(true, plain, kKey, kIv);
        for (int again = 0; again < 2; ++again) {  // a fresh chain from the IV each time
            out.assign(cipher.size() + 8, 0xEE);
            out.resize(decipher.Run(cipher, out.data()));
            EXPECT_EQ(out, plain) << size << " bytes, run " << again;
        }
    }
    out.assign(40, 0);
    out.resize(decipher.Run(FromHex(kCipherHex), out.data()));
    EXPECT_EQ(out, Of(kPlain));
    // In place: the ciphertext's own bytes become the plain text.
    ByteVector inPlace = FromHex(kCipherHex);
    inPlace.resize(decipher.Run(inPlace, inPlace.data()));
    EXPECT_EQ(inPlace, Of(kPlain));
}

// A failure of one message leaves the next one whole, and its text is Transform's.
TEST(DesCbc, KeptScheduleFailsAsTransformDoesAndGoesOn) {
    const ByteVector good = FromHex(kCipherHex);
    ByteVector badPadding = good;
    badPadding.back() ^= 0x5A;
    const ByteVector cases[] = {ByteVector(7, 1), {}, badPadding, ByteVector(good.begin(), good.end() - 3)};
    Decipher decipher(kKey, kIv);
    ByteVector out(64);
    for (const auto& input : cases) {
        const std::string expected = FailureText([&] { Transform(false, input, kKey, kIv); });
        ASSERT_NE(expected, "no failure") << input.size();
        EXPECT_EQ(FailureText([&] { decipher.Run(input, out.data()); }), expected) << input.size();
        out.resize(decipher.Run(FromHex(kCipherHex), out.data()));
        EXPECT_EQ(out, Of(kPlain));
        out.resize(64);
    }
}

TEST(DesCbc, BadKeyOrIvFailsEveryMessageWithTransformsText) {
    const std::pair<ByteVector, ByteVector> cases[] = {
        {Of("0123456"), kIv}, {Of("012345678"), kIv}, {kKey, Of("abcdefg")}};
    for (const auto& [key, iv] : cases) {
        const std::string expected = FailureText([&] { Transform(false, FromHex(kCipherHex), key, iv); });
        Decipher decipher(key, iv);
        ByteVector out(64);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(FailureText([&] { decipher.Run(FromHex(kCipherHex), out.data()); }), expected);
    }
}

TEST(DesCbc, TryTransformLogsOneLineWithoutTheKeyAndGivesNull) {
    const test::LogCapture log;
    EXPECT_EQ(TryTransform(false, ByteVector(9, 0), kKey, kIv), std::nullopt);
    EXPECT_EQ(TryTransform(true, Of("x"), Of("0123456"), kIv), std::nullopt);
    const auto lines = log->Lines(engine::LogLevel::Error);
    ASSERT_EQ(lines.size(), 2U);
    for (const auto& line : lines) EXPECT_EQ(line.find("0123456"), std::string::npos) << line;
    EXPECT_EQ(TryTransform(true, Of(kPlain), kKey, kIv), FromHex(kCipherHex));
}

}  // namespace
}  // namespace keel::DesCbc
