#include "platform/store/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zel {

#if defined(__EMSCRIPTEN__)

// A browser page keeps its data folder in the page's storage, one game per page: nothing to lock
// here (the page's script is where a second tab is told apart).
std::unique_ptr<DataFolderLock> DataFolderLock::take(const std::filesystem::path&, std::string&) {
    return std::unique_ptr<DataFolderLock>(new DataFolderLock());
}

DataFolderLock::~DataFolderLock() = default;

#else

std::unique_ptr<DataFolderLock> DataFolderLock::take(const std::filesystem::path& dir, std::string& why) {
    const std::filesystem::path file = dir / ".lock";
    // Opened without truncating: a game that finds it held has changed nothing.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        why = "cannot lock the data folder " + dir.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        char pid[32] = {};
        const ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
        std::string holder = n > 0 ? std::string(pid, static_cast<size_t>(n)) : std::string();
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
        ::close(fd);
        if (err == EWOULDBLOCK)
            why = "another game" + (holder.empty() ? std::string() : " (process " + holder + ")") +
                  " is running on the data folder " + dir.string();
        else
            why = "cannot lock the data folder " + dir.string() + ": " + std::strerror(err);
        return nullptr;
    }
    // Ours now: the process id tells a second game who holds it.
    const std::string self = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, self.data(), self.size(), 0);
    auto lock = std::unique_ptr<DataFolderLock>(new DataFolderLock());
    lock->fd_ = fd;
    return lock;
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}

#endif

}  // namespace zel
