// What the documentation states about the tree, checked against the tree: the folder order the
// layering script enforces, and the README's width.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/Files.h"

namespace {

namespace fs = std::filesystem;

std::string Source(const char* path) { return keel::test::ReadText(fs::path(KEEL_TEST_SOURCE_DIR) / path); }

// The words of "set(NAME a b c)" in the layering script.
std::vector<std::string> ScriptOrder(const std::string& script, const std::string& name) {
    const size_t start = script.find("set(" + name + " ");
    if (start == std::string::npos) return {};
    std::istringstream words(script.substr(start + name.size() + 5, script.find(')', start) - start - name.size() - 5));
    std::vector<std::string> order;
    for (std::string word; words >> word;) order.push_back(word);
    return order;
}

// The folder names of the bullet "- `layer/`: ..." under "## Folder order" (continuation lines
// included): every name in backticks that is neither a path nor a file.
std::vector<std::string> PageOrder(const std::string& page, const std::string& layer) {
    const size_t section = page.find("## Folder order");
    if (section == std::string::npos) return {};
    const size_t start = page.find("\n- `" + layer + "/`:", section);
    if (start == std::string::npos) return {};
    size_t end = page.find("\n- ", start + 1);
    end = std::min(end, page.find("\n\n", start + 1));
    const std::string bullet = page.substr(start, end - start);
    std::vector<std::string> order;
    for (size_t open = bullet.find('`', bullet.find(':')); open != std::string::npos;) {
        const size_t close = bullet.find('`', open + 1);
        if (close == std::string::npos) break;
        const std::string name = bullet.substr(open + 1, close - open - 1);
        if (name.find_first_of("/.") == std::string::npos) order.push_back(name);
        open = bullet.find('`', close + 1);
    }
    return order;
}

TEST(Docs, TheLayoutPageListsTheFolderOrderTheLayeringCheckEnforces) {
    const std::string script = Source("cmake/KeelLayers.cmake");
    const std::string page = Source("docs/layout.md");
    for (const auto& [layer, name] :
         {std::pair{"engine", "KEEL_ENGINE_ORDER"}, std::pair{"shell", "KEEL_SHELL_ORDER"}}) {
        const auto enforced = ScriptOrder(script, name);
        ASSERT_FALSE(enforced.empty()) << name;
        EXPECT_EQ(PageOrder(page, layer), enforced)
            << "docs/layout.md, \"Folder order\", lists the " << layer << " folders otherwise than "
            << "cmake/KeelLayers.cmake";
    }
}

TEST(Docs, TheReadmeStaysWithinOneHundredCharactersALine) {
    std::istringstream lines(Source("README.md"));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        size_t characters = 0;  // UTF-8: count the bytes that start a character
        for (const char c : line) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        EXPECT_LE(characters, 100U) << "README.md:" << number << ": " << line;
    }
}

}  // namespace
