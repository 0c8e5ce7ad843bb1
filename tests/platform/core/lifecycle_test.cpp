/*
 * Runs small worlds through headless frames and checks when components get their callbacks, when
 * objects die and what look-ups return. The fixture points the static sink of Recorder at its own
 * journal, so the lines of its recorders land in one list that a test compares and clears between
 * steps. Activating and enabling write to the journal at once, while start, update and the final
 * destruction need a frame to run. The tests after the fixture's own check the current world, the
 * services of each world and component searches below an object.
 */
#include "platform/app/frame.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "support/recorder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zel;
using test::Journal;
using test::Recorder;

namespace {

// The sink is static, so it is shared by the recorders of a test and has to be set again for each
// test's own journal.
struct LifecycleTest : ::testing::Test {
    World world;
    Journal j;
    Recorder& add(GameObject& go) { return go.AddComponent<Recorder>(); }
    void SetUp() override {
        log::setPrint(false);
        Recorder::sink = &j;
    }
    void TearDown() override {
        log::setPrint(true);
        // Members die in reverse order, the journal before the world. With the sink cleared here,
        // nothing that runs while the world is torn down can write to a dead journal.
        Recorder::sink = nullptr;
    }
};

using Lines = std::vector<std::string>;

TEST_F(LifecycleTest, CallbacksArriveInFrameOrder) {
    auto& go = world.createObject("A");
    add(go);
    EXPECT_EQ(j.lines, (Lines{"A.awake", "A.onEnable"}));
    j.clear();
    runHeadlessFrames(world, 2);  // 1/60 s each: the first physics step lands in frame 2
    // start comes once, right before the first update. When a physics step is due, its fixedUpdate
    // precedes the update of the same frame, as the second frame shows.
    EXPECT_EQ(j.lines, (Lines{"A.start", "A.update", "A.lateUpdate", "A.fixedUpdate", "A.update", "A.lateUpdate"}));
    j.clear();
    go.SetActive(false);
    // destroy only marks the object. Its onDisable already came from SetActive and is not sent
    // twice, and onDestroy waits for the end of the next frame. The journal is not cleared in
    // between, so the last comparison still holds the onDisable line.
    world.destroy(go);
    EXPECT_EQ(j.lines, (Lines{"A.onDisable"}));
    runHeadlessFrames(world, 1);
    EXPECT_EQ(j.lines, (Lines{"A.onDisable", "A.onDestroy"}));
}

TEST_F(LifecycleTest, InactiveObjectWakesWhenFirstActive) {
    auto& parent = world.createObject("P");
    parent.SetActive(false);
    // The child is active itself, but its parent is not, so adding a component gives it neither
    // awake nor onEnable until the parent is switched on.
    auto& child = world.createObject("C", &parent.transform());
    auto& r = add(child);
    runHeadlessFrames(world, 1);
    EXPECT_TRUE(j.lines.empty());
    parent.SetActive(true);
    EXPECT_EQ(j.lines, (Lines{"C.awake", "C.onEnable"}));
    r.setEnabled(false);
    runHeadlessFrames(world, 1);
    EXPECT_EQ(j.lines.back(), "C.onDisable");  // disabled before its first frame: no start, no update
    j.clear();
    world.time().timeScale = 0;  // no physics steps in the way
    // awake is not repeated when the component is enabled again. The start it never got is made up
    // now, ahead of its first update.
    r.setEnabled(true);
    runHeadlessFrames(world, 1);
    EXPECT_EQ(j.lines, (Lines{"C.onEnable", "C.start", "C.update", "C.lateUpdate"}));
}

TEST_F(LifecycleTest, ExceptionIsLoggedAndTheFrameGoesOn) {
    log::setCapture(true);
    log::clearCaptured();
    auto& a = world.createObject("Thrower");
    add(a).throwInUpdate = true;
    auto& b = world.createObject("Next");
    add(b);
    runHeadlessFrames(world, 1);
    // Next was created after Thrower, so its update line shows that the pass went on beyond the
    // exception. The line is searched for, which leaves open what Thrower itself wrote.
    EXPECT_NE(std::find(j.lines.begin(), j.lines.end(), "Next.update"), j.lines.end());
    auto lines = log::captured();
    // An assertion that ends the test, because the checks below index the first entry.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].level, log::Level::Error);
    EXPECT_NE(lines[0].text.find("Thrower"), std::string::npos);
    EXPECT_NE(lines[0].text.find("boom"), std::string::npos);
    log::setCapture(false);
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
    struct Spawner : Component {
        // Limits the spawner to one new recorder; without it every later update would add another.
        bool done = false;
        void update() override {
            if (done) return;
            done = true;
            // awake and onEnable run inside this call, in the middle of the update pass. The new
            // component must not be picked up by that same pass, so its start comes with the next
            // frame.
            gameObject().AddComponent<Recorder>();
        }
    };
    auto& go = world.createObject("late");
    go.AddComponent<Spawner>();
    runHeadlessFrames(world, 1);
    EXPECT_EQ(j.lines, (Lines{"late.awake", "late.onEnable"}));  // no calls before its start
    j.clear();
    runHeadlessFrames(world, 1);
    EXPECT_EQ(j.lines.front(), "late.start");
}

TEST_F(LifecycleTest, DeadReferencesTestFalseAndThrowOnUse) {
    auto& go = world.createObject("Gone");
    Ref<GameObject> ref(&go);
    Ref<Recorder> comp(&add(go));
    Recorder::sink = nullptr;
    world.destroy(go);
    EXPECT_TRUE(ref);  // marked, freed at the end of the frame
    EXPECT_TRUE(go.isDestroyed());
    // Look-ups skip a marked object at once, although a reference to it still tests true until the
    // frame ends.
    EXPECT_EQ(world.find("Gone"), nullptr);
    runHeadlessFrames(world, 1);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(comp);
    // wasAssigned tells a reference whose target has died from one that was never set. Using
    // either throws the same error.
    EXPECT_TRUE(ref.wasAssigned());
    EXPECT_THROW(ref->name(), MissingReferenceError);
    EXPECT_THROW((void)comp->label, MissingReferenceError);
    Ref<GameObject> never;
    EXPECT_THROW(never->name(), MissingReferenceError);
}

TEST_F(LifecycleTest, DelayedDestroyUsesGameTime) {
    auto& go = world.createObject("Timed");
    Ref<GameObject> ref(&go);
    // 0.5 s is 30 frames of 1/60 s. After 29 frames about 0.483 s have passed and the object
    // lives; after 31 it is about 0.517 s and it is gone. The spare frame on each side keeps
    // rounding in the summed time from deciding the result.
    world.destroy(go, 0.5f);
    runHeadlessFrames(world, 29);
    EXPECT_TRUE(ref);
    runHeadlessFrames(world, 2);
    EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, FindSeesActiveObjectsOnlyAndTransformsCompose) {
    auto& root = world.createObject("Root");
    root.setTag("Player");
    auto& kid = world.createObject("Kid", &root.transform());
    root.transform().setLocalPosition({1, 0, 0});
    root.transform().setLocalEulerAngles({0, 90, 0});
    kid.transform().setLocalPosition({0, 0, 2});
    // The kid's (0, 0, 2) is turned by the root into (2, 0, 0), then moved by (1, 0, 0), which
    // gives (3, 0, 0).
    Vector3 p = kid.transform().position();
    EXPECT_NEAR(p.x, 3.f, 1e-5);  // +90 about Y turns forward (+Z) into right (+X)
    EXPECT_NEAR(p.z, 0.f, 1e-5);
    EXPECT_EQ(world.find("Root/Kid"), &kid);
    EXPECT_EQ(world.findWithTag("Player"), &root);
    root.SetActive(false);
    EXPECT_EQ(world.find("Kid"), nullptr);
    EXPECT_EQ(world.findWithTag("Player"), nullptr);
    EXPECT_EQ(root.transform().find("Kid"), &kid.transform());  // child look-ups see inactive ones
}

TEST_F(LifecycleTest, FindObjectsOfTypeSkipsWhatIsNotThere) {
    auto& a = world.createObject("A");
    Recorder* ra = &add(a);
    auto& b = world.createObject("B");
    Recorder* rb = &add(b);
    rb->setEnabled(false);
    auto& p = world.createObject("P");
    auto& c = world.createObject("C", &p.transform());
    Recorder* rc = &add(c);
    p.SetActive(false);
    auto& d = world.createObject("D");
    // This first recorder on D is only marked, as no frame runs before the look-ups. It must still
    // be missing from both lists, even from the one that includes inactive components.
    world.destroy(add(d));
    Recorder* rd = &add(d);
    auto& e = world.createObject("E");
    Recorder* re1 = &add(e);
    Recorder* re2 = &add(e);
    // Results come in creation order, and both recorders on E count.
    EXPECT_EQ(world.findObjectsOfType<Recorder>(), (std::vector<Recorder*>{ra, rd, re1, re2}));
    EXPECT_EQ(world.findObjectsOfType<Recorder>(true), (std::vector<Recorder*>{ra, rb, rc, rd, re1, re2}));
    // Each change shows in the next look-up (they may answer from their last scan).
    Recorder* rf = nullptr;
    struct Step {
        const char* change;
        std::function<void()> apply;
        // A function and not a plain list, because rf is still null when the table is built and
        // gets its value in the "added" step.
        std::function<std::vector<Recorder*>()> active;
    } steps[] = {
        {"enabled", [&] { rb->setEnabled(true); }, [&] { return std::vector<Recorder*>{ra, rb, rd, re1, re2}; }},
        {"parent activated", [&] { p.SetActive(true); }, [&] { return std::vector<Recorder*>{ra, rb, rc, rd, re1, re2}; }},
        {"parent deactivated", [&] { p.SetActive(false); }, [&] { return std::vector<Recorder*>{ra, rb, rd, re1, re2}; }},
        {"moved under the inactive parent", [&] { a.transform().setParent(&p.transform()); },
         [&] { return std::vector<Recorder*>{rb, rd, re1, re2}; }},
        {"destroyed", [&] { world.destroy(*re1); }, [&] { return std::vector<Recorder*>{rb, rd, re2}; }},
        {"added", [&] { rf = &add(world.createObject("F")); }, [&] { return std::vector<Recorder*>{rb, rd, re2, rf}; }},
        {"freed", [&] { world.destroy(d); world.endFrame(); }, [&] { return std::vector<Recorder*>{rb, re2, rf}; }},
    };
    // The steps build on each other: each expected list assumes the changes of the steps before
    // it, so their order matters.
    for (const Step& step : steps) {
        step.apply();
        EXPECT_EQ(world.findObjectsOfType<Recorder>(), step.active()) << step.change;
    }
}

TEST_F(LifecycleTest, EulerAnglesReadBackInZeroTo360) {
    struct Case {
        Vector3 in, out;
    };
    for (Case c : {Case{{0, -90, 0}, {0, 270, 0}}, Case{{10, 20, 30}, {10, 20, 30}}, Case{{-10, 0, 0}, {350, 0, 0}},
                   Case{{0, 0, 370}, {0, 0, 10}}}) {
        // As rotations, -90 and 270 degrees are the same, and so are 370 and 10. The angles read
        // back are therefore the ones in range, not the ones put in.
        Vector3 e = quat::ToEuler(quat::Euler(c.in));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(e[i], c.out[i], 1e-3) << c.in.x << "," << c.in.y << "," << c.in.z;
    }
}

}  // namespace

