/*
 * Checks a slot per service type that makes a default on first use and can be given another
 * implementation. Two unrelated services show that their slots are separate, and threads read one
 * slot while it is being replaced. The slots are static and outlive a test, so each test leaves
 * the greeter in its default form.
 */
#include "engine/core/Installed.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace keel::engine {
namespace {

struct Greeter {
    virtual ~Greeter() = default;
    virtual std::string Greet() const { return "default greeter"; }
};
struct Counter {
    virtual ~Counter() = default;
    int count = 0;
};
struct LoudGreeter : Greeter {
    std::string Greet() const override { return "loud greeter"; }
};

using Greeters = detail::Installed<Greeter, Greeter>;
using Counters = detail::Installed<Counter, Counter>;

TEST(Installed, EachServiceHasItsOwnSlotAndAShareOutlivesALaterInstall) {
    Counters::Current().count = 3;
    EXPECT_EQ(Greeters::Current().Greet(), "default greeter") << "made on first use";
    // This share keeps the old default alive once the slot holds something else.
    const std::shared_ptr<Greeter> before = Greeters::Shared();

    Greeters::Install(std::make_shared<LoudGreeter>());
    EXPECT_EQ(Greeters::Current().Greet(), "loud greeter");
    EXPECT_EQ(before->Greet(), "default greeter");
    EXPECT_EQ(Counters::Current().count, 3) << "installing one service leaves the others";

    Greeters::Install(nullptr);
    EXPECT_EQ(Greeters::Current().Greet(), "default greeter") << "an emptied slot makes a new default";
}

TEST(Installed, ThreadsMayReadWhileAnotherInstalls) {
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                // Shared() is used here, not Current(): the returned pointer keeps the greeter
                // alive through the call even if it is replaced meanwhile.
                const std::string text = Greeters::Shared()->Greet();
                ASSERT_TRUE(text == "default greeter" || text == "loud greeter") << text;
            }
        });
    }
    // Even passes install the loud greeter and odd ones the plain one, so the last pass, 499,
    // leaves the plain one in place.
    for (int i = 0; i < 500; ++i)
        Greeters::Install(i % 2 == 0 ? std::make_shared<LoudGreeter>() : std::make_shared<Greeter>());
    for (auto& reader : readers) reader.join();
}

}  // namespace
}  // namespace keel::engine
