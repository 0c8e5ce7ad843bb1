// Remote configuration and analytics set-up through the facade, for available and unavailable
// services and for good, missing and malformed remote files.
#include "services/services_world.h"
#include "platform/log/log.h"

#include <gtest/gtest.h>

using namespace zel;
using zel::test::ServicesWorld;

namespace {

// Each row holds a key, the current value and a default. After a successful fetch a key missing
// from the file takes its default, so speed_bonus goes from 2 to 1.5. After a failed fetch the
// current value stays, so it remains 2.
void tables(AdsManager& f) {
    f._FloatValues = {FloatValues{"delay_gamename", 1, 0}, FloatValues{"speed_bonus", 2, 1.5f}};
    f._StringValues = {StringValues{"welcome", "scene", "hello"}};
    f._BoleanValues = {BoleanValues{"show_store", false, true}};
}

TEST(RemoteConfigFlow, FetchOutcomesAndWhatTheTablesHold) {
    struct Case {
        const char* name;
        // Cast to the dependency status: 0 lets the set-up go ahead, and the 3 used below stops it
        // before analytics and the fetch.
        int dependency;
        const char* file;  // nullptr: none
        float delay, bonus;
        const char* welcome;
        bool store;
        std::vector<std::string> lines;
    };
    // In the fetched row, show_store ends as false against a default of true, so the remote value
    // wins. The nested value is well-formed JSON, yet an object is no usable value and the whole
    // fetch fails, leaving every table as it was.
    const std::vector<Case> cases = {
        {"fetched", 0, R"({"delay_gamename": 90, "welcome": "hi there", "show_store": false})", 90, 1.5f, "hi there", false,
         {"Enabling data collection.", "Set user properties.", "RemoteConfig configured and ready!",
          "Fetch completed successfully!"}},
        {"missing file", 0, nullptr, 1, 2, "scene", false,
         {"RemoteConfig configured and ready!", "Fetch encountered an error.", "Fetch failed for unknown reason"}},
        {"malformed file", 0, R"({"delay_gamename": 90,)", 1, 2, "scene", false,
         {"Fetch encountered an error.", "Fetch failed for unknown reason"}},
        {"nested value", 0, R"({"delay_gamename": {"a": 1}})", 1, 2, "scene", false, {"Fetch encountered an error."}},
        {"unavailable", 3, R"({"delay_gamename": 90})", 1, 2, "scene", false,
         {"Could not resolve all service dependencies: UnavilableMissing"}},
    };
    for (const Case& c : cases) {
        sdk::LocalRemoteConfigSettings rc;
        rc.dependencyStatus = static_cast<sdk::DependencyStatus>(c.dependency);
        ServicesWorld s(zel::test::quickAds(), rc);
        // Written before the facade wakes, so the fetch it starts finds the file.
        if (c.file) s.writeData("remote_config.json", c.file);
        AdsManager& m = s.facade(tables);
        s.seconds(2);
        EXPECT_EQ(static_cast<int>(m.dependencyStatus), c.dependency) << c.name;
        EXPECT_EQ(m._FloatValues[0].value, c.delay) << c.name;
        // The interval has its own field, set only by a fetched value. After a failure it is 0 and
        // not the 1 that stands in the table.
        EXPECT_EQ(m.delayed_Interstitial_value, c.dependency == 0 && c.file && c.delay == 90 ? 90.f : 0.f) << c.name;
        EXPECT_EQ(m._FloatValues[1].value, c.bonus) << c.name;
        EXPECT_EQ(m._StringValues[0].value, c.welcome) << c.name;
        EXPECT_EQ(m._BoleanValues[0].value, c.store) << c.name;
        for (auto& line : c.lines) EXPECT_TRUE(s.logged(line)) << c.name << ": " << line;
        // A file that is not there is the normal state of a fresh install; a broken one is worth a warning.
        bool warned = false;
        for (const auto& l : log::captured())
            warned |= l.level == log::Level::Warning && l.text.starts_with("remote configuration: fetch failed");
        // Two cases besides the good one stay silent: the missing file, and the unavailable
        // service, which never gets as far as reading its file.
        EXPECT_EQ(warned, c.dependency == 0 && c.file && std::string(c.name) != "fetched") << c.name;
        bool fetched = std::string(c.name) == "fetched";
        EXPECT_EQ(s.loggedPrefix("Remote data loaded and ready (last fetch time "), fetched) << c.name;
        if (c.dependency == 0) {
            auto* analytics = s.sdk.localAnalytics();
            ASSERT_NE(analytics, nullptr);
            EXPECT_EQ(analytics->userId(), "uber_user_510");
            EXPECT_EQ(analytics->userProperties().at(sdk::kUserPropertySignUpMethod), "Google");
            EXPECT_EQ(analytics->minimumSessionDuration(), 10);
            EXPECT_EQ(analytics->sessionTimeoutDuration(), 1800);
        } else {
            // Asks whether analytics was started at all, since without its dependencies there is
            // no set-up to inspect.
            EXPECT_FALSE(s.sdk.analyticsStarted()) << c.name;
        }
        // A failed fetch is not repeated on its own within these 2 s, so the bad files also count
        // one.
        EXPECT_EQ(s.sdk.localRemoteConfig()->fetchesStarted(), c.dependency == 0 ? 1 : 0) << c.name;
    }
}

// Reads go through fetched values first and defaults second, convert between types on demand, and
// see fetched data only after activation.
TEST(RemoteConfigLocal, TypedReadsKeysAndThrottling) {
    ServicesWorld s;
    s.writeData("remote_config.json", R"({"config_test_s1": "7.5", "config_test_s2": true, "n": 3})");
    auto& rc = s.sdk.remoteConfig();
    // Neither key is in the file, so both reads below must fall back to these defaults, and the
    // text "yes" must read as true.
    rc.SetDefaults({{"d", 2.0}, {"config_test_sx", std::string("yes")}});
    int done = 0;
    sdk::TaskStatus last{};
    // The outcome arrives through a callback in a later frame. The counter shows that each fetch
    // is answered, and last keeps the outcome of the latest one.
    auto fetch = [&] { rc.FetchAsync(0, [&](sdk::TaskStatus t) { ++done, last = t; }); };
    fetch();
    s.seconds(1);
    ASSERT_EQ(done, 1);
    EXPECT_EQ(last, sdk::TaskStatus::RanToCompletion);
    EXPECT_EQ(rc.GetValue("n").Source, sdk::ValueSource::StaticValue);  // fetched, not yet active
    EXPECT_TRUE(rc.ActivateFetched());
    // Values convert across types: the text "7.5" reads as the number 7.5, and the number 3 below
    // reads as the text "3".
    EXPECT_EQ(rc.GetValue("config_test_s1").DoubleValue, 7.5);
    EXPECT_TRUE(rc.GetValue("config_test_s2").BooleanValue);
    EXPECT_EQ(rc.GetValue("n").StringValue, "3");
    EXPECT_TRUE(rc.GetValue("config_test_sx").BooleanValue);
    EXPECT_EQ(rc.GetValue("d").DoubleValue, 2.0);
    // An unknown key is no error: it gives a value whose source is marked static.
    EXPECT_EQ(rc.GetValue("absent").Source, sdk::ValueSource::StaticValue);
    EXPECT_EQ(rc.GetKeysByPrefix("config_test_s"),
              (std::vector<std::string>{"config_test_s1", "config_test_s2", "config_test_sx"}));
    // Three keys from the file and two from the defaults. The prefix search above mixes both kinds
    // too.
    EXPECT_EQ(rc.Keys().size(), 5u);
    EXPECT_FALSE(rc.Info().fetchTime.empty());

    // With the one above these make six. The first five are within the limit, and the sixth still
    // calls back, but with a fault.
    for (int i = 0; i < 5; ++i) fetch();  // the sixth fetch within a minute is throttled
    s.seconds(1);
    EXPECT_EQ(done, 6);
    EXPECT_EQ(last, sdk::TaskStatus::Faulted);
    EXPECT_EQ(rc.Info().lastFetchStatus, sdk::LastFetchStatus::Failure);
    EXPECT_EQ(rc.Info().lastFetchFailureReason, sdk::FetchFailureReason::Throttled);
    EXPECT_FALSE(rc.Info().throttledEndTime.empty());
    // Moves every earlier fetch out of the one-minute window, so the next one is accepted again.
    s.seconds(60);
    fetch();
    s.seconds(1);
    EXPECT_EQ(last, sdk::TaskStatus::RanToCompletion);
}

}  // namespace
