// The ads facade: slot cycles, retries on game time, the delayed interstitial's interval, the
// rewarded video's reward hand-off, the instance guard and the analytics call.
#include "services/services_world.h"

#include "platform/ui/button.h"
#include "platform/ui/ui_system.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace zel;
using zel::test::ServicesWorld;

namespace {

// The count is cumulative for the life of the world, so a test compares either the absolute total
// or the difference from a total read earlier.
int loads(ServicesWorld& s, const std::string& unit) { return s.ads().loadsOf(unit); }

// A click at the centre of the close control, through the UI's hit-testing.
void clickClose(ServicesWorld& s) {
    // An ASSERT in a void helper leaves only the helper: the calling test records the failure and
    // carries on with its next line.
    GameObject* close = s.find("AdClose");
    ASSERT_NE(close, nullptr);
    std::string why;
    ASSERT_TRUE(s.world.service<ui::UiSystem>().click(*close, &why)) << why;
}

// Follows one slot through a whole cycle by counting its requests: 1 on the first frame, 2 from
// the retry, 3 from the close and 4 from a show with nothing loaded.
TEST(AdsFacade, SlotCycleLoadFailRetryOnGameTimeShowCloseRerequest) {
    ServicesWorld s;
    // Set before the facade exists, because its first frame already sends the request that has to
    // fail.
    s.ads().setFillRate("mediation", 0);
    AdsManager& m = s.facade();
    s.seconds(1);
    EXPECT_EQ(loads(s, "mediation"), 1);
    EXPECT_TRUE(s.logged("HandleFailedToReceiveAd Mediated Interstitial event received with message: No fill"));

    // The retry waits 5 s of game time: nothing happens while the game is paused.
    zel::Time::setTimeScale(0);
    // These 600 frames would cover the 5 s wait twice over if it ran on anything but scaled game
    // time.
    s.seconds(10);
    EXPECT_EQ(loads(s, "mediation"), 1);
    zel::Time::setTimeScale(1);
    s.ads().setFillRate("mediation", 1);
    // The load failed about 0.5 s into the first second, so about 4.5 s of the wait are left. The
    // second request goes out shortly before these 5 s end and needs the extra second below to
    // finish loading.
    s.seconds(5);
    EXPECT_EQ(loads(s, "mediation"), 2);
    EXPECT_TRUE(s.logged("calling RequestInterstitialMediation"));
    s.seconds(1);
    ASSERT_TRUE(m.myInterstitialMediationAd->IsLoaded());

    m.ShowInterstitialMediation();
    EXPECT_EQ(m.counts[AdsManager::kMediation].shows, 1);
    EXPECT_NE(s.find("AdClose"), nullptr);
    // Dropped while the ad is on screen: the loaded ad is not affected, but the request sent on
    // closing fails, which leaves the slot empty for the last part of the test.
    s.ads().setFillRate("mediation", 0);
    s.seconds(1);
    EXPECT_TRUE(s.logged("HandleAdOpened event received"));
    s.seconds(5);  // closes itself after its display time in a headless run
    EXPECT_EQ(s.find("AdClose"), nullptr);
    EXPECT_TRUE(s.logged("HandleAdClosed event received"));
    EXPECT_EQ(loads(s, "mediation"), 3);  // requested again at once
    auto names = s.sdk.localAnalytics()->eventNames();
    EXPECT_EQ(names, (std::vector<std::string>{"interstitial_showed", "interstitial_clicked"}));

    // A show request while nothing is loaded requests again and shows nothing.
    s.seconds(1);
    EXPECT_FALSE(m.myInterstitialMediationAd->IsLoaded());
    // The ad closed about 5 s after its show and the new load failed at about 5.5 s, so the
    // automatic retry is not due before about 10.5 s. It is now 7 s, which means the fourth
    // request can only come from this call.
    m.ShowInterstitialMediation();
    EXPECT_EQ(m.counts[AdsManager::kMediation].shows, 1);
    EXPECT_EQ(loads(s, "mediation"), 4);
}

// Two retry waits for the same slot that run out together must send one request between them,
// while waits that end apart send one each.
TEST(AdsFacade, RetriesEndingTogetherRequestOnce) {
    struct Case {
        // Seconds between the starts of the two waits. With 0 both end at the same moment. With 1
        // the first has sent its request, and its 0.5 s load is over, before the second ends.
        double gap;
        int requests;
    };
    for (Case c : {Case{0, 1}, Case{1, 2}}) {
        ServicesWorld s;
        AdsManager& m = s.facade();
        s.seconds(1);
        // The first frame has already requested this slot, so only the growth from here on counts.
        int before = loads(s, "loading");
        m.StartRoutine(m.callRelevantRequest("RequestInterstitialLoading"));
        s.seconds(c.gap);
        m.StartRoutine(m.callRelevantRequest("RequestInterstitialLoading"));
        // Covers the 5 s wait of the routine started last, plus a second in which a surplus
        // request would show up.
        s.seconds(6);
        EXPECT_EQ(loads(s, "loading") - before, c.requests) << "gap " << c.gap;
    }
}

TEST(AdsFacade, StandardBannerShowsOnlyOnceLoadedAndRetriesDirectly) {
    ServicesWorld s;
    AdsManager& m = s.facade();
    s.seconds(1.0 / 60);  // its first frame requests every slot but the delayed interstitial
    EXPECT_EQ(loads(s, "delayed"), 0);
    m.ShowBannerAd();  // not loaded yet: requested again, stays hidden
    EXPECT_FALSE(m.isBannerAdShown());
    // One request from the first frame and one from the show call, although the first load was
    // still under way.
    EXPECT_EQ(loads(s, "banner"), 2);
    s.seconds(1);
    m.ShowBannerAd();
    EXPECT_TRUE(m.isBannerAdShown());
    ASSERT_NE(s.find("AdBanner"), nullptr);
    m.HideBannerAd();
    EXPECT_FALSE(m.isBannerAdShown());
    EXPECT_EQ(s.find("AdBanner"), nullptr);  // found objects are active ones

    // Unlike the interstitials, the banner retries through a named Invoke, which IsInvoking can
    // see. The request below is the third, it fails after 0.5 s, and the invoke sends the fourth 5
    // s later.
    s.ads().setFillRate("banner", 0);
    m.RequestBannerAd();
    s.seconds(1);
    EXPECT_FALSE(m.isBannerAdLoaded);
    EXPECT_TRUE(m.IsInvoking("RequestBannerAd"));
    s.seconds(5);
    EXPECT_EQ(loads(s, "banner"), 4);
}

// The reward and the skip notice exclude each other, and after either ending the slot must be
// ready for another video.
TEST(AdsFacade, RewardedVideoPaysOnlyWhenWatchedToTheEnd) {
    struct Case {
        const char* name;
        // Seconds after the show at which the close control is clicked. 4 lies past the 3 s before
        // which closing is refused and well short of the 15 s length of the video.
        double closeAt;  // < 0: watched to the end
        bool rewarded;
    };
    for (Case c : {Case{"closed early", 4, false}, Case{"watched", -1, true}}) {
        ServicesWorld s;
        AdsManager& m = s.facade();
        s.seconds(2);
        ASSERT_TRUE(m.isRewardedVideoAvailable()) << c.name;
        m.ShowRewardedVideoAd();
        if (c.closeAt >= 0) {
            s.seconds(1);
            clickClose(s);  // too early: not closable yet
            EXPECT_NE(s.find("AdClose"), nullptr) << c.name;
            s.seconds(c.closeAt - 1);
            clickClose(s);
        }
        // For the watched case this is the 15 s video, which closes without a click, plus 2 s for
        // the 0.5 s load of the next one.
        s.seconds(17);
        EXPECT_EQ(s.find("AdClose"), nullptr) << c.name;
        EXPECT_EQ(s.logged("On Rewarded Video Skipped"), !c.rewarded) << c.name;
        EXPECT_EQ(s.logged("calling OnRewardedVideoComplete"), c.rewarded) << c.name;
        EXPECT_TRUE(s.logged("HandleRewardBasedVideoClosed event received")) << c.name;
        // The flag is down again after a watched video too, so one completion cannot count for the
        // next video.
        EXPECT_FALSE(m.isVideoCompleted) << c.name;
        EXPECT_EQ(loads(s, "rewarded"), 2) << c.name;  // a new video was requested
        EXPECT_TRUE(m.isRewardedVideoAvailable()) << c.name;
    }
}

// An empty slot must not look like a skipped video: no show is counted, no skip notice is logged
// and no analytics event is recorded.
TEST(AdsFacade, RewardedVideoShowWhileNothingLoadedDoesNothing) {
    ServicesWorld s;
    s.ads().setFillRate("rewarded", 0);
    AdsManager& m = s.facade();
    s.seconds(1);
    m.ShowRewardedVideoAd();
    s.seconds(1);
    EXPECT_EQ(m.counts[AdsManager::kRewarded].shows, 0);
    EXPECT_EQ(s.find("AdClose"), nullptr);
    EXPECT_FALSE(s.logged("On Rewarded Video Skipped"));
    EXPECT_TRUE(s.sdk.localAnalytics()->eventNames().empty());
}

// Both keys receive 90 from the remote file, but only delay_gamename acts as the interval between
// shows. The other row proves that the key matters and not the mere presence of a value.
TEST(AdsFacade, DelayedInterstitialKeepsTheRemoteMinimumInterval) {
    struct Case {
        const char* key;
        int showsAfterSecondCall;
    };
    for (Case c : {Case{"delay_gamename", 1}, Case{"other_delay", 2}}) {
        ServicesWorld s;
        s.writeData("remote_config.json", R"({"delay_gamename": 90, "other_delay": 90})");
        // The table is filled before the facade wakes, so the key is there when the fetched values
        // are applied.
        AdsManager& m = s.facade([&](AdsManager& f) { f._FloatValues = {FloatValues{c.key, 0, 0}}; });
        // Longer than the 90 s interval, so the first show is allowed even when the time is
        // counted from the start.
        s.seconds(95);
        EXPECT_EQ(m._FloatValues[0].value, 90.f) << c.key;
        m.ShowInterstitialDelayed();  // first use requests it
        EXPECT_EQ(loads(s, "delayed"), 1);
        s.seconds(1);
        m.ShowInterstitialDelayed();
        EXPECT_EQ(m.counts[AdsManager::kDelayed].shows, 1) << c.key;
        s.seconds(60);  // closed after 5 s and loaded again
        // About 60 s after the first show. That is less than 90, so the delay_gamename case stays
        // at one show, while the other case reaches two.
        m.ShowInterstitialDelayed();
        EXPECT_EQ(m.counts[AdsManager::kDelayed].shows, c.showsAfterSecondCall) << c.key;
    }
}

TEST(AdsFacade, SecondFacadeDestroysItselfAndTheFirstKeepsItsState) {
    ServicesWorld s;
    AdsManager& first = s.facade();
    s.seconds(2);
    auto* rewarded = first.rewardedAd.get();
    AdsManager& second = s.facade();
    // Checked before another frame runs, because a destroyed object can be freed by then and the
    // reference would dangle.
    EXPECT_TRUE(second.gameObject().isDestroyed());
    s.seconds(2);
    EXPECT_EQ(AdsManager::Instance.get(), &first);
    EXPECT_EQ(first.rewardedAd.get(), rewarded);
    // Still the single request of the first facade: the second one sent none before it went away.
    EXPECT_EQ(loads(s, "rewarded"), 1);
    EXPECT_TRUE(first.isRewardedVideoAvailable());
}

// A name the analytics service refuses ends up as a log line and not as an exception in the
// caller, and the valid events on both sides of it are still recorded in order.
TEST(AdsFacade, LogEventWritesRowsAndSwallowsServiceErrors) {
    ServicesWorld s;
    AdsManager& m = s.facade();
    m.LogEvent("scene_1_mainmenu");
    m.LogEvent("bad name!");
    m.LogEvent("car_selected3");
    s.seconds(1.0 / 60);
    EXPECT_TRUE(s.logged("Logging an Event: scene_1_mainmenu"));
    EXPECT_TRUE(s.loggedPrefix("Exception Generated"));
    EXPECT_EQ(s.sdk.localAnalytics()->eventNames(), (std::vector<std::string>{"scene_1_mainmenu", "car_selected3"}));

    // The row counter and the database file are read only after sync(), and the file is then
    // opened through a connection of its own to see what was really stored.
    s.sdk.localAnalytics()->sync();
    EXPECT_EQ(s.sdk.localAnalytics()->rowsWritten(), 2);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((s.data / "analytics.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM analytics ORDER BY id", -1, &st, nullptr), SQLITE_OK);
    std::vector<std::string> rows;
    while (sqlite3_step(st) == SQLITE_ROW) rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(rows, (std::vector<std::string>{"scene_1_mainmenu", "car_selected3"}));
}

// No frame runs here: the ids are already swapped when the facade has woken, and the network has
// been given the test application id by then. The flag has to be set in the setup callback for
// that reason.
TEST(AdsFacade, TestAdsSwitchUsesTheNetworksTestIds) {
    ServicesWorld s;
    AdsManager& m = s.facade([](AdsManager& f) { f.IsShowTestAds = true; });
    EXPECT_EQ(m.AdsAppID, sdk::test_ids::App);
    EXPECT_EQ(m.RectBannerAdID, sdk::test_ids::Banner);
    EXPECT_EQ(m.InterstitialDelayedID, sdk::test_ids::Interstitial);
    EXPECT_EQ(m.RewardedVideoAdID, sdk::test_ids::Rewarded);
    EXPECT_EQ(s.ads().appId(), sdk::test_ids::App);
}

}  // namespace
