#include "engine/hotload/Module.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Template.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/TextLabel.h"
#include "support/Files.h"
#include "support/LogCapture.h"

namespace keel::engine {
namespace {

std::vector<uint8_t> ReadFile(const char* path) { return test::ReadBytes(path); }

// Where the last loadable segment of a 64-bit ELF image ends.
size_t EndOfSegments(const std::vector<uint8_t>& image) {
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    size_t end = 0;
    for (size_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type == PT_LOAD) end = std::max<size_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

std::string LoadError(const std::vector<uint8_t>& image, const std::string& name = "broken") {
    try {
        LoadModule(image, name);
    } catch (const ModuleLoadError& e) {
        return e.what();
    }
    return "loaded";
}

TEST(LoadModule, RegistersTheModulesComponentTypesOnceAndRunsThemFromTemplates) {
    test::LogCapture log;
    const auto image = ReadFile(KEEL_TEST_MODULE_A);
    EXPECT_EQ(ComponentRegistry::Global().Find("Greeter_a"), nullptr);
    const Module& module = LoadModule(image, "a");
    EXPECT_EQ(log->Count("module a initialised"), 1u);
    EXPECT_EQ(module.Name(), "a");
    EXPECT_NE(ComponentRegistry::Global().Find("Greeter_a"), nullptr);
    EXPECT_EQ(&LoadModule(image, "a again"), &module);  // same bytes: the module already loaded
    EXPECT_EQ(log->Count("module a initialised"), 1u);

    Player player;
    const auto canvas = Template::FromJsonText(
        "prefab_p/canvas", R"({"name": "Canvas", "components": [{"type": "TextLabel"}, {"type": "Greeter_a"}]})");
    SceneObject* root = Instantiate(*canvas);
    ASSERT_NE(root, nullptr);
    player.Step(0.016f);
    EXPECT_TRUE(log->Contains("module a started"));
    EXPECT_EQ(root->GetComponent<TextLabel>()->Text(), "hello from a");
}

TEST(LoadModule, EachImageIsItsOwnModule) {
    test::LogCapture log;
    const size_t before = LoadedModules().size();
    const Module& b = LoadModule(ReadFile(KEEL_TEST_MODULE_B), "b");
    EXPECT_TRUE(log->Contains("module b initialised"));
    auto* name = b.FindFunction<const char*()>("keel_test_module_name");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name(), "b");
    EXPECT_EQ(b.FindSymbol("keel_no_such_symbol"), nullptr);
    EXPECT_EQ(LoadedModules().size(), before + 1);
    EXPECT_EQ(LoadedModules().back(), &b);
}

TEST(LoadModule, BadImagesFailWithTheReason) {
    const auto good = ReadFile(KEEL_TEST_MODULE_A);
    ASSERT_GT(good.size(), sizeof(Elf64_Ehdr));
    auto patched = [&](size_t offset, uint8_t value) {
        auto copy = good;
        copy[offset] = value;
        return copy;
    };
    // Another machine than the running one: the good image's own is the running machine's, so the
    // patch names x86-64 on an aarch64 CPU and aarch64 everywhere else.
    Elf64_Ehdr header{};
    std::memcpy(&header, good.data(), sizeof header);
    const uint8_t otherMachine = header.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    const std::string text = "definitely not a shared object";
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        const char* error;
    };
    const Case cases[] = {
        {"empty", {}, "cannot load module broken: the image is empty"},
        {"text", {text.begin(), text.end()}, "cannot load module broken: the image is not an ELF file"},
        {"header only", {good.begin(), good.begin() + 16}, "cannot load module broken: the image is not an ELF file"},
        {"32-bit", patched(EI_CLASS, ELFCLASS32),
         "cannot load module broken: the image is an ELF file of the other word size"},
        {"executable", patched(offsetof(Elf64_Ehdr, e_type), ET_EXEC),
         "cannot load module broken: the image is an ELF file but not a shared object"},
        {"other machine", patched(offsetof(Elf64_Ehdr, e_machine), otherMachine),
         "cannot load module broken: the image is for another machine"},
        {"truncated",
         {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(EndOfSegments(good) - 1)},
         "cannot load module broken: the image is truncated (a segment ends past its end)"},
    };
    const size_t before = LoadedModules().size();
    for (const auto& c : cases) {
        const std::string error = LoadError(c.image);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    }
    EXPECT_EQ(LoadedModules().size(), before);
}

TEST(LoadModule, MissingSymbolReportsTheLoadersTextUnderTheModulesName) {
    const std::string name(300, 'x');  // longer than an in-memory file's name may be
    const std::string error = LoadError(ReadFile(KEEL_TEST_MODULE_UNRESOLVED), name);
    EXPECT_EQ(error.rfind("cannot load module " + name + ": undefined symbol: keel_test_symbol_nobody_defines", 0), 0u)
        << error;
    EXPECT_EQ(error.find("/proc/self/fd/"), std::string::npos) << error;
}

}  // namespace
}  // namespace keel::engine
