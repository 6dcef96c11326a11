// --help names each option's value as what it takes: a number option is not shown as TEXT.
#include <gtest/gtest.h>

#include <string>

#include "support/Command.h"

namespace {

TEST(HelpTypes, NumberOptionsAreShownAsNumbers) {
    const struct {
        std::string command;
        const char* option;
    } cases[] = {
        {std::string(KEEL_PLAYER_BIN) + " --help", "--frame-cap"},
        {std::string(KEEL_PLAYER_BIN) + " --help", "--auto-retry-limit"},
        {std::string(KEEL_CONTENT_BIN) + " build --help", "--version"},
    };
    for (const auto& c : cases) {
        const auto help = keel::test::RunCommand(c.command + " </dev/null");
        ASSERT_EQ(help.exitCode, 0) << help.output;
        // "  --frame-cap UINT   frames per second ...": the word after the option is its type.
        const size_t at = help.output.find(std::string("  ") + c.option + " ");
        ASSERT_NE(at, std::string::npos) << c.option << "\n" << help.output;
        const size_t type = at + 3 + std::string(c.option).size();
        EXPECT_EQ(help.output.substr(type, help.output.find_first_of(" \n", type) - type), "UINT") << c.option << "\n"
                                                                                                   << help.output;
    }
}

}  // namespace
