#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/hotload/LibraryAbi.h"
#include "engine/hotload/MetadataImage.h"
#include "engine/hotload/MetadataLoader.h"
#include "shell/Version.h"
#include "support/Files.h"

namespace keel::engine {
namespace {

using Code = LoadImageErrorCode;
using Mode = HomologousImageMode;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

MetadataImage ImageOf(std::string_view library) {
    auto parsed = ParseMetadataImage(WriteMetadataImage(library));
    EXPECT_TRUE(parsed.image) << parsed.detail;
    return *parsed.image;
}

// Written as the content build would have written it: the fingerprint matches the table.
std::vector<uint8_t> Rewrite(MetadataImage image) {
    image.fingerprint = ComputeAbiFingerprint(image.library, image.abi, image.headers);
    return WriteMetadataImage(image);
}

// A program that uses nothing of keel_shell does not load it (the linker drops the library), so
// this process must use it, as the player does, to carry its record.
[[maybe_unused]] const bool kUsesShell = !keel::ShellVersion().empty();

TEST(LibraryAbi, EachLibraryCarriesTheRecordOfItsHeaders) {
    for (const std::string_view library : {"keel_engine", "keel_shell"}) {
        const LibraryAbi* abi = FindLibraryAbi(library);
        ASSERT_NE(abi, nullptr) << library;
        EXPECT_EQ(AbiFingerprint(library), abi->fingerprint);
        EXPECT_EQ(abi->fingerprint.size(), 32u);
        AbiHeaderTable table;
        for (const auto& h : abi->headers) table.emplace(h.path, h.hash);
        // The build's digest and the one the content tools compute are the same.
        EXPECT_EQ(ComputeAbiFingerprint(abi->library, abi->abiTag, table), abi->fingerprint) << library;
    }
    EXPECT_EQ(FindLibraryAbi("keel_nothing"), nullptr);
    EXPECT_EQ(AbiFingerprint("keel_nothing"), std::nullopt);
}

TEST(LibraryAbi, HeaderHashIsTheDigestOfTheHeaderFile) {
    const std::string root = KEEL_TEST_SOURCE_DIR;
    const std::string path = "engine/hotload/LibraryAbi.h";
    const std::string content = test::ReadText(root + "/" + path);
    ASSERT_FALSE(content.empty());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ASSERT_EQ(EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr), 1);
    std::string hex;
    for (int i = 0; i < 16; ++i) hex += "0123456789abcdef"[digest[i] >> 4], hex += "0123456789abcdef"[digest[i] & 15];
    EXPECT_EQ(ImageOf("keel_engine").headers.at(path), hex);
}

TEST(MetadataLoader, ComparesTheImageWithTheRunningLibrary) {
    const MetadataImage engine = ImageOf("keel_engine");
    ASSERT_GE(engine.headers.size(), 2u);
    const std::string firstHeader = engine.headers.begin()->first;

    auto older = engine;  // built before a header was added: the running library is a super-set
    older.headers.erase(firstHeader);
    auto changed = engine;
    changed.headers.begin()->second = std::string(32, '0');
    auto newer = engine;  // needs a header this player does not have
    newer.headers.emplace("engine/core/Future.h", std::string(32, 'a'));
    auto otherCompiler = engine;
    otherCompiler.abi = "Clang-18.1.0 x86_64 c++20";
    auto absent = engine;
    absent.library = "keel_extras";

    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        Code consistent, superSet;
    };
    const Case cases[] = {
        {"as written", WriteMetadataImage("keel_engine"), Code::OK, Code::OK},
        {"shell as written", WriteMetadataImage("keel_shell"), Code::OK, Code::OK},
        {"older header set", Rewrite(older), Code::ABI_MISMATCH, Code::OK},
        {"changed header", Rewrite(changed), Code::ABI_MISMATCH, Code::ABI_MISMATCH},
        {"header the player lacks", Rewrite(newer), Code::ABI_MISMATCH, Code::ABI_MISMATCH},
        {"other compiler", Rewrite(otherCompiler), Code::ABI_MISMATCH, Code::ABI_MISMATCH},
        {"library not in the process", Rewrite(absent), Code::AOT_ASSEMBLY_NOT_FIND, Code::AOT_ASSEMBLY_NOT_FIND},
        {"edited fingerprint", WriteMetadataImage(changed), Code::BAD_IMAGE_FORMAT, Code::BAD_IMAGE_FORMAT},
        {"empty", {}, Code::BAD_IMAGE_FORMAT, Code::BAD_IMAGE_FORMAT},
        {"not JSON",
         Bytes("\x7f"
               "ELF"),
         Code::BAD_IMAGE_FORMAT, Code::BAD_IMAGE_FORMAT},
        {"not an object", Bytes("[1, 2]"), Code::BAD_IMAGE_FORMAT, Code::BAD_IMAGE_FORMAT},
        {"no library", Bytes(R"({"format": 1, "fingerprint": "", "abi": "", "headers": {}})"), Code::BAD_IMAGE_FORMAT,
         Code::BAD_IMAGE_FORMAT},
        {"hash not text", Bytes(R"({"format": 1, "library": "keel_engine", "fingerprint": "", "abi": "",
                                    "headers": {"a.h": 1}})"),
         Code::BAD_IMAGE_FORMAT, Code::BAD_IMAGE_FORMAT},
        {"later format", Bytes(R"({"format": 2, "library": "keel_engine"})"), Code::UNSUPPORT_FORMATED_IMAGE,
         Code::UNSUPPORT_FORMATED_IMAGE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadMetadataForAOTAssembly(c.image, Mode::Consistent), c.consistent) << c.what;
        EXPECT_EQ(LoadMetadataForAOTAssembly(c.image, Mode::SuperSet), c.superSet) << c.what;
    }
}