TEST(WorldCurrent, NeverPointsAtAnEndedWorld) {
    auto a = std::make_unique<World>();
    auto b = std::make_unique<World>();
    EXPECT_EQ(World::currentOrNull(), b.get());
    // Ending the current world makes the one created before it current again, provided that one
    // still lives.
    b.reset();
    EXPECT_EQ(World::currentOrNull(), a.get());
    auto c = std::make_unique<World>();
    a.reset();  // out of order: c stays current
    EXPECT_EQ(World::currentOrNull(), c.get());
    // The world before c has already ended, so there is nothing to fall back to and the result
    // must be null.
    c.reset();
    EXPECT_EQ(World::currentOrNull(), nullptr);
}

namespace {
struct CounterService : WorldService {
    explicit CounterService(World&) {}
    int hits = 0;
};
struct OtherService : WorldService {
    explicit OtherService(World& w) : counter(&w.service<CounterService>()) {}  // made inside another's making
    CounterService* counter;
};
}  // namespace

// Each world has its own services, found again the same, whichever world asked first and
// whichever service was made inside another's constructor.
TEST(WorldServices, EachWorldKeepsItsOwn) {
    World a, b;
    // findService only looks and never creates; service creates on the first request and returns
    // the same object afterwards.
    EXPECT_EQ(a.findService<CounterService>(), nullptr);
    OtherService& ao = a.service<OtherService>();
    EXPECT_EQ(a.findService<CounterService>(), ao.counter);
    EXPECT_EQ(&a.service<CounterService>(), ao.counter);
    EXPECT_EQ(b.findService<CounterService>(), nullptr);
    EXPECT_EQ(b.findService<OtherService>(), nullptr);
    CounterService& bc = b.service<CounterService>();
    EXPECT_NE(&bc, ao.counter);
    // Here the counter existed first, so the constructor of OtherService must find it and not make
    // a second one.
    EXPECT_EQ(b.service<OtherService>().counter, &bc);
    EXPECT_EQ(&a.service<OtherService>(), &ao);
    // The counter was finished while OtherService was still being constructed, so it is entered
    // before it.
    ASSERT_EQ(a.services().size(), 2u);  // made in order: the counter first
    EXPECT_EQ(a.services()[0].second.get(), ao.counter);
}

