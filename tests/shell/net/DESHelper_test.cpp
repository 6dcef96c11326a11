/*
 * Checks text encryption to Base64 against samples made by openssl, and how decryption treats
 * input it cannot use. DesEncrypt and DesDecrypt take no key, so the fixture installs a known key
 * and IV in the shared settings before each test and restores the earlier settings afterwards.
 * Decryption fails in two ways: text that is not Base64 gives null, while Base64 whose bytes do
 * not decipher throws.
 */
#include "shell/net/DESHelper.h"

#include <gtest/gtest.h>

#include "CodecTestData.h"
#include "shell/core/Bytes.h"
#include "shell/core/Settings.h"
#include "shell/net/DesCbc.h"

namespace keel::DESHelper {
namespace {

using test::BytesOf;
using test::ReadData;

// Installs the test's own text cipher key and IV, and puts the earlier settings back.
class DESHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings s;
        s.textCipher = {std::string(test::kDesKey), std::string(test::kDesIv)};
        Settings::Install(s);
    }
    void TearDown() override { Settings::Install(*before_); }

    // Enciphers raw bytes without going through DesEncrypt, so a test can choose the exact
    // plaintext bytes, byte order mark included.
    static std::vector<uint8_t> Cipher(std::span<const uint8_t> plain) {
        return DesCbc::Transform(true, plain, BytesOf(test::kDesKey), BytesOf(test::kDesIv));
    }

private:
    // Initialised while the fixture is constructed, before SetUp installs the test key, so it
    // holds the settings to restore.
    std::shared_ptr<const Settings> before_ = Settings::Current();
};

TEST_F(DESHelperTest, EncryptMatchesOpensslCommandLine) {
    for (const auto name : test::kDesSamples) {
        const std::string stem = "des/" + std::string(name);
        const auto plain = ReadData(stem + ".txt");
        const auto expected = UtilsExtend::ToBase64(ReadData(stem + ".bin"));
        EXPECT_EQ(DesEncrypt(std::string(plain.begin(), plain.end())), expected) << name;
        EXPECT_EQ(DesDecrypt(expected), std::string(plain.begin(), plain.end())) << name;
    }
    // Padding turns the empty text into one 8-byte block, and 8 bytes take 12 Base64 characters.
    EXPECT_EQ(DesEncrypt("").size(), 12U);
}

TEST_F(DESHelperTest, RoundTripsAnyText) {
    for (const std::string_view text : {"", "a", "hello world", "\xE4\xBD\xA0\xE5\xA5\xBD\xF0\x9F\x98\x80", "_%_-%-/#"})
        EXPECT_EQ(DesDecrypt(DesEncrypt(text)), std::string(text));
}

TEST_F(DESHelperTest, SlashWrittenAsPercentUnderscoreStillDecrypts) {
    std::string encoded;
    std::string plain;
    // Tries numbered messages until one enciphers to Base64 with a slash in it; without a slash
    // the replacement below would test nothing.
    for (int i = 0; encoded.find('/') == std::string::npos; ++i) {
        plain = "message " + std::to_string(i);
        encoded = DesEncrypt(plain);
    }
    std::string transported;
    for (const char c : encoded) transported += c == '/' ? std::string("_%_") : std::string(1, c);
    EXPECT_EQ(DesDecrypt(transported), plain);
}

TEST_F(DESHelperTest, TextsThatAreNotBase64GiveNull) {
    const std::string valid = DesEncrypt("abc");
    // In turn: a foreign mark in the middle, a character outside the alphabet, a length of 5 that
    // is not a multiple of four, and one padding sign too many.
    for (const std::string& bad :
         {valid.substr(0, 4) + "-%-" + valid.substr(4), std::string("abc!"), std::string("abcde"), valid + "="}) {
        EXPECT_EQ(DesDecrypt(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(DesDecrypt(std::nullopt), std::nullopt);
}

TEST_F(DESHelperTest, BadCiphertextsRaiseTheCipherError) {
    auto badPadding = ReadData("des/mixed.bin");
    // Changing the last ciphertext byte scrambles the whole last block when deciphered, padding
    // included.
    badPadding.back() ^= 0x5A;
    EXPECT_THROW(DesDecrypt(UtilsExtend::ToBase64(badPadding)), std::runtime_error);
    EXPECT_THROW(DesDecrypt(UtilsExtend::ToBase64(std::vector<uint8_t>(7, 1))), std::runtime_error);
    // Empty text is valid Base64 for zero bytes, but even an empty plaintext enciphers to one
    // block, so this throws instead of giving null.
    EXPECT_THROW(DesDecrypt(""), std::runtime_error);
}

TEST_F(DESHelperTest, ByteOrderMarkSelectsTheEncoding) {
    const std::vector<uint8_t> utf8 = {0xEF, 0xBB, 0xBF, 'o', 'k'};
    const std::vector<uint8_t> utf16 = {0xFF, 0xFE, 'o', 0, 'k', 0};
    EXPECT_EQ(DesDecrypt(UtilsExtend::ToBase64(Cipher(utf8))), "ok");
    EXPECT_EQ(DesDecrypt(UtilsExtend::ToBase64(Cipher(utf16))), "ok");
}

TEST_F(DESHelperTest, KeyAndIvComeFromTheSettings) {
    const auto key = _KEY();
    EXPECT_EQ(std::string(key.begin(), key.end()), test::kDesKey);
    const std::string encoded = DesEncrypt("abc");
    Settings other;
    other.textCipher = {"otherkey", std::string(test::kDesIv)};
    Settings::Install(other);
    // A different result under the new key shows that the key is looked up again after an Install,
    // not kept from the first call.
    EXPECT_NE(DesEncrypt("abc"), encoded);
    Settings::Install(Settings{});
    EXPECT_THROW(DesEncrypt("abc"), SettingsError);
}

}  // namespace
}  // namespace keel::DESHelper
