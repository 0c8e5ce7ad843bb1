/*
 * Checks when routines and delayed calls run, by stepping a world through headless frames of 1/60
 * s. A small component counts how far its routines got and notes the frame in which a wait ended.
 * A started routine runs up to its first wait at once, and the frames that follow carry it on
 * until it finishes or is stopped. Delayed calls are tested apart from routines, through a
 * recorder's journal.
 */
#include "platform/app/frame.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/time/time.h"
#include "support/recorder.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// Counts the frames until each step of its routine runs.
class Stepper : public Component {
public:
    int steps = 0;
    // Stays at -1 until a timed wait has ended, which is how a wait that never ends shows up.
    long resumedAt = -1;
    Routine gameWait(double s) {
        ++steps;
        co_await wait::seconds(s);
        ++steps;
        resumedAt = Time::frameCount();
    }
    Routine realWait(double s) {
        ++steps;
        co_await wait::realtime(s);
        ++steps;
        resumedAt = Time::frameCount();
    }
    // One step runs at the start and one in each of the next two frames, so the count tells where
    // a stop took effect.
    Routine twoSteps() {
        ++steps;
        co_await wait::nextFrame();
        ++steps;
        co_await wait::nextFrame();
        ++steps;  // the last step
    }
    Routine ByName() {
        ++steps;
        co_await wait::nextFrame();
        ++steps;
    }
};

// Registering the method under a name is what lets StartRoutine find it from a string.
ZEL_COMPONENT(Stepper, "TestStepper") { t.method("ByName", &Stepper::ByName); }

struct RoutineTest : ::testing::Test {
    World world;
    Stepper* s = nullptr;
    void SetUp() override {
        log::setPrint(false);
        s = &world.createObject("R").AddComponent<Stepper>();
    }
    void TearDown() override { log::setPrint(true); }
};

TEST_F(RoutineTest, WaitsAtTimeScales) {
    struct Case {
        float scale;
        bool real;
        long frame;  // -1: never within 900 frames
    };
    // One second: 60 frames of 1/60 s; game time stretches by the scale, real time does not.
    for (Case c : {Case{1.f, false, 60}, Case{0.2f, false, 300}, Case{0.f, false, -1}, Case{1.f, true, 60},
                   Case{0.2f, true, 60}, Case{0.f, true, 60}}) {
        // A fresh world for each case starts the frame count at zero, so resumedAt can be compared
        // with the table directly.
        World w;
        auto& st = w.createObject("S").AddComponent<Stepper>();
        w.time().timeScale = c.scale;
        st.StartRoutine(c.real ? st.realWait(1.0) : st.gameWait(1.0));
        EXPECT_EQ(st.steps, 1) << "the first step runs at once";
        // 900 frames are three times the longest expected wait: at scale 0.2, one game second
        // takes 5 real seconds, or 300 frames.
        runHeadlessFrames(w, 900);
        EXPECT_EQ(st.resumedAt, c.frame) << "scale " << c.scale << (c.real ? " real" : " game");
    }
}

TEST_F(RoutineTest, ZeroSecondWaitResumesNextFrameEvenWhenFrozen) {
    world.time().timeScale = 0;
    // Even a wait of zero gives up the current frame, so the routine resumes in frame 1 and not
    // inside StartRoutine.
    s->StartRoutine(s->gameWait(0.0));
    runHeadlessFrames(world, 1);
    EXPECT_EQ(s->resumedAt, 1);
}

TEST_F(RoutineTest, StoppedRoutineNeverRunsItsLastStep) {
    RoutineHandle h = s->StartRoutine(s->twoSteps());
    runHeadlessFrames(world, 1);
    EXPECT_EQ(s->steps, 2);
    s->StopRoutine(h);
    EXPECT_FALSE(h.running());
    runHeadlessFrames(world, 5);
    EXPECT_EQ(s->steps, 2);

    s->steps = 0;
    s->StartRoutine(s->twoSteps());
    s->StartRoutine("ByName");
    // This must stop both routines, the one started from a call and the one started by name.
    s->StopAllRoutines();
    runHeadlessFrames(world, 5);
    EXPECT_EQ(s->steps, 2);  // each ran only its first step
}

TEST_F(RoutineTest, DeactivationStopsRoutinesButDisablingDoesNot) {
    s->StartRoutine(s->twoSteps());
    s->setEnabled(false);
    runHeadlessFrames(world, 3);
    // One step ran at the start and two in the frames after it, although the component was
    // disabled throughout.
    EXPECT_EQ(s->steps, 3);

    s->steps = 0;
    s->setEnabled(true);
    s->StartRoutine(s->twoSteps());
    s->gameObject().SetActive(false);
    // Switching the object back on does not revive the routine; the count stays at its first step.
    s->gameObject().SetActive(true);
    runHeadlessFrames(world, 3);
    EXPECT_EQ(s->steps, 1);
    // An inactive object cannot start one.
    s->gameObject().SetActive(false);
    EXPECT_FALSE(s->StartRoutine(s->twoSteps()).running());
}

TEST_F(RoutineTest, DelayedCallsByNameAndCancelling) {
    test::Journal j;
    auto& r = world.createObject("D").AddComponent<test::Recorder>();
    r.journal = &j;
    r.Invoke("Ping", 0.5f);
    r.InvokeRepeating("Count", 0.1f, 0.25f);
    EXPECT_TRUE(r.IsInvoking("Ping"));
    r.StopAllRoutines();  // delayed calls are not routines
    // 29 frames make about 0.483 s, just short of the 0.5 s delay.
    runHeadlessFrames(world, 29);
    auto count = [&](const std::string& what) { return std::count(j.lines.begin(), j.lines.end(), "D." + what); };
    EXPECT_EQ(count("Ping"), 0);
    runHeadlessFrames(world, 1);  // t = 0.5
    EXPECT_EQ(count("Ping"), 1);
    EXPECT_EQ(count("Count0"), 2);  // 0.1, 0.35
    // The next repeat would be due at 0.6 s, within the 60 frames that follow, so an unchanged
    // count shows that cancelling worked.
    r.CancelInvoke("Count");
    runHeadlessFrames(world, 60);
    EXPECT_EQ(count("Count0"), 2);
    EXPECT_EQ(count("Ping"), 1);
    EXPECT_FALSE(r.IsInvoking());

    // Game time: a frozen world runs none; an unknown method is an error, not a crash.
    world.time().timeScale = 0;
    r.Invoke("Ping", 0.1f);
    runHeadlessFrames(world, 60);
    EXPECT_EQ(count("Ping"), 1);
    log::setCapture(true);
    log::clearCaptured();
    r.Invoke("NoSuchMethod", 0.f);
    // The error is logged by Invoke itself, as no frame has run since the captured lines were
    // cleared.
    EXPECT_EQ(log::captured().size(), 1u);
    log::setCapture(false);
}

}  // namespace