namespace {
struct Part : Component {};
struct Wheel final : Part {};
}  // namespace

// Components below an object: what an inactive object holds counts only when asked for, at any
// depth, found by a base type and by a type nothing derives from alike.
TEST(WorldComponents, FoundInChildrenSkipWhatIsInactiveBelow) {
    World w;
    GameObject& car = w.createObject("Car");
    GameObject& axle = w.createObject("Axle", &car.transform());
    GameObject& hub = w.createObject("Hub", &axle.transform());
    GameObject& spare = w.createObject("Spare", &car.transform());
    car.AddComponent<Part>();
    Wheel& onHub = hub.AddComponent<Wheel>();
    Wheel& onSpare = spare.AddComponent<Wheel>();
    // The search goes depth first: the hub, two levels down below the axle, comes before the
    // spare, a direct child created later.
    EXPECT_EQ(car.GetComponentsInChildren<Wheel>(), (std::vector<Wheel*>{&onHub, &onSpare}));
    // The search includes the object it starts from: the car's own Part and the two wheels make
    // three.
    EXPECT_EQ(car.GetComponentsInChildren<Part>().size(), 3u);
    axle.SetActive(false);  // the hub itself stays active, below an inactive axle
    EXPECT_EQ(car.GetComponentsInChildren<Wheel>(), (std::vector<Wheel*>{&onSpare}));
    EXPECT_EQ(car.GetComponentsInChildren<Wheel>(true), (std::vector<Wheel*>{&onHub, &onSpare}));
    EXPECT_EQ(car.GetComponentInChildren<Wheel>(), &onSpare);
    EXPECT_EQ(hub.GetComponentInChildren<Wheel>(), nullptr);  // asked below an inactive parent
    // GetComponent looks at this one object and does not care whether it is active.
    EXPECT_EQ(hub.GetComponent<Wheel>(), &onHub);
    EXPECT_EQ(car.GetComponent<Wheel>(), nullptr);
    EXPECT_NE(car.GetComponent<Part>(), nullptr);
}
