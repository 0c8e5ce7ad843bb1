// The replay file: what a run keeps survives the trip through a file, every damaged, cut, foreign
// or future file is refused with a reason (and nothing read from it), and a pose can be asked
// for at any moment of the run.
#include "replay/replay_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zel::replay {
namespace {

// A short run: a car driving a curve with a bump, the inputs as a computer driver changes them
// (a step or two apart, every float moving), a put-back, and each kind of action.
Replay sample() {
    Replay r;
    r.gameVersion = "1.0.0";
    r.level = "Level3";
    r.car = 7;
    r.trackHash = 0x0123456789ABCDEFull;
    r.steps = 400;
    r.finishStep = 397;
    r.taps = 900;
    for (int i = 0; i * kPoseEvery < static_cast<int>(r.steps); ++i) {
        const float t = static_cast<float>(i) * 0.1f;
        Pose p;
        p.position = {30.f * std::sin(t * 0.2f), 0.05f + 0.4f * std::sin(t * 3.f), 30.f * (1 - std::cos(t * 0.2f)) + 2.f * t};
        if (i >= 40) p.position.x += 120.f;  // put back far away
        p.rotation = glm::angleAxis(t * 0.2f, Vector3(0, 1, 0)) * glm::angleAxis(0.05f * std::sin(t), Vector3(1, 0, 0));
        r.poses.push_back(p);
    }
    r.finalPose = {{1.25f, -0.5f, 1234.5678f}, glm::normalize(Quaternion(0.9f, 0.1f, -0.3f, 0.2f))};
    Inputs in;
    for (uint32_t tap = 0; tap < 880; tap += 2 + tap % 3) {
        const float f = static_cast<float>(tap);
        in.steer = std::sin(f * 0.013f) * 0.6f;
        in.gas = tap % 50 < 40 ? std::min(1.f, 0.4f + f * 0.001f) : 0.f;
        in.brake = tap % 50 < 40 ? 0.f : 0.8f;
        in.handbrake = tap > 600 && tap < 620 ? 1.f : 0.f;
        in.boost = tap > 300 && tap < 400 ? 1.5f : 1.f;
        in.reversing = tap > 700 && tap < 720;
        in.computerDriven = true;
        r.inputs.push_back({tap, in});
    }
    r.events = {{10, 4, EventPhase::InStep, EventKind::EngineKey, ""},
                {10, 4, EventPhase::FrameStart, EventKind::PauseKey, ""},
                {450, 200, EventPhase::AfterSteps, EventKind::Button, "Level/Canvas/RespawnDialogue/Panel/respawn_Button"},
                {899, 400, EventPhase::FrameStart, EventKind::Button, "Level/Canvas/GamePlay/RepositionButton"}};
    return r;
}

void expectSameRun(const Replay& a, const Replay& b) {
    EXPECT_EQ(a.gameVersion, b.gameVersion);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.car, b.car);
    EXPECT_EQ(a.trackHash, b.trackHash);
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_EQ(a.finishStep, b.finishStep);
    EXPECT_EQ(a.taps, b.taps);
    EXPECT_EQ(a.finalPose, b.finalPose);  // exact: the re-simulation compares it
    ASSERT_EQ(a.inputs.size(), b.inputs.size());
    for (size_t i = 0; i < a.inputs.size(); ++i) {
        EXPECT_EQ(a.inputs[i].tap, b.inputs[i].tap) << i;
        EXPECT_TRUE(sameBits(a.inputs[i].inputs, b.inputs[i].inputs)) << "input change " << i;
    }
    EXPECT_EQ(a.events, b.events);
    ASSERT_EQ(a.poses.size(), b.poses.size());
    for (size_t i = 0; i < a.poses.size(); ++i) {
        EXPECT_LT(glm::length(a.poses[i].position - b.poses[i].position), 0.009f) << "pose " << i;
        EXPECT_GT(std::fabs(glm::dot(a.poses[i].rotation, b.poses[i].rotation)), 0.99999f) << "pose " << i;
    }
}

