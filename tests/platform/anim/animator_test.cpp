/*
 * Drives an Animator through a two-state set and checks which state it is in, how far along it is,
 * and the x position its clips write. The fixture builds one object in its own world. start()
 * loads the states and awakens the object, then run() steps quarter-second frames, so start() has
 * to come before run(). The clip's event calls back into a listener on the same object, which
 * records what it hears.
 */
#include "platform/anim/animator.h"

#include <gtest/gtest.h>

#include "anim_test_util.h"

namespace zel {
namespace {

using nlohmann::json;

struct AnimTestListener : Component {
    std::vector<std::string> calls;
    void Hit(const std::string& arg) { calls.push_back(arg); }
};
// Registration makes Hit callable by name, which is how the clip's event reaches it.
ZEL_COMPONENT(AnimTestListener, "AnimTestListener") { t.method("Hit", &AnimTestListener::Hit); }

// intro: x 0 -> 1 once, then idle; idle: x 5 -> 6 looping at double speed.
const char* kStates = R"({"states": [
    {"name": "intro", "next": "idle", "clip": {"name": "intro", "length": 1,
        "curves": [{"property": "localPosition.x", "keys": [[0, 0], [1, 1]]}],
        "events": [{"time": 1, "function": "Hit", "arg": "intro done"}]}},
    {"name": "idle", "speed": 2, "clip": {"name": "idle", "length": 1, "wrapMode": "Loop",
        "curves": [{"property": "localPosition.x", "keys": [[0, 5], [1, 6]]}]}}
]})";

class AnimAnimator : public ::testing::Test {
protected:
    World w;
    // The object is awakened only in start(), once the animator's fields are set.
    GameObject& go = w.createObject("Hero", nullptr, false);
    AnimTestListener& listener = go.AddComponent<AnimTestListener>();
    Animator& animator = go.AddComponent<Animator>();

    void start(json extra = json::object()) {
        json fields = json::parse(kStates);
        // update() replaces whole top-level keys, so extra can add a speed or default state next
        // to the states but does not merge into them.
        fields.update(extra);
        test::setFields(animator, fields);
        w.awaken(go);
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i) test::frame(w, 0.25f);
    }
    float x() const { return go.transform().localPosition().x; }
};

TEST_F(AnimAnimator, EntersTheDefaultStateAndMovesOnAtExitTime) {
    start();
    EXPECT_EQ(animator.currentState(), "intro") << "no default named: the first state";
    // The first frame samples time 0, so three frames of 0.25 s reach 0.5, not 0.75.
    run(3);
    EXPECT_FLOAT_EQ(x(), 0.5f);
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 0.5f);

    run(2);  // reaches 1.0: the intro's end event, then idle from its start
    EXPECT_TRUE(animator.IsInState("idle"));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"intro done"});
    EXPECT_FLOAT_EQ(x(), 5.f);
    run(1);
    EXPECT_FLOAT_EQ(x(), 5.5f) << "state speed 2";
    // Two frames add 2 * 0.25 * 2 = 1.0 to the earlier 0.5. Normalized time keeps counting past 1
    // while the sampled position wraps.
    run(2);
    EXPECT_FLOAT_EQ(animator.normalizedTime(), 1.5f) << "a looping state wraps";
    EXPECT_FLOAT_EQ(x(), 5.5f);

    EXPECT_TRUE(callMethod(animator, "Play", std::string("intro")));
    run(1);
    EXPECT_TRUE(animator.IsInState("intro"));
    EXPECT_FLOAT_EQ(x(), 0.f);
    animator.Play("nowhere");
    EXPECT_TRUE(animator.IsInState("intro")) << "an unknown state changes nothing";
}

TEST_F(AnimAnimator, EnablingEntersTheDefaultUnlessPlayChoseAState) {
    start({{"defaultState", "idle"}, {"speed", 0.5}});
    EXPECT_TRUE(animator.IsInState("idle"));
    // 0.5 * 2 gives a net speed of 1. One frame samples the start and the next moves on by 0.25.
    run(2);
    EXPECT_FLOAT_EQ(x(), 5.25f) << "component speed times state speed";

    animator.setEnabled(false);
    run(2);
    EXPECT_FLOAT_EQ(x(), 5.25f) << "disabled: paused";
    animator.setEnabled(true);
    EXPECT_TRUE(animator.IsInState("idle"));
    EXPECT_FLOAT_EQ(animator.stateTime(), 0.f) << "enabling starts the default state afresh";

    animator.setEnabled(false);
    animator.Play("intro");
    animator.setEnabled(true);
    EXPECT_TRUE(animator.IsInState("intro"));
}

}  // namespace
}  // namespace zel
