/*
 * Finds the per-user data and log folders and creates folders on request. The default lookups pass
 * on the native layer's answer, while the XDG pair share one search: their own variable, then
 * HOME, then the user database. That search creates nothing, and its empty result is one ensureDir
 * refuses.
 */
#include "platform/store/data_dir.h"

#include "platform/os/native.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace zel {
namespace {

namespace fs = std::filesystem;

// An environment variable that holds an absolute path, or empty.
fs::path absoluteFromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return {};
    fs::path p(value);
    return p.is_absolute() ? p : fs::path{};
}

fs::path homeFromUserDatabase() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, so 16384 bytes stand in; an entry too long
    // for the buffer counts as no home.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
        return {};
    // pw_dir points into the local buffer, so the path must copy it before returning.
    return fs::path(found->pw_dir);
}

}  // namespace

fs::path defaultDataDir() { return os::native::dataDir(); }

namespace {

// $<variable>/zelvaro, else <home>/<fallback>/zelvaro.
fs::path xdgDir(const char* variable, const fs::path& fallback) {
    // XDG_STATE_HOME=/s gives /s/zelvaro; a relative "s" comes back empty and falls through to
    // HOME.
    if (fs::path xdg = absoluteFromEnv(variable); !xdg.empty()) return xdg / "zelvaro";
    fs::path home = absoluteFromEnv("HOME");
    if (home.empty()) home = homeFromUserDatabase();
    if (home.empty()) return {};
    return home / fallback / "zelvaro";
}

}  // namespace

fs::path xdgDataDir() { return xdgDir("XDG_DATA_HOME", fs::path(".local") / "share"); }
fs::path xdgStateDir() { return xdgDir("XDG_STATE_HOME", fs::path(".local") / "state"); }
fs::path defaultLogDir() { return os::native::stateDir(); }

bool ensureDir(const fs::path& dir, std::string* error) {
    if (dir.empty()) {
        if (error) *error = "no directory given";
        return false;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (fs::is_directory(dir)) return true;  // also when it existed already
    if (error) {
        *error = ec ? "cannot create " + dir.string() + ": " + ec.message()
                    : dir.string() + " exists and is not a directory";
    }
    return false;
}

}  // namespace zel
