#include "platform/net/ping.h"

// In a browser page nothing is sent: the page may reach only its own origin, and it has no ICMP.
// There the browser's online state answers for the network and for the echo.
#include <arpa/inet.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <cstring>
#include <random>
#include <system_error>

#include "platform/log/log.h"

namespace zel {
namespace {

using Clock = std::chrono::steady_clock;

// -1: ask the system; otherwise the overriding NetworkReachability.
std::atomic<int> g_reachabilityOverride{-1};
// Read when a Ping is constructed, so a change does not affect pings already made.
std::atomic<bool> g_remoteAllowed{false};
std::atomic<uint16_t> g_sequence{0};
std::mutex g_standInMutex;
std::shared_ptr<const StandInNetwork> g_standIn;

std::shared_ptr<const StandInNetwork> standInNetwork() {
    std::lock_guard lock(g_standInMutex);
    return g_standIn;
}

#if defined(__EMSCRIPTEN__)
// node (the suites, headless runs) has no online state to read: its network counts as up.
EM_JS(int, zel_browser_online, (), {
    return (typeof navigator === 'undefined' || navigator.onLine === undefined || navigator.onLine) ? 1 : 0;
});
#else
// Random bytes that go out with the echo and must come back unchanged, which tells our reply from
// another program's.
constexpr size_t kPayload = 16;
// Longest single poll, and so roughly how long a cancelled worker can take to notice.
constexpr auto kPollSlice = std::chrono::milliseconds(50);

// Adds up big-endian 16-bit words, folds the carries back in and complements the result. The fold
// is a loop because one pass can carry again: 0x2fffe becomes 0x10000, then 1. The result is in
// network order, ready to be copied into the packet.
uint16_t checksum(const uint8_t* data, size_t len) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (len & 1) sum += static_cast<uint32_t>(data[len - 1] << 8);
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return htons(static_cast<uint16_t>(~sum));
}

// Closes the descriptor on each way out of the worker. Pass it by reference: a copy would close
// the same descriptor twice.
struct Socket {
    int fd = -1;
    bool raw = false;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens an ICMP socket: the unprivileged datagram kind first, then a raw one (needs root or
// CAP_NET_RAW).
bool openIcmp(Socket& s, std::string& why) {
    s.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (s.fd >= 0) return true;
    // Saved now, because the second attempt overwrites errno and the message reports both
    // failures.
    int dgramErr = errno;
    s.fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (s.fd >= 0) {
        s.raw = true;
        return true;
    }
    why = std::string("datagram: ") + std::strerror(dgramErr) + ", raw: " + std::strerror(errno);
    return false;
}

// Whether `data` (as received on the socket) is the reply to our echo.
bool isOurReply(const Socket& s, const uint8_t* data, size_t len, uint16_t id, uint16_t seq,
                const uint8_t (&payload)[kPayload]) {
    if (s.raw) {
        // A raw socket hands over the IP header too, and every ICMP packet on the machine.
        if (len < 20) return false;
        // The low four bits give the IP header length in 32-bit words: 0x45 means 5 * 4 = 20
        // bytes, and options make it longer.
        size_t ihl = static_cast<size_t>(data[0] & 0x0f) * 4;
        if (ihl < 20 || len < ihl) return false;
        data += ihl;
        len -= ihl;
    }
    if (len < sizeof(icmphdr) + kPayload) return false;
    icmphdr hdr;
    std::memcpy(&hdr, data, sizeof hdr);
    // On loopback a raw socket can also see our own outgoing request, which this type check drops.
    if (hdr.type != ICMP_ECHOREPLY || hdr.code != 0) return false;
    // The datagram kind sets the identifier itself and only delivers replies that carry it.
    if (s.raw && ntohs(hdr.un.echo.id) != id) return false;
    if (ntohs(hdr.un.echo.sequence) != seq) return false;
    return std::memcmp(data + sizeof hdr, payload, kPayload) == 0;
}
#endif

}  // namespace

void setStandInNetwork(std::optional<StandInNetwork> network) {
    std::lock_guard lock(g_standInMutex);
    // A network without a clock counts as none, since Ping calls the clock without testing it.
    g_standIn = network && network->clock ? std::make_shared<const StandInNetwork>(std::move(*network)) : nullptr;
}

NetworkReachability internetReachability() {
    int forced = g_reachabilityOverride.load();
    // The enum starts at 0, so a negative number can only mean that no override is set.
    if (forced >= 0) return static_cast<NetworkReachability>(forced);
    if (standInNetwork()) return NetworkReachability::ReachableViaLocalAreaNetwork;
#if defined(__EMSCRIPTEN__)
    return zel_browser_online() ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
#else
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        log::warn("network: cannot list interfaces: {}", std::strerror(errno));
        return NetworkReachability::NotReachable;
    }
    bool any = false;
    // Stops at the first interface that has both flags; one that is up but not running does not
    // count.
    for (ifaddrs* it = list; it && !any; it = it->ifa_next)
        any = (it->ifa_flags & (IFF_UP | IFF_RUNNING)) == (IFF_UP | IFF_RUNNING);
    ::freeifaddrs(list);
    return any ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
#endif
}

void setReachabilityOverride(std::optional<NetworkReachability> value) {
    g_reachabilityOverride = value ? static_cast<int>(*value) : -1;
}

void Ping::setRemoteTargetsAllowed(bool allowed) { g_remoteAllowed = allowed; }
bool Ping::remoteTargetsAllowed() { return g_remoteAllowed.load(); }

Ping::Ping(std::string address, std::chrono::milliseconds timeout)
    : address_(std::move(address)), state_(std::make_shared<State>()) {
    in_addr target{};
    if (address_.empty() || ::inet_pton(AF_INET, address_.c_str(), &target) != 1) {
        log::warn("ping: {:?} is not an IPv4 address; not pinging", address_);
        state_->finished = true;
        return;
    }
    if ((ntohl(target.s_addr) >> 24) != 127 && !g_remoteAllowed.load()) {
        log::warn("ping: {} is not a loopback address and remote targets are off; not pinging", address_);
        state_->finished = true;
        return;
    }

    if (auto network = standInNetwork()) {
        standIn_ = std::move(network);
        // With the clock at 2.0 and a latency of 0.05 the answer is due at 2.05; a negative
        // latency is due at once.
        answerDue_ = standIn_->clock() + std::max(0.0, standIn_->latency);
        state_->finished = true;
        return;
    }

#if defined(__EMSCRIPTEN__)
    (void)timeout;
    state_->ms = 0;
    state_->done = zel_browser_online() != 0;
    state_->finished = true;
#else
    std::random_device rd;
    uint8_t payload[kPayload];
    for (auto& b : payload) b = static_cast<uint8_t>(rd());
    const uint16_t id = static_cast<uint16_t>(rd());
    const uint16_t seq = g_sequence.fetch_add(1);

    // Everything is captured by value and `this` is not, because the worker may outlive the Ping.
    auto work = [st = state_, target, timeout, id, seq, payload, name = address_]() {
        // Called on each way out, with or without a reply; the destructor reads the flag to choose
        // between join and detach.
        auto finish = [&] { st->finished = true; };
        Socket sock;
        std::string why;
        if (!openIcmp(sock, why)) {
            if (!st->cancel) log::warn("ping: no ICMP socket ({}); {} not pinged", why, name);
            return finish();
        }

        uint8_t packet[sizeof(icmphdr) + kPayload] = {};
        icmphdr hdr{};
        hdr.type = ICMP_ECHO;
        hdr.un.echo.id = htons(id);
        hdr.un.echo.sequence = htons(seq);
        std::memcpy(packet, &hdr, sizeof hdr);
        std::memcpy(packet + sizeof hdr, payload, kPayload);
        // Computed while the checksum field is still zero, as the ICMP sum requires, then written
        // into that field.
        uint16_t sum = checksum(packet, sizeof packet);
        std::memcpy(packet + offsetof(icmphdr, checksum), &sum, sizeof sum);

        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr = target;
        // Taken before sending, so both the round trip and the timeout include the send itself.
        const auto sent = Clock::now();
        const auto deadline = sent + timeout;
        if (::sendto(sock.fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
            if (!st->cancel) log::warn("ping: cannot send to {}: {}", name, std::strerror(errno));
            return finish();
        }

        uint8_t buffer[1500];
        while (!st->cancel) {
            auto now = Clock::now();
            if (now >= deadline) break;
            // Near the end the wait shrinks to what is left: 980 ms into a 1000 ms timeout it is
            // 20 ms, not 50.
            auto wait = std::min<Clock::duration>(deadline - now, kPollSlice);
            pollfd pfd{sock.fd, POLLIN, 0};
            // Rounded up, since a remainder below 1 ms would otherwise become 0 and make the loop
            // spin until the deadline.
            int ready = ::poll(&pfd, 1,
                               static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
            if (ready < 0 && errno != EINTR) break;
            if (ready <= 0) continue;
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            ssize_t n = ::recvfrom(sock.fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLen);
            // MSG_DONTWAIT keeps the read from blocking past the slice; a failed read just goes
            // back to polling.
            if (n < 0) continue;
            if (from.sin_addr.s_addr != target.s_addr) continue;
            if (!isOurReply(sock, buffer, static_cast<size_t>(n), id, seq, payload)) continue;
            // Whole milliseconds, cut off: a 0.8 ms reply gives 0, which is a valid time, unlike
            // -1.
            auto rtt = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
            st->ms.store(static_cast<int>(rtt.count()));
            // Released after ms is stored, so a reader that sees done through the acquire load in
            // isDone() also sees the time.
            st->done.store(true, std::memory_order_release);
            break;
        }
        finish();
    };

    try {
        worker_ = std::thread(std::move(work));
    } catch (const std::system_error& e) {
        log::warn("ping: cannot start a worker: {}", e.what());
        state_->finished = true;
    }
#endif
}

Ping::~Ping() {
    // Set before the worker is let go, so that it leaves its loop and logs no more failures.
    state_->cancel = true;
    if (!worker_.joinable()) return;
    // A finished worker is joined; one still waiting for a reply stops at its next poll slice,
    // holding only the shared state, so it can be let go.
    if (state_->finished.load()) worker_.join();
    else worker_.detach();
}

bool Ping::isDone() const {
    if (standIn_) return standIn_->clock() >= answerDue_;
    return state_->done.load(std::memory_order_acquire);
}

int Ping::time() const {
    // Reports the configured latency, not the time measured on the clock: 0.05 s gives 50.
    if (standIn_) return isDone() ? static_cast<int>(std::lround(standIn_->latency * 1000)) : -1;
    return isDone() ? state_->ms.load() : -1;
}

}  // namespace zel