TEST(ReplayFile, RoundTripKeepsInputsAndActionsExactlyAndPosesToTheCentimetre) {
    const Replay r = sample();
    const std::vector<uint8_t> bytes = encode(r);
    Replay back;
    std::string why;
    ASSERT_TRUE(decode(bytes, back, why)) << why;
    expectSameRun(r, back);
    // Written again, it reads back the same: nothing drifts from one copy to the next.
    Replay again;
    ASSERT_TRUE(decode(encode(back), again, why)) << why;
    expectSameRun(back, again);
    EXPECT_EQ(again.poses, back.poses);
}

TEST(ReplayFile, InputsKeepEveryBitIncludingTheSignOfZero) {
    // -0 and 0, a denormal, the largest steps between values: the re-simulation needs the bits.
    Replay r = sample();
    r.inputs.clear();
    const float values[] = {0.f, -0.f, 1e-40f, 1.f, -1.f, 0.3333333f, 99.f, -99.f, 0.f};
    uint32_t tap = 0;
    for (float v : values) {
        Inputs in;
        in.steer = v;
        in.gas = -v;
        r.inputs.push_back({tap += 3, in});
    }
    Replay back;
    std::string why;
    ASSERT_TRUE(decode(encode(r), back, why)) << why;
    ASSERT_EQ(back.inputs.size(), r.inputs.size());
    for (size_t i = 0; i < r.inputs.size(); ++i) EXPECT_TRUE(sameBits(back.inputs[i].inputs, r.inputs[i].inputs)) << i;
}

TEST(ReplayFile, ChangesThatChangeNothingAreNotWritten) {
    Replay r = sample();
    const size_t n = r.inputs.size();
    r.inputs.insert(r.inputs.begin() + 5, InputChange{r.inputs[4].tap + 1, r.inputs[4].inputs});
    Replay back;
    std::string why;
    ASSERT_TRUE(decode(encode(r), back, why)) << why;
    EXPECT_EQ(back.inputs.size(), n);
}

// Byte surgery on a good file.
std::vector<uint8_t> withLength(std::vector<uint8_t> b) {
    const uint32_t length = static_cast<uint32_t>(b.size() - 10);
    for (int i = 0; i < 4; ++i) b[6 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    return b;
}
std::vector<uint8_t> sealed(std::vector<uint8_t> b) {
    b = withLength(std::move(b));
    const uint32_t sum = checksum(std::span<const uint8_t>(b).first(b.size() - 4));
    for (int i = 0; i < 4; ++i) b[b.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(sum >> (8 * i));
    return b;
}
// Offset of the header field after the two names (game version, level): the car byte.
size_t carOffset(const std::vector<uint8_t>& b) {
    const size_t version = 10, level = version + 1 + b[version];
    return level + 1 + b[level];
}

TEST(ReplayFile, DamagedTruncatedForeignAndFutureFilesAreRefusedWithAReason) {
    const std::vector<uint8_t> good = encode(sample());
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> bytes;
        const char* reason;  // part of the reason given
    };
    const std::vector<Case> cases = {
        {"empty", [] { return std::vector<uint8_t>{}; }, "not a replay file"},
        {"a picture", [] { return std::vector<uint8_t>{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13}; }, "not a replay file"},
        {"a save file", [] { return std::vector<uint8_t>{0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0}; }, "not a replay file"},
        {"the magic only", [] { return std::vector<uint8_t>{'Z', 'R', 'P'}; }, "truncated"},
        {"format 0", [&] { auto b = good; b[4] = 0; b[5] = 0; return b; }, "format 0"},
        {"a future format", [&] { auto b = good; b[4] = 2; return b; }, "newer version of the game (format 2)"},
        {"a far future format", [&] { auto b = good; b[4] = 0xFF; b[5] = 0xFF; return b; }, "(format 65535)"},
        {"cut after the header", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 60); }, "truncated"},
        {"cut in the middle", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)); }, "truncated"},
        {"the checksum cut", [&] { return std::vector<uint8_t>(good.begin(), good.end() - 1); }, "truncated"},
        {"stray bytes after it", [&] { auto b = good; b.push_back(0); b.push_back(7); return b; }, "2 bytes after its end"},
        {"a flipped bit in the poses", [&] { auto b = good; b[b.size() / 3] ^= 0x10; return b; }, "checksum"},
        {"a flipped bit in the checksum", [&] { auto b = good; b.back() ^= 1; return b; }, "checksum"},
        {"another physics step", [&] {
             auto b = good;
             const size_t step = carOffset(b) + 1 + 8;
             const float s = 0.01f;
             std::memcpy(&b[step], &s, 4);
             return sealed(b);
         }, "physics step"},
        {"more steps than a run keeps", [&] {
             auto b = good;
             const size_t steps = carOffset(b) + 1 + 8 + 4 + 1;
             b[steps + 3] = 0x7F;
             return sealed(b);
         }, "steps"},
        {"a finish after the end", [&] {
             auto b = good;
             const size_t finish = carOffset(b) + 1 + 8 + 4 + 1 + 4;
             b[finish + 2] = 0x10;
             return sealed(b);
         }, "finish"},
        {"counts larger than the file", [&] {
             auto b = good;
             const size_t counts = carOffset(b) + 1 + 8 + 4 + 1 + 12 + 28;
             b[counts + 4 + 3] = 0x01;  // inputs: 16 million
             return sealed(b);
         }, "damaged"},
        {"sections cut short under a good checksum", [&] {
             auto b = std::vector<uint8_t>(good.begin(), good.end() - 40);
             return sealed(b);
         }, "damaged"},
        {"a control character in the level name", [&] {
             auto b = good;
             b[10 + 1 + b[10] + 1] = '\n';
             return sealed(b);
         }, "level name"},
        {"larger than a replay can be", [&] { auto b = good; b.resize(kMaxReplayBytes + 1); return b; }, "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Replay out;
        out.level = "kept";
        out.steps = 7;
        std::string why;
        EXPECT_FALSE(decode(c.bytes(), out, why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos);
        EXPECT_EQ(out.level, "kept");
        EXPECT_EQ(out.steps, 7u);
    }
}

