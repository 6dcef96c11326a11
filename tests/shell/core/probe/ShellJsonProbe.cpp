// keel-shell-json-probe KIND FILE: reads one piece of outside JSON the way the shell does, and
// nothing else, then prints how many values came out of it ("loaded: N") and the peak resident
// memory of this program ("peak resident KiB: N").
//   settings FILE  Settings::Load (1 when it loads)
//   data FILE      FileDecoder of the file in its folder, as the data folder (1 when it decodes)
//   download FILE  the file's bytes as a downloaded body in the cache, then GetFileData (1 ...)
//   manifest FILE  UpdateManifest::FromJson of the file's text (its number of items)
// The memory test compares the peak of hostile input with that of a small one. Exit 0 when the
// read ran (whether or not the input was refused), 2 on a bad command line.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "shell/core/FilesJson.h"
#include "shell/core/Settings.h"
#include "shell/core/WebHelpers.h"
#include "shell/startup/UpdateManifest.h"
#include "support/PeakResident.h"

namespace {

namespace fs = std::filesystem;
using namespace keel;

// The whole file in one buffer of its own size, as a download or a caller holds it.
template <class Buffer>
Buffer ReadWhole(const fs::path& file) {
    Buffer bytes(fs::file_size(file), {});
    std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

size_t LoadSettings(const fs::path& file) {
    try {
        (void)Settings::Load(file);
        return 1;
    } catch (const SettingsError&) {
        return 0;
    }
}

size_t DecodeDataFile(const fs::path& file) {
    engine::Application::SetPersistentDataPath(file.parent_path().string());
    return UtilsExtend::FileDecoder<nlohmann::json>(file.filename().string()) ? 1 : 0;
}

size_t DecodeDownload(const fs::path& file) {
    UtilsExtend::fileDataCache().emplace("probe.json", ReadWhole<std::vector<uint8_t>>(file));
    return UtilsExtend::GetFileData<nlohmann::json>("probe.json") ? 1 : 0;
}

size_t ReadManifest(const fs::path& file) {
    const auto manifest = UpdateManifest::TryFromJson(ReadWhole<std::string>(file));
    return manifest && manifest->Items ? manifest->Items->size() : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: keel-shell-json-probe settings|data|download|manifest FILE\n";
        return 2;
    }
    engine::Log::SetConsoleEnabled(false);
    const std::string kind = argv[1];
    const fs::path file = fs::absolute(argv[2]);
    size_t loaded = 0;
    if (kind == "settings") {
        loaded = LoadSettings(file);
    } else if (kind == "data") {
        loaded = DecodeDataFile(file);
    } else if (kind == "download") {
        loaded = DecodeDownload(file);
    } else if (kind == "manifest") {
        loaded = ReadManifest(file);
    } else {
        std::cerr << "keel-shell-json-probe: unknown kind " << kind << "\n";
        return 2;
    }
    std::cout << "loaded: " << loaded << "\npeak resident KiB: " << test::PeakResidentKiB() << "\n";
    return 0;
}
