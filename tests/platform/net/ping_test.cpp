#include "platform/net/ping.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace zel {
namespace {

using namespace std::chrono_literals;

// Polls until the ping is done or a generous limit passes (a wait, not a timing check).
bool waitDone(const Ping& ping, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ping.isDone() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    return ping.isDone();
}

TEST(Ping, LoopbackEchoCompletes) {
    for (const char* address : {"127.0.0.1", "127.3.4.5"}) {
        Ping ping(address, 3s);
        ASSERT_TRUE(waitDone(ping)) << address;
        EXPECT_GE(ping.time(), 0) << address;
    }
}

TEST(Ping, RefusedTargetsNeverComplete) {
    ASSERT_FALSE(Ping::remoteTargetsAllowed());
    std::vector<std::unique_ptr<Ping>> pings;
    for (const char* address : {"", "localhost", "not an ip", "256.0.0.1", "127.1", "127.0.0.1 ", "::1",
                                "010.0.0.1", "192.0.2.1"})
        pings.push_back(std::make_unique<Ping>(address, 200ms));
    std::this_thread::sleep_for(400ms);  // longer than their timeout
    for (const auto& ping : pings) {
        EXPECT_FALSE(ping->isDone()) << ping->address();
        EXPECT_EQ(ping->time(), -1) << ping->address();
    }
}

TEST(Ping, DestroyingAPendingPingDoesNotWaitForIt) {
    // A ping dropped right after starting: the worker is let go and ends by itself.
    for (int i = 0; i < 20; ++i) Ping ping("127.0.0.1", 2s);
    Ping last("127.0.0.1", 3s);
    EXPECT_TRUE(waitDone(last));
}

// Headless runs answer on their own clock: the same frames give the same answers every time.
TEST(Ping, TheStandInNetworkAnswersAfterItsLatencyOnItsClock) {
    double now = 10;
    setStandInNetwork(StandInNetwork{[&now] { return now; }, 0.05});
    EXPECT_EQ(internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
    Ping echo("127.0.0.1"), refused("192.0.2.1");
    std::this_thread::sleep_for(50ms);  // wall time does not count
    EXPECT_FALSE(echo.isDone());
    now = 10.049;
    EXPECT_FALSE(echo.isDone());
    now = 10.05;
    EXPECT_TRUE(echo.isDone());
    EXPECT_EQ(echo.time(), 50);
    now = 99;
    EXPECT_FALSE(refused.isDone());  // what the real network would not ping, the stand-in does not answer
    setReachabilityOverride(NetworkReachability::NotReachable);  // an override still wins
    EXPECT_EQ(internetReachability(), NetworkReachability::NotReachable);
    setReachabilityOverride(std::nullopt);
    setStandInNetwork(std::nullopt);
    Ping real("127.0.0.1", 3s);
    EXPECT_TRUE(waitDone(real));
}

TEST(Connectivity, OverrideSwitchesTheNetwork) {
    // Loopback is always up, so the machine itself reports a network.
    EXPECT_EQ(internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
    setReachabilityOverride(NetworkReachability::NotReachable);
    EXPECT_EQ(internetReachability(), NetworkReachability::NotReachable);
    setReachabilityOverride(NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
    setReachabilityOverride(std::nullopt);
    EXPECT_EQ(internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
}

}  // namespace
}  // namespace zel
