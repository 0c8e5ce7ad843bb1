#pragma once
// Network reachability and a one-shot ICMP echo, for the connectivity check of the progress store.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace zel {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

// Any interface up and running (loopback included: the probe target may live there) means
// ReachableViaLocalAreaNetwork; there is no carrier network on the desktop.
NetworkReachability internetReachability();
// Tests switch the network "off" (or on); nullopt goes back to asking the system.
void setReachabilityOverride(std::optional<NetworkReachability> value);

// A stand-in for the network, for runs whose clock is not the wall clock (headless runs step a
// simulated one): with it set, the machine reports a local network, and an echo to a target that
// would be pinged is answered `latency` seconds after it was sent, as read on `clock`. Nothing is
// sent, so the same run gives the same answers every time. Main thread only; nullopt (the default)
// goes back to real echoes.
struct StandInNetwork {
    std::function<double()> clock;
    double latency = 0.05;
};
void setStandInNetwork(std::optional<StandInNetwork> network);

// One ICMP echo to a literal IPv4 address, sent at construction from a worker thread. Host names
// are not looked up: anything but a dotted-quad address is refused with a warning. Only loopback
// targets (127.0.0.0/8) are pinged unless remote targets are allowed (off by default, so that no
// test or headless run sends anything off the machine whatever its settings say).
class Ping {
public:
    explicit Ping(std::string address, std::chrono::milliseconds timeout = std::chrono::seconds(1));
    ~Ping();  // never waits for the echo: a worker still running is told to stop and let go
    Ping(const Ping&) = delete;
    Ping& operator=(const Ping&) = delete;

    const std::string& address() const { return address_; }
    bool isDone() const;  // true once an echo reply arrived
    int time() const;     // round trip in ms, -1 until done

    static void setRemoteTargetsAllowed(bool allowed);
    static bool remoteTargetsAllowed();

private:
    struct State {
        std::atomic<bool> done{false};
        std::atomic<int> ms{-1};
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
    };
    std::string address_;
    std::shared_ptr<State> state_;
    std::thread worker_;
    // Set when the stand-in network answers: its clock and the time the answer is due.
    std::shared_ptr<const StandInNetwork> standIn_;
    double answerDue_ = 0;
};

}  // namespace zel
