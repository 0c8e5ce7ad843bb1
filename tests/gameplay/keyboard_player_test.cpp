// The scripted keyboard player as a fair stand-in for a person: its key budget (five changes in
// any second), its reaction (nothing it does changes sooner than 0.2 s after what it reacts to),
// its sight (nothing beyond 60 m of road plays a part), and the parts it drives with: taps that
// make the steering wanted, the pedals for a bend, a gap and an open road.
#include "gameplay/KeyAxis.h"
#include "gameplay/KeyBudget.h"
#include "gameplay/KeyboardPedals.h"
#include "gameplay/KeyboardSteering.h"
#include "gameplay/level_run.h"
#include "track/TrackBuilder.h"

#include <algorithm>

namespace zel::test {
namespace {

using keyboard::SpeedLimits;

TEST(KeyboardPlayer, TheBudgetAllowsFiveChangesInAnySecond) {
    World w;
    World::Scope scope(w);
    KeyBudget keys(5);
    // Asked to flip the right key every frame for three seconds: only five changes land in any
    // one second, refused ones change nothing.
    std::vector<double> made;
    for (int f = 0; f < 180; ++f) {
        const double now = f / 60.0;
        const bool want = !keys.held(KeyBudget::Right);
        const bool before = keys.held(KeyBudget::Right);
        if (keys.set(KeyBudget::Right, want, now)) made.push_back(now);
        else EXPECT_EQ(keys.held(KeyBudget::Right), before);
    }
    for (size_t i = 0; i + 5 < made.size(); ++i) EXPECT_GE(made[i + 5] - made[i], 1.0 - 1e-9) << i;
    EXPECT_GE(made.size(), 13u) << "the budget frees again as the second moves on";
    EXPECT_EQ(keys.busiestSecond(), 5);
    EXPECT_EQ(keys.changes(), static_cast<int>(made.size()));
    ASSERT_EQ(keys.log().size(), made.size());
    EXPECT_EQ(keys.log().front(), (KeyBudget::Change{0.0, KeyBudget::Right, true}));
    // Letting go of everything goes through the budget too.
    keys.set(KeyBudget::Gas, true, 10.0);
    keys.set(KeyBudget::Left, true, 10.0);
    keys.set(KeyBudget::Boost, true, 10.0);
    keys.set(KeyBudget::Brake, true, 10.0);
    keys.releaseAll(10.5);
    EXPECT_EQ(keys.spare(10.5), 0);
    EXPECT_TRUE(keys.held(KeyBudget::Gas) || keys.held(KeyBudget::Left) || keys.held(KeyBudget::Boost) ||
                keys.held(KeyBudget::Brake) || keys.held(KeyBudget::Right));
    keys.releaseAll(11.6);
    for (int k = 0; k < KeyBudget::KeyCount; ++k) EXPECT_FALSE(keys.held(static_cast<KeyBudget::Key>(k))) << k;
}

TEST(KeyboardPlayer, TapsMakeTheSteeringWantedOnAverageWithinTheBudget) {
    // The axis and the car's steering as the keys move them, over ten seconds of steady wishes.
    // Taps reach an average of 0.375 (a tap of half the period); from 0.6 on the key is held.
    for (float wanted : {-0.35f, -0.2f, 0.08f, 0.15f, 0.3f, 0.37f, 0.8f}) {
        SCOPED_TRACE(wanted);
        keyboard::SteerPulse pulse;
        std::deque<double> recent;
        int held = 0, changes = 0;
        float axis = 0, steer = 0;
        double sum = 0;
        int n = 0;
        for (int f = 0; f < 600; ++f) {
            const double now = f / 60.0;
            while (!recent.empty() && recent.front() <= now - 1.0) recent.pop_front();
            const int want = pulse.key(wanted, now, held, 5 - static_cast<int>(recent.size()));
            for (int c = 0; c < keyboard::keyChanges(held, want); ++c) recent.push_back(now);
            changes += keyboard::keyChanges(held, want);
            held = want;
            ASSERT_LE(recent.size(), 5u);
            axis = keyboard::stepAxis(axis, held, 1.f / 60.f);
            steer += (axis - steer) * keyboard::carFollow(1.f / 60.f);
            if (f >= 60) sum += steer, ++n;
        }
        EXPECT_NEAR(sum / n, wanted >= 0.6f ? 1.f : wanted, 0.05);
        EXPECT_LE(changes, 4 * 10 + 1) << "two changes a half second at most";
    }
    // Wanted the other way in the middle of a tap: the key comes up at once.
    keyboard::SteerPulse pulse;
    ASSERT_EQ(pulse.key(0.4f, 0.0, 0, 5), 1);
    EXPECT_EQ(pulse.key(-0.3f, 0.05, 1, 4), 0);
    EXPECT_EQ(pulse.key(0.9f, 0.1, 0, 3), 1) << "full lock wanted: held at once";
}

// A straight road along +z with, from `bendAt` on, a bend of radius `radius` (0: none) and a
// gap of `gap` metres at `gapAt` (0: none).
track::DrivingLine road(float bendAt, float radius, float gapAt = 0, float gap = 0, track::Surface surface = track::Surface::Asphalt) {
    track::DrivingLine line;
    for (float s = 0; s <= 400; s += 1) {
        track::LinePoint p;
        p.s = s;
        p.position = Vector3(0, 0, s);
        p.curvature = radius > 0 && s >= bendAt ? 1.f / radius : 0.f;
        p.surface = s >= bendAt - 30 ? surface : track::Surface::Asphalt;
        line.points.push_back(p);
    }
    if (gap > 0) line.jumps.push_back({gapAt, gap, 16.f});
    return line;
}

TEST(KeyboardPlayer, ItPlansItsSpeedFromTheSixtyMetresOfRoadItSees) {
    const keyboard::RoadView view;
    const track::DrivingLine open = road(0, 0), bend = road(200, 30);
    // Until the bend comes within its sight the player cannot tell the two roads apart.
    for (float from : {0.f, 100.f, 139.f}) {
        SCOPED_TRACE(from);
        const SpeedLimits a = keyboard::speedLimits(open, from, view), b = keyboard::speedLimits(bend, from, view);
        EXPECT_EQ(a.most, b.most);
        // Open road: room to slow to the speed it keeps for what it cannot see yet.
        EXPECT_NEAR(a.at(0), std::sqrt(view.blindSpeed * view.blindSpeed + 2 * view.braking * view.sight), 0.05f);
        EXPECT_FLOAT_EQ(a.at(view.sight + 5), view.blindSpeed);
    }
    // Seen, the bend asks its own speed, and it slows for it in time.
    const SpeedLimits seen = keyboard::speedLimits(bend, 160.f, view);
    const float corner = std::sqrt(view.lateralGrip / (1.f / 30.f));
    EXPECT_NEAR(seen.at(40.f), corner, 0.05f);
    EXPECT_NEAR(seen.at(0.f), std::sqrt(corner * corner + 2 * view.braking * 40.f), 0.1f);
    // Grass in the bend: a slower bend, and slowing for it earlier.
    const SpeedLimits grass = keyboard::speedLimits(road(200, 30, 0, 0, track::Surface::Grass), 160.f, view);
    EXPECT_LT(grass.at(40.f), 0.7f * corner);
    EXPECT_LT(grass.at(0.f), seen.at(0.f));
    // A gap it sees: a window of speeds at its lip, and no faster than the window before it.
    const SpeedLimits gap = keyboard::speedLimits(road(0, 0, 150, 12), 100.f, view);
    ASSERT_EQ(gap.lips.size(), 1u);
    EXPECT_FLOAT_EQ(gap.lips[0].at, 50.f);
    EXPECT_FLOAT_EQ(gap.lips[0].least, 16.f * view.jumpMargin);
    EXPECT_FLOAT_EQ(gap.lips[0].most, 16.f * view.jumpCeiling);
    EXPECT_NEAR(gap.at(50.f), 16.f * view.jumpCeiling, 0.05f);
    EXPECT_TRUE(keyboard::speedLimits(road(0, 0, 170, 12), 100.f, view).lips.empty()) << "70 m off: unseen";
}

TEST(KeyboardPlayer, ThePedalsGoForAnOpenRoadSlowForABendAndMakeAGap) {
    const keyboard::PedalModel car;
    auto limits = [](float most, std::vector<SpeedLimits::Lip> lips = {}) {
        SpeedLimits l;
        l.most.assign(32, most);
        l.lips = std::move(lips);
        return l;
    };
    struct Case {
        const char* what;
        keyboard::PedalState now;
        int held;
        SpeedLimits road;
        int want;  // 1 gas, 0 none, -1 brake
    } cases[] = {
        {"standing, open road", {0, 0, 0, 0}, 0, limits(30), 1},
        {"well under, on the brake", {10, -1, 0, 1}, -1, limits(30), 1},
        {"far over what the bend allows", {30, 1, 1, 0}, 1, limits(15), -1},
        {"a gap ahead it is too slow for", {12, 0, 0, 0}, 0, limits(30, {{20, 19, 21}}), 1},
        {"a gap ahead it would overshoot", {26, 1, 1, 0}, 1, limits(21, {{30, 19, 21}}), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keyboard::choosePedals(c.now, c.held, car, c.road, 5), c.want);
    }
    // With no change to spare nothing changes, whatever it would like.
    EXPECT_EQ(keyboard::choosePedals({0, 0, 0, 0}, 0, car, limits(30), 0), 0);
}

// Level1 with the keyboard player; at `pushAt` seconds the car is turned 50 degrees off the road,
// its motion with it (what the player has to react to: it wants full lock at once). The key
// changes it made, and the run.
struct PushedRun {
    LevelRun r{"Level1", false, 1, 0, R"({"keyboard_driver": true})"};
    std::vector<KeyBudget::Change> changes;
    double pushed = -1;  // the real time of the frame the car was turned in