TEST(MetadataLoader, DetailSaysWhatDidNotMatch) {
    auto changed = ImageOf("keel_shell");
    const std::string header = changed.headers.begin()->first;
    changed.headers.begin()->second = std::string(32, 'f');
    EXPECT_EQ(CheckMetadataImage(Rewrite(changed), Mode::SuperSet).detail,
              "keel_shell: header " + header + " has changed");
    auto absent = changed;
    absent.library = "keel_extras";
    EXPECT_EQ(CheckMetadataImage(Rewrite(absent), Mode::SuperSet).detail, "no library keel_extras in this process");
    EXPECT_EQ(CheckMetadataImage(WriteMetadataImage("keel_shell"), Mode::SuperSet).detail, "");
}

TEST(MetadataLoader, InvalidModeIsAnErrorCode) {
    const auto image = WriteMetadataImage("keel_engine");
    EXPECT_EQ(LoadMetadataForAOTAssembly(image, static_cast<Mode>(7)), Code::INVALID_HOMOLOGOUS_MODE);
}

TEST(MetadataLoader, CodesAndModesHavePrintableNames) {
    struct Case {
        Code code;
        const char* name;
    };
    for (const Case c :
         {Case{Code::OK, "OK"}, Case{Code::BAD_IMAGE_FORMAT, "BAD_IMAGE_FORMAT"},
          Case{Code::UNSUPPORT_FORMATED_IMAGE, "UNSUPPORT_FORMATED_IMAGE"},
          Case{Code::AOT_ASSEMBLY_NOT_FIND, "AOT_ASSEMBLY_NOT_FIND"}, Case{Code::ABI_MISMATCH, "ABI_MISMATCH"},
          Case{Code::INVALID_HOMOLOGOUS_MODE, "INVALID_HOMOLOGOUS_MODE"}, Case{static_cast<Code>(99), "UNKNOWN_ERROR"}})
        EXPECT_EQ(LoadImageErrorCodeName(c.code), c.name);
    EXPECT_EQ(static_cast<int>(Code::OK), 0);
    EXPECT_EQ(HomologousImageModeName(Mode::Consistent), "Consistent");
    EXPECT_EQ(HomologousImageModeName(Mode::SuperSet), "SuperSet");
    EXPECT_EQ(HomologousImageModeName(static_cast<Mode>(7)), "Unknown");
}

TEST(MetadataImage, WritingForALibraryThisProcessLacksFails) {
    EXPECT_THROW(WriteMetadataImage("keel_extras"), std::invalid_argument);
}

}  // namespace
}  // namespace keel::engine
