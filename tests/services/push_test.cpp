// Push notifications: start-up, the state-change reports and the logging of received and
// opened notifications dropped into the data directory; malformed files are set aside once.
#include "services/PushObserver.h"
#include "services/services_world.h"

#include <gtest/gtest.h>

using namespace zel;
using zel::test::ServicesWorld;

namespace {

// Start-up is checked first, then four files are dropped at once: two valid notifications and two
// that must be refused.
TEST(PushObserverLogs, StartUpReportsAndNotifications) {
    ServicesWorld s;
    auto& go = s.world.createObject("Push");
    go.AddComponent<PushObserver>();
    s.seconds(0.1);
    auto* push = s.sdk.localPush();
    ASSERT_NE(push, nullptr);
    EXPECT_TRUE(push->running());
    EXPECT_EQ(push->inFocusDisplaying(), sdk::DisplayType::Notification);
    EXPECT_TRUE(s.logged("PERMISSION stateChanges.from.status: NotDetermined"));
    EXPECT_TRUE(s.logged("PERMISSION stateChanges.to.status: Authorized"));
    EXPECT_TRUE(s.logged("SUBSCRIPTION stateChanges.to.subscribed: True"));

    s.writeData("push/a.json", R"({"body": "Race again!", "additionalData": {"level": 3}})");
    s.writeData("push/b.json", R"({"body": "New car", "opened": true, "actionId": "open-garage"})");
    // The first of the two bad files is valid JSON with a body of the wrong type, the second is
    // cut off in the middle of a string. Both count as rejected.
    s.writeData("push/c.json", R"({"body": 12})");
    s.writeData("push/d.json", R"({"body": "half)");
    s.seconds(1);
    EXPECT_TRUE(s.logged("Race again!"));
    EXPECT_TRUE(s.logged("displayType: Notification"));
    EXPECT_TRUE(s.logged("[HandleNotificationReceived] message Race again!, additionalData: {\"level\":3}"));
    // Only b.json lacks additional data, and it is marked as opened. One line from each handler
    // shows that an opened notification is reported as received as well.
    EXPECT_EQ(s.count("[HandleNotificationReceived] Additional Data == null"), 1);
    EXPECT_EQ(s.count("[HandleNotificationOpened] Additional Data == null"), 1);
    EXPECT_EQ(push->delivered(), 2);
    EXPECT_EQ(push->rejected(), 2);
    // A refused file is moved to a subdirectory and a delivered one leaves the folder, which is
    // why later polls do not find them again.
    EXPECT_TRUE(std::filesystem::exists(s.data / "push" / "rejected" / "c.json"));
    EXPECT_FALSE(std::filesystem::exists(s.data / "push" / "a.json"));
    s.seconds(2);  // nothing is delivered or rejected twice
    EXPECT_EQ(push->delivered(), 2);
    EXPECT_EQ(push->rejected(), 2);
    EXPECT_EQ(s.count("Race again!"), 1);
}

TEST(PushObserverLogs, SecondObserverDestroysItselfAndStartsNothing) {
    ServicesWorld s;
    s.world.createObject("Push").AddComponent<PushObserver>();
    s.seconds(0.1);
    auto& second = s.world.createObject("Push2");
    second.AddComponent<PushObserver>();
    // The Ref turns empty once the object is freed, so it can be tested after the frames below,
    // where the plain reference could not.
    Ref<GameObject> secondRef(second);
    s.seconds(0.1);
    EXPECT_FALSE(secondRef);  // destroyed on its first frame and freed
    EXPECT_EQ(s.sdk.localPush()->initCount(), 1);
}

TEST(PushObserverLogs, StarterLogsOnlyWithDebugLogsAndRejectsNonGuidIds) {
    ServicesWorld s;
    s.facade([](AdsManager& f) { f.ShowDebugLogs = false; });
    s.world.createObject("Starter").AddComponent<PushNotification>();
    s.seconds(0.1);
    EXPECT_FALSE(s.logged("Push notification service initialised"));
    EXPECT_TRUE(s.sdk.localPush()->running());
    // Switched on the live facade: the starter reads the flag when it starts, so the next one logs
    // although the first stayed silent.
    AdsManager::Instance->ShowDebugLogs = true;
    // Created inactive so that the bad id is in place before the component wakes.
    auto& bad = s.world.createObject("Bad", nullptr, false);
    bad.AddComponent<PushNotification>().pushAppID = "not-a-guid";
    s.world.awaken(bad);
    s.seconds(0.1);
    EXPECT_TRUE(s.logged("Push notification service initialised"));
    EXPECT_TRUE(s.loggedPrefix("push: application id \"not-a-guid\" is not a GUID"));
    // The refused id does not replace the earlier one: the service keeps the default id that the
    // first starter passed.
    EXPECT_EQ(s.sdk.localPush()->appId(), PushNotification{}.pushAppID);
}

}  // namespace
