// keel-json-probe KIND PATH: reads one piece of outside JSON the way the player does, and nothing
// else, then prints the peak resident memory of this program ("peak resident KiB: N", the
// kernel's VmHWM of this process alone) and how many assets came out of it ("loaded: N").
//   bundle FILE     opens the asset bundle (its index) and loads every asset in it
//   sprites FOLDER  loads every sprite of a resources folder (PNG files and their sprite sheets)
//   metadata FILE   reads a metadata image
// The memory test compares the peak of hostile input with that of a small one. Exit 0 when the
// read ran (whether or not the input was refused), 2 on a bad command line.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/hotload/MetadataImage.h"
#include "support/PeakResident.h"

namespace {

namespace fs = std::filesystem;
using namespace keel::engine;

size_t LoadBundle(const fs::path& file) {
    const auto bundle = AssetBundle::LoadFromFile(file);
    return bundle ? bundle->LoadAllAssets().size() : 0;
}

size_t ReadMetadata(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return ParseMetadataImage(bytes).image ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: keel-json-probe bundle|sprites|metadata PATH\n";
        return 2;
    }
    Log::SetConsoleEnabled(false);
    const std::string kind = argv[1];
    size_t loaded = 0;
    if (kind == "bundle") {
        loaded = LoadBundle(argv[2]);
    } else if (kind == "sprites") {
        Resources::SetFolder(argv[2]);
        loaded = Resources::LoadAllSprites("").size();
    } else if (kind == "metadata") {
        loaded = ReadMetadata(argv[2]);
    } else {
        std::cerr << "keel-json-probe: unknown kind " << kind << "\n";
        return 2;
    }
    std::cout << "loaded: " << loaded << "\npeak resident KiB: " << keel::test::PeakResidentKiB() << "\n";
    return 0;
}
