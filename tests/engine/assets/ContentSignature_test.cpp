#include "engine/assets/ContentSignature.h"

#include <gtest/gtest.h>

namespace keel::engine {
namespace {

TEST(ContentSignature, SignsAndVerifiesExactBytes) {
    const auto keys = ContentSignature::GenerateKeyPair();
    EXPECT_TRUE(keys.privateKeyPem.starts_with("-----BEGIN PRIVATE KEY-----"));
    EXPECT_TRUE(keys.publicKeyPem.starts_with("-----BEGIN PUBLIC KEY-----"));
    const std::string manifest = R"({"Version":3,"Items":{}})";
    const std::string signature = ContentSignature::Sign(keys.privateKeyPem, manifest);
    EXPECT_EQ(signature.size(), 88u);
    EXPECT_TRUE(ContentSignature::Verify(keys.publicKeyPem, manifest, signature));
    EXPECT_TRUE(ContentSignature::Verify(keys.publicKeyPem, manifest, "  " + signature + "\n"));

    std::string flipped = signature;
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    const auto other = ContentSignature::GenerateKeyPair();
    EXPECT_FALSE(ContentSignature::Verify(keys.publicKeyPem, manifest + " ", signature));
    EXPECT_FALSE(ContentSignature::Verify(keys.publicKeyPem, manifest, flipped));
    EXPECT_FALSE(ContentSignature::Verify(other.publicKeyPem, manifest, signature));
    for (const char* bad : {"", "not base64 at all", "====", "QUJD"})
        EXPECT_FALSE(ContentSignature::Verify(keys.publicKeyPem, manifest, bad)) << bad;
    EXPECT_FALSE(ContentSignature::Verify("not a key", manifest, signature));
    EXPECT_FALSE(ContentSignature::Verify(keys.privateKeyPem, manifest, signature));
}

TEST(ContentSignature, RefusesKeysThatAreNotEd25519PrivateKeys) {
    const auto keys = ContentSignature::GenerateKeyPair();
    EXPECT_THROW(ContentSignature::Sign(keys.publicKeyPem, "x"), SignatureError);
    EXPECT_THROW(ContentSignature::Sign("", "x"), SignatureError);
    EXPECT_THROW(ContentSignature::Sign("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", "x"),
                 SignatureError);
}

}  // namespace
}  // namespace keel::engine
