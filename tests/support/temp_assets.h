#pragma once
// A throwaway assets folder (scenes/, templates/, config/) for tests that load files, and the
// game's own assets folder for tests that read its tables.
#include "platform/core/assets.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace zel::test {

class TempAssets {
public:
    TempAssets() {
        static int n = 0;
        root_ = std::filesystem::temp_directory_path() /
                ("zelvaro-assets-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        std::filesystem::create_directories(root_ / "scenes");
        std::filesystem::create_directories(root_ / "templates");
        std::filesystem::create_directories(root_ / "config");
        previous_ = assetsDir();
        setAssetsDir(root_);
    }
    ~TempAssets() {
        setAssetsDir(previous_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    void write(const std::string& relative, const std::string& text) const {
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << text;
    }
    // Copies a file of the game's own assets (e.g. "levels.json") to the same place here.
    void copyFromSource(const std::string& relative) const {
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::filesystem::copy_file(std::filesystem::path(ZEL_SOURCE_ASSETS) / relative, root_ / relative,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_, previous_;
};

// The game's own assets folder for as long as it lives (the tables and scenes as shipped).
class SourceAssets {
public:
    SourceAssets() : previous_(assetsDir()) { setAssetsDir(ZEL_SOURCE_ASSETS); }
    ~SourceAssets() { setAssetsDir(previous_); }
    SourceAssets(const SourceAssets&) = delete;
    SourceAssets& operator=(const SourceAssets&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace zel::test
