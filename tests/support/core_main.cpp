// Test entry for tests that need no Qt application object.
#include <gtest/gtest.h>

#include "support/test_env.h"

int main(int argc, char** argv) {
    const test_support::ProcessEnvironment environment;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
