#include "platform/os/os.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

struct RecordingOpener : os::Opener {
    std::vector<std::string> urls;
    void open(const std::string& url) override { urls.push_back(url); }
};

class OsTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    void SetUp() override { os::setOpener(opener); }
    void TearDown() override { os::setOpener(nullptr); }
};

TEST_F(OsTest, OnlyHttpsAndMarketUrlsReachTheOpener) {
    struct Case {
        std::string url;
        bool opened;
    };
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

}  // namespace
}  // namespace zel
