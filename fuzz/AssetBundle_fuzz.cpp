// A bundle opened from hostile bytes, two ways: the raw bytes as an archive, and a well-formed
// archive whose bundle.json and entries are fuzzed, so the index and payload parsers behind the
// zip layer are reached. Every asset is loaded; nothing may crash or inflate past the limit.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/ZipWriter.h"
#include "engine/core/Log.h"

namespace {

void LoadEverything(std::vector<uint8_t> bytes) {
    const auto bundle = keel::engine::AssetBundle::LoadFromMemory(std::move(bytes));
    if (!bundle) return;
    for (const auto& name : bundle->GetAllAssetNames()) (void)bundle->LoadAssetWithSubAssets(name);
    (void)bundle->LoadAllAssets();
    bundle->Unload(true);
}

std::vector<keel::engine::ZipEntry> FuzzedEntries(FuzzedDataProvider& in) {
    std::vector<keel::engine::ZipEntry> entries;
    entries.push_back({"bundle.json", in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 4096))});
    const int count = in.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        std::string name = in.ConsumeRandomLengthString(64);
        if (name.empty()) name = "e" + std::to_string(i);
        entries.push_back({std::move(name), in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 8192))});
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        keel::engine::Log::SetConsoleEnabled(false);
        keel::engine::AssetBundle::SetUncompressedLimit(64u << 20);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        LoadEverything({data + 1, data + size});
        return 0;
    }
    FuzzedDataProvider in(data + 1, size - 1);
    try {
        LoadEverything(keel::engine::WriteZip(FuzzedEntries(in)));
    } catch (const std::exception&) {  // names libzip will not write (twice the same, say)
    }
    return 0;
}
