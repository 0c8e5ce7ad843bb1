// Runs recorded on a screen's frame clock: frames of whole microseconds that jitter and now and
// then stall, as a window gives them. Each is re-simulated headless by the game binary to the
// bit — a run driven here on a hand-made jittery clock, and one recorded in a real window —
// while the same file with one frame made longer drifts; and a Level11 run on a jittery 60 Hz
// clock stays within 64 KB for 150 s.
#include "autodrive/TorqAICarController.h"
#include "data/best_times.h"
#include "e2e/run_game.h"
#include "gameplay/level_run.h"
#include "platform/store/atomic_file.h"
#include "platform/store/temp_dir.h"
#include "replay/RunRecorder.h"
#include "replay/replay_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zel::test {
namespace {

// A screen's frame clock in whole microseconds: frames on its refresh, each seen somewhat early
// or late (normal, `sigma` microseconds), one in `missEvery` a refresh late, and at the frames
// of `stalls` (frame, refreshes) held up for that many refreshes.
struct JitteryClock {
    JitteryClock(double hz, double sigma, unsigned seed, int missEvery = 300, std::vector<std::pair<long, int>> stalls = {})
        : period(1e6 / hz), jitter(0, sigma), rng(seed), missEvery(missEvery), stalls(std::move(stalls)) {}
    double period;
    std::normal_distribution<double> jitter;
    std::mt19937 rng;
    int missEvery;
    std::vector<std::pair<long, int>> stalls;
    long slot = 0;
    int64_t seen = 0;
    std::vector<uint32_t> given;
    int64_t next() {
        slot += std::uniform_int_distribution<int>(1, missEvery)(rng) == 1 ? 2 : 1;
        for (auto [frame, refreshes] : stalls) {
            if (frame == static_cast<long>(given.size())) slot += refreshes;
        }
        const int64_t at = std::llround(static_cast<double>(slot) * period + jitter(rng));
        const int64_t us = std::max<int64_t>(1, at - seen);
        seen += us;
        given.push_back(static_cast<uint32_t>(us));
        return us;
    }
};

// The level driven by the computer driver with car `car` on `clock`, to its end: the replay it kept.
replay::Replay recordOnClock(const std::string& level, int car, JitteryClock& clock, std::vector<uint8_t>& file) {
    LevelRun r(level, false, 1, car);
    TimeState& t = r.w.time();
    double realtime = 0;
    for (int i = 0; i < 400 * 60 && !r.gm().isComplete && !r.gm().isFail; ++i) {
        TorqAICarController::onTheLevelsCar();
        const int64_t us = clock.next();
        t.frameMicros = us;
        realtime += static_cast<double>(us) / 1e6;
        runFrame(r.w, static_cast<double>(us) / 1e6, realtime);
    }
    for (int i = 0; i < 3; ++i) {
        TorqAICarController::onTheLevelsCar();
        t.frameMicros = clock.next();
        realtime += static_cast<double>(t.frameMicros) / 1e6;
        runFrame(r.w, static_cast<double>(t.frameMicros) / 1e6, realtime);
    }
    EXPECT_TRUE(r.gm().isComplete) << level << " not finished";
    replay::Replay run;
    auto bytes = readWholeFile(best_times::replayPath(level));
    std::string why;
    EXPECT_TRUE(bytes && replay::decode(*bytes, run, why)) << why;
    if (bytes) file = *bytes;
    // Every frame from the load to the end of the run, each as long as the clock gave it.
    EXPECT_GT(run.frameMicros.size(), 0u);
    EXPECT_LE(run.frameMicros.size(), clock.given.size());
    clock.given.resize(std::min(clock.given.size(), run.frameMicros.size()));
    EXPECT_EQ(run.frameMicros, clock.given) << "frames kept";
    return run;
}

// --replay of `file`, headless, in a data folder of its own: the report's replay section.
nlohmann::json replayOf(const std::filesystem::path& file) {
    TempDir data;
    auto run = runGame("--data-dir " + quoted((data.path / "playback").string()) + " --replay " + quoted(file.string()));
    EXPECT_EQ(run.status, 0) << run.stderrText;
    return run.report["replay"];
}

TEST(FrameClockReplay, FramesAreKeptFromALevelsLoadUntilItIsLeft) {
    LevelRun r("Level1");
    RunRecorder& rec = r.w.service<RunRecorder>();
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            r.w.time().frameMicros = 16667 + i;
            runFrame(r.w, 0.016667, 0);
        }
    };
    frames(30);
    EXPECT_EQ(rec.frames(), 30u);
    r.w.service<SceneManager>().loadNow("Menu");
    frames(30);
    EXPECT_EQ(rec.frames(), 0u) << "the menu's frames are no level's";
    r.w.service<SceneManager>().loadNow("Level1");
    frames(5);
    EXPECT_EQ(rec.frames(), 5u);
    // Headless frames: none kept, the run is on the 1/60 s frames.
    r.frames(5);
    EXPECT_EQ(rec.frames(), 0u);
}

