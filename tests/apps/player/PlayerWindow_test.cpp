// keel-player in a real window on an X server of the test's own (Xvfb), answered by real pointer
// events from the X server (xdotool): the retry dialog's OK makes the update go on.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "support/Command.h"
#include "support/ContentServer.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using keel::test::Quote;
using keel::test::RunCommand;
using Result = keel::test::CommandResult;

}  // namespace
