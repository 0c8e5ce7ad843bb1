// The replay file reader. Besides the sanitizers: a failed read gives a one-line reason and
// leaves the replay alone; whatever a successful read produced survives writing and reading again
// to the bit, and its poses can be played at any time.
#include "fuzz_target.h"

#include "replay/replay_file.h"

#include <cmath>
#include <span>

namespace {

namespace replay = zel::replay;

void readOne(std::span<const uint8_t> bytes) {
    replay::Replay before;
    before.level = "Untouched";
    replay::Replay r = before;
    std::string why;
    if (!replay::decode(bytes, r, why)) {
        if (why.empty() || why.find('\n') != std::string::npos) zel::fuzz::broken("bad reason: " + why);
        if (!(r == before)) zel::fuzz::broken("a failed read changed the replay");
        return;
    }
    replay::Replay back;
    if (!replay::decode(replay::encode(r), back, why)) zel::fuzz::broken("a replay read back fails: " + why);
    // Poses are kept to the centimetre and a small angle; everything else to the bit.
    if (back.poses.size() != r.poses.size()) zel::fuzz::broken("poses lost in writing and reading again");
    for (size_t i = 0; i < r.poses.size(); ++i) {
        if (glm::length(back.poses[i].position - r.poses[i].position) > 0.02f ||
            std::fabs(glm::dot(back.poses[i].rotation, r.poses[i].rotation)) < 0.9999f)
            zel::fuzz::broken("a pose moved in writing and reading again");
    }
    back.poses = r.poses;
    if (!(back == r)) zel::fuzz::broken("a replay did not survive writing and reading again");
    for (float t : {-1.f, 0.f, 0.05f, r.finishTime() * 0.5f, r.finishTime(), 1e9f}) {
        const replay::Pose p = r.poseAt(t);
        if (!std::isfinite(p.position.x + p.position.y + p.position.z + p.rotation.w)) zel::fuzz::broken("a pose that is not finite");
    }
}

}  // namespace

ZEL_FUZZ_TARGET(replay_reader) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    readOne(bytes);
    // Mutations rarely keep the checksum right: read each input once more with its length and
    // checksum made to fit, so that the sections behind them are read too.
    if (bytes.size() < 14) return;
    std::vector<uint8_t> sealed(bytes.begin(), bytes.end());
    const uint32_t length = static_cast<uint32_t>(sealed.size() - 10);
    for (int i = 0; i < 4; ++i) sealed[6 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    const uint32_t sum = replay::checksum(std::span<const uint8_t>(sealed).first(sealed.size() - 4));
    for (int i = 0; i < 4; ++i) sealed[sealed.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(sum >> (8 * i));
    readOne(sealed);
}
