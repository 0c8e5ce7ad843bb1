#pragma once
// One game per data folder. A running game holds its folder's lock; a second game on the same
// folder is refused before it writes anything there (two games on one folder each save over the
// other's progress, and one level's reward is lost). On the desktop and a phone the lock is an
// advisory lock on "<folder>/.lock" (which holds the holder's process id), let go by the system
// however the game ends, a crash included; a browser page has its own form.
#include <filesystem>
#include <memory>
#include <string>

namespace zel {

class DataFolderLock {
public:
    // Takes the lock of `dir` (which exists); null with the reason when another game holds it or
    // the lock cannot be taken.
    static std::unique_ptr<DataFolderLock> take(const std::filesystem::path& dir, std::string& why);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    DataFolderLock() = default;
    [[maybe_unused]] int fd_ = -1;  // the lock file (none in a browser page)
};

}  // namespace zel
