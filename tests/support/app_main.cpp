// Test entry for the main-window tests: the program's own application object (offscreen),
// so exceptions escaping event handlers meet the same catch-all as in the program.
#include <gtest/gtest.h>

#include "app/error_policy.h"
#include "support/test_env.h"

int main(int argc, char** argv) {
    const test_support::ProcessEnvironment environment;
    app::QuillmarApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
