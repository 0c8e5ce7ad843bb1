// Output targets the player names (the report, screenshots): what each kind of target ends up
// as, and that nothing but a regular file is ever replaced.
#include "platform/store/atomic_file.h"
#include "platform/store/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>

#include "temp_dir.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

std::string contentOf(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct Target {
    std::string name;
    // Makes the target in `dir`; returns its path.
    std::function<fs::path(const fs::path& dir)> make;
    bool written;          // writeOutputFile succeeds
    std::string why = "";  // else: the reason mentions this
    // After a successful write: what must hold (the target, the folder).
    std::function<void(const fs::path& target, const fs::path& dir)> after = {};
};

std::vector<Target> targets() {
    auto kindOf = [](const fs::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_mode & S_IFMT;
    };
    return {
        {"a new file", [](const fs::path& d) { return d / "report.json"; }, true, "",
         [](const fs::path& t, const fs::path&) { EXPECT_EQ(contentOf(t), "{\"ok\": 1}"); }},
        {"a regular file, replaced whole (no stale tail)",
         [](const fs::path& d) {
             std::ofstream(d / "old.json") << "a much longer old content than the new one";
             return d / "old.json";
         },
         true, "", [](const fs::path& t, const fs::path&) { EXPECT_EQ(contentOf(t), "{\"ok\": 1}"); }},
        {"a link to a regular file: still a link, its target replaced",
         [](const fs::path& d) {
             std::ofstream(d / "real.json") << "old and longer than the new";
             fs::create_symlink(d / "real.json", d / "link.json");
             return d / "link.json";
         },
         true, "",
         [kindOf](const fs::path& t, const fs::path& d) {
             EXPECT_EQ(kindOf(t), static_cast<unsigned>(S_IFLNK));
             EXPECT_EQ(contentOf(d / "real.json"), "{\"ok\": 1}");
         }},
        // A device that takes what is written, as /dev/null does (which other runs on a shared
        // machine may have replaced).
        {"a character device: still the device", [](const fs::path&) { return fs::path("/dev/zero"); }, true, "",
         [kindOf](const fs::path& t, const fs::path&) { EXPECT_EQ(kindOf(t), static_cast<unsigned>(S_IFCHR)); }},
        {"a folder", [](const fs::path& d) { return d.parent_path(); }, false, "is a folder"},
        {"a file in a folder that does not exist", [](const fs::path& d) { return d / "no" / "such" / "r.json"; }, false,
         "No such file"},
        {"a FIFO nobody reads",
         [](const fs::path& d) {
             ::mkfifo((d / "pipe").c_str(), 0600);
             return d / "pipe";
         },
         false, "nothing reads"},
    };
}

TEST(OutputFile, EachKindOfTargetIsWrittenAsItIsOrRefused) {
    for (const Target& t : targets()) {
        SCOPED_TRACE(t.name);
        test::TempDir dir;
        fs::create_directories(dir / "out");
        const fs::path target = t.make(dir / "out");
        std::string why;
        const bool wrote = writeOutputFile(target, bytesOf("{\"ok\": 1}"), &why);
        EXPECT_EQ(wrote, t.written) << why;
        if (!t.written) {
            EXPECT_NE(why.find(t.why), std::string::npos) << why;
        }
        if (wrote && t.after) t.after(target, dir / "out");
        // Nothing half-written is left beside it.
        for (const auto& e : fs::directory_iterator(dir / "out"))
            EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
        // Asked before the run, a target that would fail is refused the same way (a FIFO only
        // fails once nobody reads it).
        if (t.why != "nothing reads") {
            EXPECT_EQ(outputTargetUsable(target), t.written);
        }
    }
}

TEST(OutputFile, AFifoIsWrittenToItsReaderAndStaysAFifo) {
    test::TempDir dir;
    const fs::path fifo = dir / "report.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Large enough to fill the pipe several times: the writer waits for the reader.
    const std::string text(1u << 20, 'r');
    std::string got;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // comes a moment late
        got = contentOf(fifo);
    });
    std::string why;
    EXPECT_TRUE(writeOutputFile(fifo, bytesOf(text), &why)) << why;
    reader.join();
    EXPECT_EQ(got.size(), text.size());
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(OutputFile, AReaderThatLeavesIsAnErrorNotTheEndOfTheGame) {
    test::TempDir dir;
    const fs::path fifo = dir / "report.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);  // returns once the writer is there
        char some[16];
        if (fd >= 0) {
            (void)::read(fd, some, sizeof some);
            ::close(fd);  // and goes, mid-write
        }
    });
    std::string why;
    EXPECT_FALSE(writeOutputFile(fifo, bytesOf(std::string(4u << 20, 'x')), &why));  // the signal would end the test here
    reader.join();
    EXPECT_NE(why.find("Broken pipe"), std::string::npos) << why;
}

TEST(OutputFile, AFileThisProcessMayNotWriteIsRefusedAndKept) {
    // Root writes anything: the check runs in a child that has given up its rights.
    test::TempDir dir;
    const fs::path file = dir / "kept.json";
    std::ofstream(file) << "keep me";
    ::chmod(file.c_str(), 0444);
    ::chmod(dir.path.c_str(), 0777);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(3);
        std::string why;
        const bool refusedBefore = !outputTargetUsable(file, &why);
        const bool refused = !writeOutputFile(file, bytesOf("lost"), &why);
        ::_exit(refusedBefore && refused && why.find("Permission denied") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(contentOf(file), "keep me");
}

}  // namespace
}  // namespace zel
