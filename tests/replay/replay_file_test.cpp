// The replay file: what a run keeps survives the trip through a file (its frames and clocks to
// the microsecond and the bit), a file of the first format still reads, every damaged, cut,
// foreign or future file is refused with a reason (and nothing read from it), and a pose can be
// asked for at any moment of the run.
#include "platform/store/atomic_file.h"
#include "replay/replay_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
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
    // Loaded 41.7 s into the game, its frames on a 60 Hz screen that jitters, one of them long.
    r.clock = {41.716666666666665, 41.716666666666665, 41.7, 0.016666666666665719, 2503, 1.f};
    std::mt19937 rng(5);
    std::normal_distribution<double> jitter(0, 150);
    for (int i = 0; i < 480; ++i) r.frameMicros.push_back(static_cast<uint32_t>(std::lround(16667 + jitter(rng))));
    r.frameMicros[200] = 250000;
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
    EXPECT_EQ(a.clock, b.clock);  // exact: the re-simulation starts on it
    EXPECT_EQ(a.frameMicros, b.frameMicros);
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

TEST(ReplayFile, FramesKeepEveryMicrosecond) {
    // What screens give: steady frames, frames that jitter or stall, a fast screen, the longest
    // and shortest frames there are; and none at all (the headless 1/60 s frames).
    std::mt19937 rng(11);
    std::uniform_int_distribution<uint32_t> any(1, 0xFFFFFFFFu);
    std::vector<uint32_t> wild(300);
    for (uint32_t& f : wild) f = any(rng);
    const std::pair<const char*, std::vector<uint32_t>> cases[] = {
        {"none", {}},
        {"one", {16667}},
        {"steady", std::vector<uint32_t>(1000, 16667)},
        {"alternating", {16666, 16667, 16666, 16667, 16667, 16666, 33333, 16667, 1, 16666}},
        {"a stall", {16667, 16667, 4000000, 16667, 16667, 100, 100, 16667}},
        {"extremes", {1, 0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 1}},
        {"anything", wild},
    };
    for (const auto& [name, frames] : cases) {
        SCOPED_TRACE(name);
        Replay r = sample();
        r.frameMicros = frames;
        Replay back;
        std::string why;
        ASSERT_TRUE(decode(encode(r), back, why)) << why;
        EXPECT_EQ(back.frameMicros, frames);
        EXPECT_EQ(back.inputs.size(), r.inputs.size()) << "the sections before the frames still read";
    }
    // A frame costs about ten bits when the screen jitters by a few hundred microseconds.
    Replay bare = sample();
    bare.frameMicros.clear();
    const Replay jittery = sample();
    const double bits = 8.0 * static_cast<double>(encode(jittery).size() - encode(bare).size()) / static_cast<double>(jittery.frameMicros.size());
    EXPECT_LT(bits, 13.0);
}

TEST(ReplayFile, AFileOfTheFirstFormatStillReads) {
    // A keyboard run of Level1 kept by the game before it kept the level's clocks (format 1:
    // every number a varint, no frames).
    const auto bytes = readWholeFile(std::filesystem::path(ZEL_SOURCE_ASSETS) / ".." / "tests" / "replay" / "fixtures" / "level1-format1.zrp");
    ASSERT_TRUE(bytes);
    ASSERT_EQ((*bytes)[4], 1);
    Replay r;
    std::string why;
    ASSERT_TRUE(decode(*bytes, r, why)) << why;
    EXPECT_EQ(r.level, "Level1");
    EXPECT_EQ(r.car, 2);
    EXPECT_EQ(r.trackHash, 0xccd098544e9e5f8aull);
    EXPECT_EQ(r.steps, 1312u);
    EXPECT_EQ(r.finishStep, 1312);
    EXPECT_EQ(r.taps, 2885u);
    EXPECT_EQ(r.poses.size(), 263u);
    ASSERT_EQ(r.inputs.size(), 1495u);
    EXPECT_EQ(r.inputs[1].tap, 3u);
    EXPECT_EQ(r.inputs[1].inputs.gas, 0.0083333347f);
    EXPECT_EQ(r.inputs.back().tap, 2883u);
    EXPECT_EQ(r.inputs.back().inputs.steer, 0.0904351622f);
    EXPECT_EQ(r.finalPose.position, Vector3(214.550781f, 0.0178904235f, 639.966003f));
    EXPECT_LT(glm::length(r.poses[10].position - Vector3(0, 0.02f, 8)), 1e-6f);
    // It was re-simulated from a fresh clock on the headless frames, and still is.
    EXPECT_EQ(r.clock, LevelClock{});
    EXPECT_TRUE(r.frameMicros.empty());
    // Written again it is a file of this format, the same run.
    const std::vector<uint8_t> again = encode(r);
    EXPECT_EQ(again[4], kFormatVersion);
    EXPECT_LT(again.size(), bytes->size());
    Replay back;
    ASSERT_TRUE(decode(again, back, why)) << why;
    expectSameRun(r, back);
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
// The level's clocks after the final pose: four f64, a u64 and an f32.
constexpr size_t kClockBytes = 4 * 8 + 8 + 4;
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
        {"a future format", [&] { auto b = good; b[4] = 3; return b; }, "newer version of the game (format 3)"},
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
             const size_t counts = carOffset(b) + 1 + 8 + 4 + 1 + 12 + 28 + kClockBytes;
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
        {"a frame of no time", [] {
             Replay r = sample();
             r.frameMicros[7] = 0;
             return encode(r);
         }, "a frame is out of range"},
        {"more frames than a run keeps", [&] {
             auto b = good;
             const size_t frames = carOffset(b) + 1 + 8 + 4 + 1 + 12 + 28 + kClockBytes + 12;
             b[frames + 3] = 0x40;
             return sealed(b);
         }, "frames"},
        {"a clock before the game started", [&] {
             auto b = good;
             const size_t clock = carOffset(b) + 1 + 8 + 4 + 1 + 12 + 28;
             const double t = -5;
             std::memcpy(&b[clock], &t, 8);
             return sealed(b);
         }, "clock"},
        {"a byte more after the bit stream", [&] {
             auto b = good;
             b.insert(b.end() - 4, 0);
             return sealed(b);
         }, "1 stray bytes"},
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
