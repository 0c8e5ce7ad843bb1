#include "platform/store/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <signal.h>
#include <string_view>

#include "platform/log/log.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

std::string errnoText(int err) { return std::strerror(err); }

fs::path folderOf(const fs::path& path) {
    fs::path dir = path.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

// Closes a descriptor on scope exit unless released.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

bool writeAll(int fd, std::span<const uint8_t> bytes, int& err) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::atomic<unsigned long> g_tempCounter{0};

}  // namespace

bool replaceFileAtomically(const fs::path& path, std::span<const uint8_t> bytes, std::string* error) {
    if (path.empty() || !path.has_filename()) {
        setError(error, "no file name given");
        return false;
    }
    const fs::path dir = folderOf(path);
    const fs::path temp =
        dir / (path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
               std::to_string(g_tempCounter.fetch_add(1)));

    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.fd < 0) {
        setError(error, "cannot create " + temp.string() + ": " + errnoText(errno));
        return false;
    }
    auto fail = [&](std::string why) {
        if (fd.fd >= 0) ::close(fd.release());
        ::unlink(temp.c_str());
        setError(error, std::move(why));
        return false;
    };

    // Keep the permission bits of the file being replaced.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd.fd, old.st_mode & 07777);

    int err = 0;
    if (!writeAll(fd.fd, bytes, err)) return fail("cannot write " + temp.string() + ": " + errnoText(err));
    if (::fsync(fd.fd) != 0) return fail("cannot flush " + temp.string() + ": " + errnoText(errno));
    if (::close(fd.release()) != 0) return fail("cannot close " + temp.string() + ": " + errnoText(errno));
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail("cannot rename over " + path.string() + ": " + errnoText(errno));

    Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.fd < 0 || ::fsync(dirFd.fd) != 0)
        log::warn("replaced {} but could not sync its folder: {}", path.string(), errnoText(errno));
    return true;
}

namespace {
// Opens `path` for reading when it is a regular file (a FIFO opens at once, non-blocking, and is
// refused by the check); -1 with the reason otherwise, and its size in `size`.
int openRegular(const fs::path& path, std::uint64_t& size, std::string* error) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.fd < 0) {
        setError(error, "cannot open " + path.string() + ": " + errnoText(errno));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) {
        setError(error, "cannot stat " + path.string() + ": " + errnoText(errno));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, path.string() + " is not a regular file");
        return -1;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return fd.release();
}
}  // namespace

std::optional<std::vector<uint8_t>> readFileStart(const fs::path& path, std::size_t maxBytes, std::uint64_t& size,
                                                  std::string* error) {
    Fd fd(openRegular(path, size, error));
    if (fd.fd < 0) return std::nullopt;
    std::vector<uint8_t> out(static_cast<size_t>(std::min<std::uint64_t>(size, maxBytes)));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd.fd, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            setError(error, "cannot read " + path.string() + ": " + errnoText(errno));
            return std::nullopt;
        }
        if (n == 0) break;  // it shrank while read
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    return out;
}

std::optional<std::vector<uint8_t>> readWholeFile(const fs::path& path, std::string* error, std::size_t maxBytes) {
    std::uint64_t size = 0;
    Fd fd(openRegular(path, size, error));
    if (fd.fd < 0) return std::nullopt;
    if (size > maxBytes) {
        setError(error, path.string() + " is " + std::to_string(size) + " bytes, more than the " +
                            std::to_string(maxBytes) + " allowed");
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(size));
    uint8_t buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            setError(error, "cannot read " + path.string() + ": " + errnoText(errno));
            return std::nullopt;
        }
        if (n == 0) break;
        // The file may grow while it is read.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            setError(error, path.string() + " grew past the " + std::to_string(maxBytes) + " bytes allowed");
            return std::nullopt;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

FileKind fileKind(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Other;
    return S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other;
}

int removeStaleTemporaries(const fs::path& path) {
    if (path.empty() || !path.has_filename()) return 0;
    const std::string prefix = path.filename().string() + ".tmp-";
    std::error_code ec;
    int removed = 0;
    for (const auto& entry : fs::directory_iterator(folderOf(path), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // Exactly our pattern: <pid>-<counter>, both decimal.
        const std::string rest = name.substr(prefix.size());
        const size_t dash = rest.find('-');
        auto decimal = [](std::string_view s) {
            return !s.empty() && s.size() <= 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (dash == std::string::npos || !decimal(std::string_view(rest).substr(0, dash)) ||
            !decimal(std::string_view(rest).substr(dash + 1)))
            continue;
        const long long pid = std::stoll(rest.substr(0, dash));
        // A process that still runs may be writing it right now (kill 0 probes without signalling).
        if (pid != ::getpid() && pid > 0 && pid <= std::numeric_limits<pid_t>::max() &&
            (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM))
            continue;
        std::error_code st;
        if (!entry.is_regular_file(st)) continue;
        if (fs::remove(entry.path(), st)) ++removed;
    }
    if (removed > 0) log::info("removed {} unfinished temporary file(s) of {}", removed, path.string());
    return removed;
}

fs::path keepDamagedFile(const fs::path& path) {
    if (path.empty() || !path.has_filename()) return {};
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    const std::string base = path.filename().string() + ".damaged-" + stamp;
    const fs::path dir = folderOf(path);

    for (int n = 0; n < 10000; ++n) {
        fs::path target = dir / (n == 0 ? base : base + "-" + std::to_string(n));
#if defined(__EMSCRIPTEN__)
        // A browser page's files belong to this one thread: a name seen free stays free until
        // the rename below.
        if (::access(target.c_str(), F_OK) == 0) continue;
        if (::rename(path.c_str(), target.c_str()) == 0) {
#else
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
#endif
            log::warn("kept damaged file {} as {}", path.string(), target.string());
            return target;
        }
        int err = errno;
        if (err == EEXIST) continue;
        if (err == EINVAL || err == ENOSYS) {
            // The file system cannot rename without replacing: a hard link fails rather than
            // overwrite, then the old name goes.
            if (::link(path.c_str(), target.c_str()) == 0) {
                ::unlink(path.c_str());
                log::warn("kept damaged file {} as {}", path.string(), target.string());
                return target;
            }
            if (errno == EEXIST) continue;
            err = errno;
        }
        log::error("cannot keep damaged file {} aside: {}", path.string(), errnoText(err));
        return {};
    }
    log::error("cannot keep damaged file {} aside: too many earlier copies", path.string());
    return {};
}

}  // namespace zel