TEST(ReplayFile, PosesFollowTheSamplesAndHoldAtTheEnds) {
    const Replay r = sample();
    const float sample = 0.02f * kPoseEvery;
    for (size_t i : {size_t{0}, size_t{1}, size_t{17}, r.poses.size() - 1}) {
        const Pose p = r.poseAt(static_cast<float>(i) * sample);
        EXPECT_LT(glm::length(p.position - r.poses[i].position), 1e-3f) << i;
        EXPECT_GT(std::fabs(glm::dot(p.rotation, r.poses[i].rotation)), 0.99999f) << i;
    }
    EXPECT_EQ(r.poseAt(-5).position, r.poses.front().position);
    EXPECT_EQ(r.poseAt(r.steps * 0.02f).position, r.finalPose.position);
    EXPECT_EQ(r.poseAt(1e6f).position, r.finalPose.position);
    // Between two samples on the curve: near both, on no straight line through a put-back.
    const Pose mid = r.poseAt(10.5f * sample);
    EXPECT_LT(glm::length(mid.position - (r.poses[10].position + r.poses[11].position) * 0.5f), 0.05f);
    EXPECT_LT(glm::length(r.poseAt(39.5f * sample).position - r.poses[39].position), 1e-3f);
    EXPECT_LT(glm::length(r.poseAt(40.05f * sample).position - r.poses[40].position), 0.5f);
    // The samples after it do not swing back towards where the car was.
    EXPECT_LT(glm::length(r.poseAt(40.5f * sample).position - (r.poses[40].position + r.poses[41].position) * 0.5f), 0.05f);
}

TEST(ReplayFile, ARunWithoutPosesStillHasAPose) {
    Replay r;
    r.level = "Level1";
    r.finalPose.position = {1, 2, 3};
    EXPECT_EQ(r.poseAt(3).position, r.finalPose.position);
    Replay back;
    std::string why;
    ASSERT_TRUE(decode(encode(r), back, why)) << why;
    EXPECT_EQ(back.finalPose, r.finalPose);
    EXPECT_FALSE(back.finished());
}

}  // namespace
}  // namespace zel::replay
