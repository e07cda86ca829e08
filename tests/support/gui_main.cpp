// Test entry for tests that use Qt: one QApplication (offscreen) for the process.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/test_env.h"

int main(int argc, char** argv) {
    const test_support::ProcessEnvironment environment;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
