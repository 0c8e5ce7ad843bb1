/*
 * Plays short keyframe clips on small object trees and checks the resulting poses, fields, events
 * and clip states. A clip is written as JSON and handed over by test::setFields(), the object is
 * woken, and test::frame() then advances the world by fixed steps. Objects are created asleep so
 * that the clip and its settings are in place before the component wakes, which is when a default
 * clip starts. The first frame after that shows time 0, so n frames of dt seconds at normal speed
 * show (n - 1) * dt; the expected values rest on this count.
 */
#include "platform/anim/animation.h"

#include <gtest/gtest.h>

#include "anim_test_util.h"
#include "platform/log/log.h"

namespace zel {
namespace {

using nlohmann::json;

// Stands in for a UI widget and for a script receiving animation events.
struct AnimTestGauge : Component {
    float fillAmount = 0;
    int count = 0;
    bool flag = false;
    Color color;
    Vector2 anchoredPosition{7.f, 0.f};
    std::vector<std::string> calls;
    void Hit(const std::string& arg) { calls.push_back(arg); }
    void Boom() { throw std::runtime_error("boom"); }
};
ZEL_COMPONENT(AnimTestGauge, "AnimTestGauge") {
    t.field("fillAmount", &AnimTestGauge::fillAmount);
    t.field("count", &AnimTestGauge::count);
    t.field("flag", &AnimTestGauge::flag);
    t.field("color", &AnimTestGauge::color);
    t.field("anchoredPosition", &AnimTestGauge::anchoredPosition);
    t.method("Hit", &AnimTestGauge::Hit);
    t.method("Boom", &AnimTestGauge::Boom);
}

// localPosition.x runs 0 -> 1 over one second.
json rampClip(const std::string& name, const std::string& wrap, json events = json::array()) {
    // nlohmann::json turns a braced list into an object when every element is a pair starting with
    // a string, otherwise into an array. Keys such as {0, 0} therefore stay [time, value] arrays
    // while the outer pairs become named fields.
    return {{"name", name},
            {"length", 1},
            {"wrapMode", wrap},
            {"curves", {{{"property", "localPosition.x"}, {"keys", {{0, 0}, {1, 1}}}}}},
            {"events", std::move(events)}};
}

// A scene-like tree built unborn (Root/Panel/Title), brought to life by start().
class AnimPlayback : public ::testing::Test {
protected:
    World w;
    GameObject& root = w.createObject("Root", nullptr, false);
    GameObject& panel = w.createObject("Panel", &root.transform(), false);
    GameObject& title = w.createObject("Title", &panel.transform(), false);
    AnimTestGauge& gauge = root.AddComponent<AnimTestGauge>();
    Animation& anim = root.AddComponent<Animation>();

    void start(const json& fields) {
        test::setFields(anim, fields);
        w.awaken(root);
    }
    // Frames of 0.25 s until the playhead shows time t (the first frame shows 0).
    void runTo(double t, float dt = 0.25f) {
        // The 0.5 rounds t / dt to the nearest whole step and the 1 is the frame that shows time
        // 0. A fresh runTo(0.25) runs 1 + 1 - 0 = 2 frames, and runTo(0.75) after it 3 + 1 - 2 = 2
        // more. The sum holds only while dt stays the same and the clip plays at normal speed from
        // the first counted frame.
        const int frames = static_cast<int>(t / dt + 0.5) + 1 - shown_;
        for (int i = 0; i < frames; ++i) test::frame(w, dt);
        shown_ += frames;
    }
    void run(int frames, float dt = 0.25f) {
        for (int i = 0; i < frames; ++i) test::frame(w, dt);
        shown_ += frames;
    }
    float x() const { return root.transform().localPosition().x; }

