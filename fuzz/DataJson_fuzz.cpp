// JSON of the data folder and of downloads, from hostile text: DecodeJson and GetFileData read it
// within the data limits and give a value or nothing (DecodeJson logging why), never an
// exception. A value read must be within the limits, and its own text must read back as it. A
// number read into a typed field either fits it or fails the read (the sanitizer would report
// the conversion otherwise).
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"
#include "shell/core/FilesJson.h"
#include "shell/core/WebHelpers.h"

namespace {

struct Save {
    std::string name;
    int level = 0;
    std::vector<int> items;
    KEEL_JSON_TYPE(Save, name, level, items)
};

struct Numbers {
    int8_t small = 0;
    uint32_t count = 0;
    int64_t big = 0;
    uint64_t huge = 0;
    float ratio = 0;
    std::vector<uint16_t> ids;
    std::map<std::string, unsigned> counts;
    std::array<short, 2> span{};
    KEEL_JSON_TYPE(Numbers, small, count, big, huge, ratio, ids, counts, span)
    bool operator==(const Numbers&) const = default;
};

int Depth(const nlohmann::json& value) {
    int deepest = 0;
    if (value.is_structured())
        for (const auto& item : value) deepest = std::max(deepest, Depth(item));
    return value.is_structured() ? deepest + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace keel;
    static const bool quiet = (engine::Log::SetConsoleEnabled(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = UtilsExtend::DecodeJson<nlohmann::json>(text);
    if (value && Depth(*value) > UtilsExtend::kDataJsonLimits.maxDepth) std::abort();
    if (value && UtilsExtend::DecodeJson<nlohmann::json>(value->dump()) != value) std::abort();
    (void)UtilsExtend::DecodeJson<Save>(text);
    (void)UtilsExtend::DecodeJson<std::map<std::string, int>>(text);
    (void)UtilsExtend::DecodeJson<std::vector<unsigned char>>(text);
    (void)UtilsExtend::DecodeJson<std::map<int, uint64_t>>(text);
    if (const auto numbers = UtilsExtend::DecodeJson<Numbers>(text))
        if (UtilsExtend::DecodeJson<Numbers>(UtilsExtend::EncodeObject(*numbers)) != numbers) std::abort();

    UtilsExtend::fileDataCache().insert_or_assign("fuzz.json", std::vector<uint8_t>(data, data + size));
    const auto cached = UtilsExtend::GetFileData<nlohmann::json>("fuzz.json");
    if (cached.has_value() != value.has_value() || (cached && *cached != *value)) std::abort();
    (void)UtilsExtend::GetFileData<Save>("fuzz.json");
    return 0;
}
