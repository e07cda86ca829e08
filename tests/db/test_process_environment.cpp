// The test processes' own temporary folders: made under the system's temporary folder and
// removed when the process ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_env.h"

namespace fs = std::filesystem;

TEST(ProcessEnvironment, DataAndWorkingFoldersAreTemporary) {
    const fs::path tmp = fs::temp_directory_path();
    const char* appdata = std::getenv("LOCALAPPDATA");
    ASSERT_NE(appdata, nullptr);
    EXPECT_EQ(fs::path(appdata).parent_path(), tmp);
    EXPECT_EQ(fs::current_path().parent_path(), tmp);
}

TEST(ProcessEnvironment, ATestProcessLeavesNoTemporaryFolderBehind) {
    test_support::TempDir tmp;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    // This program again, with its own temporary folder, running one case that writes a
    // database and one that only looks at the folders.
    const std::string command = "TMPDIR='" + tmp.path().string() + "' '" + self.string() +
                                "' '--gtest_filter=DbTest.CommitActionsRunOnce*:ProcessEnvironment.DataAnd*' "
                                ">/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(fs::is_empty(tmp.path())) << fs::begin(fs::directory_iterator(tmp.path()))->path();
}