    int shown_ = 0;
};

TEST(AnimWrapModes, SampleAndStopPerMode) {
    struct Case {
        const char* clipMode;
        WrapMode stateMode;
        double t;
        float x;
        bool playing;
    };
    // At exactly 1.0 the loop is already back at 0 while Once and Default stand on the last key.
    // PingPong at 1.25 is a quarter of the way back, at 0.75, and at 2.25 it is on its second way
    // out, at 0.25.
    const Case cases[] = {
        {"Once", WrapMode::Default, 0.5, 0.5f, true},
        {"Once", WrapMode::Default, 1.0, 1.0f, false},  // ends on its last pose
        {"Once", WrapMode::Default, 1.75, 1.0f, false},
        {"Default", WrapMode::Default, 1.0, 1.0f, false},
        {"Loop", WrapMode::Default, 1.0, 0.0f, true},
        {"Loop", WrapMode::Default, 2.25, 0.25f, true},
        {"PingPong", WrapMode::Default, 1.25, 0.75f, true},
        {"PingPong", WrapMode::Default, 2.25, 0.25f, true},
        {"ClampForever", WrapMode::Default, 1.75, 1.0f, true},
        {"Once", WrapMode::Loop, 1.25, 0.25f, true},  // the state's mode wins over the clip's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clipMode) + " t=" + std::to_string(c.t));
        World world;
        GameObject& go = world.createObject("A", nullptr, false);
        Animation& a = go.AddComponent<Animation>();
        test::setFields(a, {{"clip", rampClip("m", c.clipMode)}});
        a.state("m")->wrapMode = c.stateMode;
        world.awaken(go);
        for (int i = 0; i <= static_cast<int>(c.t / 0.25 + 0.5); ++i) test::frame(world, 0.25f);
        EXPECT_NEAR(go.transform().localPosition().x, c.x, 1e-5f);
        EXPECT_EQ(a.isPlaying(), c.playing);
        EXPECT_NEAR(a.state("m")->time(), c.playing ? c.t : 0.0, 1e-5) << "time runs on; a stopped clip is rewound";
    }
}

TEST(AnimEvents, FireOncePerPass) {
    struct Case {
        const char* mode;
        float dt;
        int frames;
        std::vector<std::string> calls;
    };
    // Both loop cases end at 2.5 s, ten steps of 0.25 or two of 1.25 after the frame at 0, and so
    // give the same eight calls. The ping-pong meets mid on the way out and back: start at 0, mid
    // at 0.5, end at 1, mid at 1.5, start at 2, mid at 2.5.
    const Case cases[] = {
        {"Loop", 0.25f, 11, {"start", "mid", "end", "start", "mid", "end", "start", "mid"}},
        // Steps longer than the clip still pass every event of every pass, in order.
        {"Loop", 1.25f, 3, {"start", "mid", "end", "start", "mid", "end", "start", "mid"}},
        // Each turn of a ping-pong is one crossing.
        {"PingPong", 0.25f, 11, {"start", "mid", "end", "mid", "start", "mid"}},
        {"Once", 0.25f, 11, {"start", "mid", "end"}},
        {"ClampForever", 0.25f, 11, {"start", "mid", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " dt=" + std::to_string(c.dt));
        World world;
        GameObject& go = world.createObject("A", nullptr, false);
        auto& g = go.AddComponent<AnimTestGauge>();
        Animation& a = go.AddComponent<Animation>();
        // The end event stands before mid in this list, so the expected calls also depend on
        // events firing by time and not by list order.
        json events = {{{"time", 0}, {"function", "Hit"}, {"arg", "start"}},
                       {{"time", 1}, {"function", "Hit"}, {"arg", "end"}},
                       {{"time", 0.5}, {"function", "Hit"}, {"arg", "mid"}}};
        test::setFields(a, {{"clip", rampClip("e", c.mode, events)}});
        world.awaken(go);
        for (int i = 0; i < c.frames; ++i) test::frame(world, c.dt);
        EXPECT_EQ(g.calls, c.calls);
    }
}

TEST_F(AnimPlayback, EventReceiversAreGuardedAndMissingOnesReported) {
    auto& second = root.AddComponent<AnimTestGauge>();
    json events = {{{"time", 0}, {"function", "Boom"}},
                   {{"time", 0}, {"function", "Hit"}, {"arg", "after"}},
                   {{"time", 0}, {"function", "NoSuchMethod"}}};
    log::setCapture(true);
    log::clearCaptured();
    start({{"clip", rampClip("r", "Once", events)}});
    run(1);
    log::setCapture(false);
    EXPECT_EQ(gauge.calls, std::vector<std::string>{"after"}) << "a throwing handler does not stop the others";
    EXPECT_EQ(second.calls, std::vector<std::string>{"after"}) << "every component with the method receives it";
    // Boom throws once in each of the two gauges, hence 2. NoSuchMethod is reported once for the
    // event and not once per component, hence 1.
    int boom = 0, noReceiver = 0;
    for (const auto& l : log::captured()) {
        boom += l.text.find("boom") != std::string::npos;
        noReceiver += l.text.find("'NoSuchMethod'") != std::string::npos && l.text.find("no receiver") != std::string::npos;
    }
    EXPECT_EQ(boom, 2);
    EXPECT_EQ(noReceiver, 1);
}

TEST_F(AnimPlayback, ActiveFlagAndComponentFieldCurves) {
    auto& dial = title.AddComponent<AnimTestGauge>();
    start({{"clip", json::parse(R"({
        "name": "show", "length": 1,
        "curves": [
            {"path": "Panel", "property": "active", "keys": [[0, 0], [0.5, 1]]},
            {"path": "Panel/Title", "component": "AnimTestGauge", "property": "fillAmount", "keys": [[0, 0], [1, 1]]},
            {"path": "Panel/Title", "component": "AnimTestGauge", "property": "color.a", "keys": [[0, 1], [1, 0]]},
            {"path": "Panel/Title", "component": "AnimTestGauge", "property": "anchoredPosition.y", "keys": [[0, 0], [1, 100]]},
            {"component": "AnimTestGauge", "property": "count", "keys": [[0, 0], [0.5, 3], [1, 10]]},
            {"component": "AnimTestGauge", "property": "flag", "keys": [[0, 0], [0.5, 1]]}
        ]})")}});
    runTo(0.25);
    EXPECT_FALSE(panel.activeSelf());
    // Title sits under the inactive Panel, yet its fields are still driven.
    EXPECT_FLOAT_EQ(dial.fillAmount, 0.25f);
    EXPECT_FLOAT_EQ(dial.color.a, 0.75f);
    EXPECT_FLOAT_EQ(dial.color.r, 1.f) << "other channels untouched";
    EXPECT_EQ(dial.anchoredPosition, Vector2(7.f, 25.f));
    // Blending would give 1.5 at 0.25 s and 6.5 at 0.75 s. Int, bool and active curves hold the
    // last key passed instead: count is 0 before the key at 0.5 and 3 from there until the key at
    // 1.
    EXPECT_EQ(gauge.count, 0);
    EXPECT_FALSE(gauge.flag);

    runTo(0.75);
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_TRUE(title.activeInHierarchy());
    EXPECT_FLOAT_EQ(dial.fillAmount, 0.75f);
    EXPECT_EQ(gauge.count, 3) << "int fields step";
    EXPECT_TRUE(gauge.flag);

    // A target freed mid-play is dropped; the rest keeps animating.
    w.destroy(title);
    // Rewinding breaks the link between shown_ and the playhead, so from here on use run() and not
    // runTo(). The three frames bring the clip at least to the key at 0.5 again, where count is 3
    // and the panel is on.
    anim.Rewind();
    run(3);
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_EQ(gauge.count, 3);
}

TEST_F(AnimPlayback, TransformCurvesKeepTheAxesTheyDoNotAnimate) {
    root.transform().setLocalEulerAngles({0.f, 30.f, 0.f});
    root.transform().setLocalPosition({1.f, 2.f, 3.f});
    start({{"clip", json::parse(R"({
        "name": "flip", "length": 1,
        "curves": [
            {"property": "localEulerAngles.x", "keys": [[0, 0], [1, 180]]},
            {"property": "localScale.y", "keys": [[0, 1], [1, 3]]},
            {"property": "localPosition.z", "keys": [[0, 0], [1, -4]]}
        ]})")}});
    // Past 90 degrees the angles read back from a rotation fold over; the pitch must go on.
    runTo(0.75, 0.125f);
    // 0.75 of the way to 180 is a pitch of 135. It is compared as a rotation because different
    // Euler triples can describe the same one.
    EXPECT_LT(quat::Angle(root.transform().localRotation(), quat::Euler(135.f, 30.f, 0.f)), 0.05f);
    EXPECT_EQ(root.transform().localScale(), Vector3(1.f, 2.5f, 1.f));
    EXPECT_EQ(root.transform().localPosition(), Vector3(1.f, 2.f, -3.f));
}

TEST(AnimTimeScale, FreezesUnlessUnscaled) {
    struct Case {
        const char* updateMode;
        float timeScale;
        float x;
    };
    // Four frames show three steps of 0.25 s, hence 0.75. Half scale makes that 0.375, and scale 0
    // holds the clip at 0 unless it runs on unscaled time.
    const Case cases[] = {{"Normal", 1.f, 0.75f}, {"Normal", 0.f, 0.f}, {"UnscaledTime", 0.f, 0.75f}, {"Normal", 0.5f, 0.375f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.updateMode) + " x" + std::to_string(c.timeScale));
        World world;
        world.time().timeScale = c.timeScale;
        GameObject& go = world.createObject("A", nullptr, false);
        Animation& a = go.AddComponent<Animation>();
        test::setFields(a, {{"clip", rampClip("p", "Loop")}, {"updateMode", c.updateMode}});
        world.awaken(go);
        for (int i = 0; i < 4; ++i) test::frame(world, 0.25f);
        EXPECT_FLOAT_EQ(go.transform().localPosition().x, c.x);
    }
}

TEST_F(AnimPlayback, DisabledComponentPausesWhereItIs) {
    // Disabled in the scene: nothing moves until the game enables it, then it plays from the
    // start; disabling again pauses it where it is.
    anim.setEnabled(false);
    start({{"clip", rampClip("s", "Once")}});
    // 42 lies outside the clip's range of 0 to 1, so a write by the disabled component would show.
    root.transform().setLocalPosition({42.f, 0.f, 0.f});
    run(3);
    EXPECT_FLOAT_EQ(x(), 42.f);
    EXPECT_FALSE(anim.isPlaying());
    anim.setEnabled(true);
    // The first frame after enabling shows 0, so three frames reach 0.5. The four disabled frames
    // below add nothing, and one more frame after enabling again gives 0.75.
    run(3);
    EXPECT_FLOAT_EQ(x(), 0.5f);
    anim.setEnabled(false);
    run(4);
    EXPECT_FLOAT_EQ(anim.state("s")->time(), 0.5f);
    anim.setEnabled(true);
    run(1);
    EXPECT_FLOAT_EQ(x(), 0.75f) << "resumes, not restarts";
}

TEST_F(AnimPlayback, PlayStopAndStates) {
    // Clip a moves x between 0 and 1 and clip b between 10 and 11, so x alone tells which clip is
    // driving.
    start({{"clip", rampClip("a", "Loop")},
           {"clips", json::array({json::parse(R"({"name": "b", "length": 1, "curves": [
                {"property": "localPosition.x", "keys": [[0, 10], [1, 11]]}]})")})},
           {"playAutomatically", true}});
    EXPECT_EQ(anim.GetClipCount(), 2);
    EXPECT_TRUE(anim.IsPlaying("a")) << "the default clip starts on enable";
    runTo(0.5);
    EXPECT_TRUE(anim.Play("a"));
    run(1);
    EXPECT_FLOAT_EQ(x(), 0.75f) << "playing a clip that plays already does not rewind it";
    anim.state("a")->setEnabled(false);
    run(2);
    EXPECT_FALSE(anim.isPlaying());
    EXPECT_FLOAT_EQ(anim.state("a")->time(), 0.75f) << "a state turned off pauses where it is";

    // Playing another clip stops and rewinds the one before, even though it stood paused at 0.75.
    EXPECT_TRUE(anim.Play("b"));
    EXPECT_FALSE(anim.IsPlaying("a"));
    EXPECT_FLOAT_EQ(anim.state("a")->time(), 0.f);
    // At speed 2 a frame of 0.25 s moves b by 0.5: two frames show 0 and 0.5, and two more reach
    // the end at 1 and stop it, leaving x on 11.
    anim.state("b")->speed = 2.f;
    run(2);
    EXPECT_FLOAT_EQ(x(), 10.5f);
    EXPECT_FLOAT_EQ(anim.state("b")->normalizedTime(), 0.5f);
    run(2);
    EXPECT_FALSE(anim.isPlaying());
    EXPECT_FLOAT_EQ(x(), 11.f);
    EXPECT_TRUE(anim.Play("b"));
    run(1);
    EXPECT_FLOAT_EQ(x(), 10.f) << "a finished clip plays again from the start";

    // By name, as buttons, delayed calls and events call them.
    EXPECT_TRUE(callMethod(anim, "Play", std::string("a")));
    EXPECT_TRUE(anim.IsPlaying("a"));
    EXPECT_TRUE(callMethod(anim, "Stop"));
    EXPECT_FALSE(anim.isPlaying());
    EXPECT_TRUE(callMethod(anim, "Play"));
    EXPECT_TRUE(anim.IsPlaying("a")) << "no name plays the default clip";

    EXPECT_FALSE(anim.Play("missing"));
    EXPECT_EQ(anim.state("missing"), nullptr);
    EXPECT_TRUE(anim.IsPlaying("a")) << "an unknown name changes nothing";
}

}  // namespace
}  // namespace zel
