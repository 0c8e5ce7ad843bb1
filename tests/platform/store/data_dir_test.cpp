/*
 * Checks how the default data directory is chosen from the environment and how nested directories
 * are created. The first test changes process-wide variables through scoped guards that put the
 * old values back, so it must not run beside threads that read the environment.
 */
#include "platform/store/data_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "temp_dir.h"

namespace zel {
namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The value is copied because the pointer from getenv may not survive a later setenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; string literals do.
    const char* name_;
    // Empty means the variable was unset, which differs from being set to an empty string.
    std::optional<std::string> old_;
};

TEST(DataDir, FollowsTheDesktopConventions) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An absolute XDG path wins; unset, empty and relative values all fall back to HOME.
    const Case cases[] = {
        {"/data/xdg", "/home/u", "/data/xdg/zelvaro"},
        {nullptr, "/home/u", "/home/u/.local/share/zelvaro"},
        {"", "/home/u", "/home/u/.local/share/zelvaro"},
        {"relative/dir", "/home/u", "/home/u/.local/share/zelvaro"},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(defaultDataDir(), std::filesystem::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
    // Without HOME the account's home from the user database is used.
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    const auto dir = defaultDataDir();
    // An empty result is accepted, since the account may have no usable home.
    if (!dir.empty()) {
        EXPECT_EQ(dir.filename(), "zelvaro");
    }
}

TEST(DataDir, EnsureDirCreatesNestedFoldersOnly) {
    test::TempDir tmp;
    std::string error;
    EXPECT_TRUE(ensureDir(tmp / "a/b/c", &error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "a/b/c"));
    EXPECT_TRUE(ensureDir(tmp / "a/b/c"));  // already there

    std::ofstream(tmp / "file") << "x";
    EXPECT_FALSE(ensureDir(tmp / "file", &error));
    // A regular file cannot serve as a parent directory.
    EXPECT_FALSE(ensureDir(tmp / "file/sub", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ensureDir({}, &error));
}

}  // namespace
}  // namespace zel