TEST(FrameClockReplay, AJitteryRunIsResimulatedToTheBitAndOneFrameMadeLongerIsNot) {
    // Level1, car 2, a 60 Hz screen that jitters by 300 us and misses a refresh now and then,
    // with two long stalls (a hitch, a screen held up) on the way.
    JitteryClock clock(60, 300, 3, 120, {{600, 14}, {1300, 40}});
    std::vector<uint8_t> bytes;
    const replay::Replay run = recordOnClock("Level1", 2, clock, bytes);
    ASSERT_TRUE(run.finished());
    ASSERT_GT(run.frameMicros.size(), 1500u);
    TempDir dir;
    const auto file = dir.path / "jittery.zrp";
    ASSERT_TRUE(replaceFileAtomically(file, bytes));
    const auto play = replayOf(file);
    EXPECT_TRUE(play["matches"]) << play.dump();
    EXPECT_EQ(play["pose_gap_m"], 0.0);

    // The same inputs on another frame: one frame 5 ms longer in the middle of the run moves a
    // physics step into it.
    replay::Replay altered = run;
    altered.frameMicros[altered.frameMicros.size() / 2] += 5000;
    const auto alteredFile = dir.path / "altered.zrp";
    ASSERT_TRUE(replaceFileAtomically(alteredFile, replay::encode(altered)));
    const auto drifted = replayOf(alteredFile);
    EXPECT_FALSE(drifted["matches"]) << drifted.dump();
}

TEST(FrameClockReplay, ALevel11RunOnAJittery60HzScreenStaysWithin64KBFor150Seconds) {
    // The longest timed level, the computer driver changing its inputs every step, frames jittering
    // by 150 us (some 210 us frame to frame) with a refresh missed one frame in 300.
    JitteryClock clock(60, 150, 9);
    std::vector<uint8_t> bytes;
    const replay::Replay run = recordOnClock("Level11", 9, clock, bytes);
    ASSERT_TRUE(run.finished());
    const double seconds = run.finishTime();
    const double per150 = static_cast<double>(bytes.size()) / seconds * 150.0;
    EXPECT_LT(per150, 64.0 * 1024.0) << bytes.size() << " bytes for " << seconds << " s";
    std::printf("[ size     ] Level11 car 9 on a jittery 60 Hz clock: %zu bytes for %.2f s, %.0f bytes per 150 s, %zu frames\n", bytes.size(),
                seconds, per150, run.frameMicros.size());
}

TEST(FrameClockReplay, ARunRecordedInAWindowIsResimulatedToTheBit) {
    // A real window (the offscreen driver): its frames come as fast as the machine draws them.
    TempDir data;
    const auto run = runWindowed(data.path / "window", "--scene Level1 --car 2 --autodrive --quality 0 --width 320 --height 180 --seconds 50");
    ASSERT_EQ(run.status, 0);
    if (!run.report.contains("drawing")) GTEST_SKIP() << "no GL context on this machine: the run was headless";
    ASSERT_EQ(run.report["results"]["result"], "complete") << run.report["results"].dump();
    const auto file = data.path / "window" / "replays" / "Level1.zrp";
    replay::Replay recorded;
    auto bytes = readWholeFile(file);
    std::string why;
    ASSERT_TRUE(bytes && replay::decode(*bytes, recorded, why)) << why;
    ASSERT_GT(recorded.frameMicros.size(), 100u) << "the window's frames are kept";
    EXPECT_EQ(run.report["results"]["recording"]["frames"], recorded.frameMicros.size());
    const auto play = replayOf(file);
    EXPECT_TRUE(play["matches"]) << play.dump();
    EXPECT_EQ(play["recorded"]["frames"], recorded.frameMicros.size());
}

}  // namespace
}  // namespace zel::test