    explicit PushedRun(double pushAt) {
        const long frame = std::lround(pushAt * 60);
        for (long f = 0; f < 60 * 12; ++f) {
            if (f == frame) {
                Transform& car = r.car()->transform();
                const Quaternion turn = quat::AngleAxis(-50.f, vec::up);
                car.setRotation(turn * car.rotation());
                r.car()->rigid->setVelocity(turn * r.car()->rigid->velocity());
                pushed = static_cast<double>(f + 1) / 60.0;
            }
            r.frames(1);
        }
        changes = r.w.findObjectOfType<LevelDriver>()->keys().log();
    }
};

TEST(KeyboardPlayer, ItReactsToAShoveNoSoonerThanAFifthOfASecondAfterIt) {
    const PushedRun calm(100);
    LevelDriver* steady = calm.r.w.findObjectOfType<LevelDriver>();
    EXPECT_LE(steady->keys().busiestSecond(), 5);
    EXPECT_GT(steady->progress, 100.f) << "it drove on";
    auto until = [](const std::vector<KeyBudget::Change>& log, double t) {
        std::vector<KeyBudget::Change> out;
        for (const auto& c : log)
            if (c.at < t - 1e-6) out.push_back(c);
        return out;
    };
    for (double pushAt : {8.0, 8.1, 8.2, 8.3, 8.4}) {  // on the first straight, under way
        SCOPED_TRACE(pushAt);
        const PushedRun turned(pushAt);
        // Headless runs repeat exactly: the same keys until the turn, and for a fifth of a second on.
        EXPECT_EQ(until(calm.changes, turned.pushed + 0.2), until(turned.changes, turned.pushed + 0.2));
        EXPECT_NE(until(calm.changes, turned.pushed + 0.3), until(turned.changes, turned.pushed + 0.3))
            << "and then it does react";
        EXPECT_LE(turned.r.w.findObjectOfType<LevelDriver>()->keys().busiestSecond(), 5);
    }
}

}  // namespace
}  // namespace zel::test
