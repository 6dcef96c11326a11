#pragma once
// Test data of the codec tests: files under data/ (the tests run in this folder), made once with
// the gzip and openssl command-line tools.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Files.h"

namespace keel::test {

inline std::vector<uint8_t> ReadData(const std::filesystem::path& name) {
    return ReadBytes(std::filesystem::path("data") / name);
}

// Made with: openssl enc -des-cbc -K 546b39237051327a -iv 69762d374c6d3078
//            -provider legacy -provider default -in des/NAME.txt -out des/NAME.bin
constexpr std::string_view kDesKey = "Tk9#pQ2z";
constexpr std::string_view kDesIv = "iv-7Lm0x";
constexpr std::string_view kDesSamples[] = {"empty", "short", "block", "mixed"};

}  // namespace keel::test
