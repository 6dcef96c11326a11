#pragma once
// Runs each bridge call of a table and checks that it fails with exactly the JavaError text given.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "engine/java/JavaValue.h"

namespace keel::test {

struct JavaErrorCase {
    std::function<void()> call;
    std::string error;
};

inline void ExpectJavaErrors(std::initializer_list<JavaErrorCase> cases) {
    for (const JavaErrorCase& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const engine::JavaError& error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

}  // namespace keel::test
