/*
 * Checks which URLs the os layer hands on, what it remembers of share, quit and screen-awake
 * requests, and what the system calls do on a desktop. The fixture puts a recording opener in
 * place around a test, so a URL that passes the filter lands in a vector instead of starting a
 * browser. What os records outlives a test, so the checks compare with a count taken beforehand,
 * look at the last entry or clear the flag first. The desktop test does without the fixture and
 * calls os::native directly.
 */
#include "platform/os/os.h"

#include <gtest/gtest.h>

#include "platform/core/screen.h"
#include "platform/os/native.h"
#include "platform/store/data_dir.h"

#include <SDL.h>

#include "platform/log/log.h"

#include <cstdlib>
#include <map>

namespace zel {
namespace {

struct RecordingOpener : os::Opener {
    std::vector<std::string> urls;
    void open(const std::string& url) override { urls.push_back(url); }
};

class OsTest : public ::testing::Test {
protected:
    // The test keeps its own reference, so it can read the urls after os has used the opener.
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    void SetUp() override { os::setOpener(opener); }
    void TearDown() override { os::setOpener(nullptr); }
};

TEST_F(OsTest, OnlyHttpsAndMarketUrlsReachTheOpener) {
    struct Case {
        std::string url;
        bool opened;
    };
    // The scheme matches in either case and needs its "//"; a space, a control character or a
    // non-ASCII byte refuses the whole URL. The zero-byte case passes its length, since a plain
    // literal would end at the zero: 20 visible characters plus the zero make 21.
    const Case cases[] = {
        {"https://example.com/zelvaro?ref=menu", true},
        {"HTTPS://example.com/", true},
        {"market://details?id=com.example.zelvaro", true},
        {"http://example.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"", false},
        {"https:", false},
        {"https:example.com", false},
        {"example.com", false},
        {"https://example.com/\nrm -rf", false},
        {"https://example.com/a b", false},
        {"https://example.com/\t", false},
        {std::string("https://example.com/\0x", 21), false},
        {"https://exämple.com/", false},
        {"-https://example.com/", false},
    };
    const size_t before = os::openedUrls().size();
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        os::OpenURL(c.url);
        if (c.opened) expected.push_back(c.url);
    }
    EXPECT_EQ(opener->urls, expected);
    const auto recorded = os::openedUrls();
    ASSERT_EQ(recorded.size(), before + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), recorded.begin() + static_cast<long>(before)));
}

TEST_F(OsTest, ShareQuitAndScreenAwakeAreRemembered) {
    os::Share("I jumped 80 m!\nzelvaro");
    EXPECT_EQ(os::sharedTexts().back(), "I jumped 80 m!\nzelvaro");

    os::clearQuit();
    EXPECT_FALSE(os::quitRequested());
    os::Quit();
    EXPECT_TRUE(os::quitRequested());
    os::clearQuit();
    EXPECT_FALSE(os::quitRequested());

    os::setScreenAwake(true);
    EXPECT_TRUE(os::screenAwake());
    os::setScreenAwake(false);
    EXPECT_FALSE(os::screenAwake());
}

// The desktop's side of each system call: the screen-sleep switch reaches SDL's screen saver,
// there is no share sheet, the data folder is the XDG one, and without a desktop session no
// opener is started.
TEST(OsDesktop, EachSystemCallHasItsDesktopForm) {
    EXPECT_STREQ(os::native::platformName(), "desktop");
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    os::native::beforeVideoStart();
    os::setScreenAwake(true);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    EXPECT_TRUE(Screen::neverSleep()) << "one switch: the window applies it every frame";
    os::setScreenAwake(false);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    EXPECT_FALSE(os::native::share("text"));
    EXPECT_EQ(os::native::dataDir(), xdgDataDir());
    EXPECT_EQ(defaultDataDir(), xdgDataDir());

    // Holds just the variables that were set, so the last loop does not create one that was absent
    // before.
    std::map<std::string, std::string> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* v = std::getenv(name)) saved[name] = v;
        ::unsetenv(name);
    }
    log::setCapture(true);
    log::clearCaptured();
    os::native::openUrl("https://127.0.0.1/privacy");
    bool said = false;
    for (const auto& l : log::captured()) said |= l.text.find("no desktop session") != std::string::npos;
    log::setCapture(false);
    EXPECT_TRUE(said) << "nothing is started without a desktop session";
    for (auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace
}  // namespace zel
