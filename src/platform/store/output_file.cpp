#include "platform/store/output_file.h"

#include "platform/store/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace zel {

namespace {

namespace fs = std::filesystem;

bool outputFailed(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Writes everything to an open descriptor; a reader that goes away is an error, not a signal
// that ends the game.
bool writeDescriptor(int fd, std::span<const uint8_t> bytes, const fs::path& path, std::string* error) {
    sigset_t pipe, previous;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    size_t done = 0;
    int err = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (err == EPIPE) {
        // Take the signal the failed write left pending before it is let through again.
        const timespec none{0, 0};
        sigtimedwait(&pipe, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (err) return outputFailed(error, "cannot write " + path.string() + ": " + std::strerror(err));
    return true;
}

bool sameFile(const struct stat& a, int fd) {
    struct stat b {};
    return ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool outputTargetUsable(const fs::path& path, std::string* error) {
    if (path.empty() || !path.has_filename()) return outputFailed(error, "no file name given");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return outputFailed(error, "cannot use " + path.string() + ": " + std::strerror(errno));
        const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
        struct stat d {};
        if (::stat(dir.c_str(), &d) != 0 || !S_ISDIR(d.st_mode)) return outputFailed(error, "no folder " + dir.string());
        if (::access(dir.c_str(), W_OK) != 0)
            return outputFailed(error, "cannot write in " + dir.string() + ": " + std::strerror(errno));
        return true;
    }
    if (S_ISDIR(st.st_mode)) return outputFailed(error, path.string() + " is a folder");
    if (::access(path.c_str(), W_OK) != 0)
        return outputFailed(error, "cannot write " + path.string() + ": " + std::strerror(errno));
    return true;
}

bool writeOutputFile(const fs::path& path, std::span<const uint8_t> bytes, std::string* error) {
    struct stat link {}, target {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT) return outputFailed(error, "cannot use " + path.string() + ": " + std::strerror(errno));
        return replaceFileAtomically(path, bytes, error);
    }
    if (::stat(path.c_str(), &target) != 0)
        return outputFailed(error, "cannot use " + path.string() + ": " + std::strerror(errno));
    if (S_ISDIR(target.st_mode)) return outputFailed(error, path.string() + " is a folder");
    // Our own standard output or error (a redirect, /dev/stdout): written where it stands.
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (sameFile(target, fd)) return writeDescriptor(fd, bytes, path, error);
    }
    if (S_ISREG(target.st_mode)) {
        if (::access(path.c_str(), W_OK) != 0)
            return outputFailed(error, "cannot write " + path.string() + ": " + std::strerror(errno));
        if (S_ISLNK(link.st_mode)) {
            std::error_code ec;
            const fs::path real = fs::canonical(path, ec);
            if (ec) return outputFailed(error, "cannot follow " + path.string() + ": " + ec.message());
            return replaceFileAtomically(real, bytes, error);
        }
        return replaceFileAtomically(path, bytes, error);
    }
    // A FIFO, a device, a socket: opened without creating or replacing anything. A FIFO's open
    // fails at once while nobody reads it: give a reader a moment to come.
    int fd = -1;
    for (int tries = 0; tries < 40; ++tries) {
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (fd < 0) {
        const int err = errno;
        if (err == ENXIO) return outputFailed(error, "nothing reads " + path.string());
        return outputFailed(error, "cannot open " + path.string() + ": " + std::strerror(err));
    }
    // Blocking from here on: a reader takes the bytes at its own pace.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const bool written = writeDescriptor(fd, bytes, path, error);
    if (::close(fd) != 0 && written)
        return outputFailed(error, "cannot close " + path.string() + ": " + std::strerror(errno));
    return written;
}

}  // namespace zel
