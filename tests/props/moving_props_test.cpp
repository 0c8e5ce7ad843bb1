// Moving obstacles on hand-made worlds: blocks, arrows, balls and the looping clips.
#include "platform/anim/animation.h"
#include "platform/app/frame.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/render_components.h"
#include "props/MoveArrow.h"
#include "props/ball.h"
#include "props/rolling_clips.h"
#include "props/rotate_.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// Each test builds props in its own empty world, steps that world with headless frames of 1/60 s,
// and compares the outcome with values worked out by hand. Components take their settings after
// being added but before the first frame, so the first update already sees them. Motion is read
// back from transforms, texture offsets and animation states. Where an event matters more than the
// physics behind it, a test calls the collision handler directly with a hand-filled Collision.
struct Props : ::testing::Test {
    World w;
    void frames(int n) { runHeadlessFrames(w, n); }
    rotate_& block(const std::string& name, rotate_::status mode) {
        auto& r = w.createObject(name).AddComponent<rotate_>();
        r.obj_status = mode;
        return r;
    }
};

TEST_F(Props, BlocksSpinBobAndEaseByTheirMode) {
    rotate_& spin = block("Spin", rotate_::rotate);
    // 90 degrees a second over the 30 frames below gives 45 degrees.
    spin.y = 90;  // degrees per second about its own up axis
    spin.transform().setEulerAngles({0, 0, 90});  // on its side: its own up axis is the world's -x
    rotate_& bob = block("Bob", rotate_::move);
    bob.ping_pong_val = 2;
    bob.center_val = 5;
    rotate_& ease = block("Ease", rotate_::move_once);
    ease.y = 10;
    // Rates on all three axes make sure that any movement or turn the unknown mode caused would
    // show.
    rotate_& odd = block("Odd", static_cast<rotate_::status>(7));
    odd.x = odd.y = odd.z = 100;
    frames(30);  // half a second

    // Spun 45° about its own (tilted) up axis.
    const Vector3 e = spin.transform().eulerAngles();
    // The spin is multiplied on the right of the tilt, which makes it a turn about the block's own
    // axis. Comparing quaternions by angle avoids Euler triples that differ yet describe the same
    // pose.
    EXPECT_NEAR(quat::Angle(spin.transform().rotation(), quat::Euler(0, 0, 90) * quat::Euler(0, 45, 0)), 0.f, 0.5f)
        << e.x << " " << e.y << " " << e.z;
    // Bobbing: the ping-pong of the game clock times the rate.
    const float t = Time::time() * bob.speed;
    // center_val is the low end of the travel, not its middle: y runs from 5 up to 7 and back. A
    // clock value of 3 would give PingPong(3, 2) = 1, so y = 6.
    EXPECT_NEAR(bob.transform().position().y, 5 + mathf::PingPong(t, 2), 1e-4f);
    // Easing waits for its flag.
    EXPECT_EQ(ease.transform().position().y, 0.f);
    ease.move_once_ = true;
    frames(1);
    const float first = ease.transform().position().y;
    // One frame covers 10 × 1/60 × 1.2 = 0.2 of the way.
    EXPECT_NEAR(first, 10 * (1.f / 60) * 1.2f, 1e-4f);
    frames(600);
    EXPECT_NEAR(ease.transform().position().y, 10.f, 0.01f);
    // An unknown mode does nothing.
    EXPECT_EQ(odd.transform().position(), vec::zero);
    EXPECT_NEAR(quat::Angle(odd.transform().rotation(), quat::identity()), 0.f, 1e-4f);
}

TEST_F(Props, BobbingBlocksMadeAtDifferentTimesMoveInStepAndAPauseStopsEverything) {
    rotate_& early = block("Early", rotate_::move);
    early.ping_pong_val = 3;
    // A bob timed from its own creation would leave the second block 47 frames behind the first.
    // Both read the game clock, so their heights agree.
    frames(47);
    rotate_& late = block("Late", rotate_::move);
    late.ping_pong_val = 3;
    rotate_& spin = block("Spin", rotate_::rotate);
    spin.z = 50;
    frames(2);
    EXPECT_FLOAT_EQ(early.transform().position().y, late.transform().position().y);
    const Quaternion q = spin.transform().rotation();
    const float y = late.transform().position().y;
    Time::setTimeScale(0);
    frames(30);
    // Exact equality holds because a time scale of 0 adds nothing to the clock or to the frame's
    // step.
    EXPECT_EQ(late.transform().position().y, y);
    EXPECT_EQ(spin.transform().rotation(), q);
    EXPECT_EQ(spin.delta_val, 0.f);
}

// ping_pong_val keeps its default here. A plain ping-pong over a length of 0 divides by zero, and
// the resulting NaN would fail the comparison with 4.
TEST_F(Props, ABobWithNoTravelStaysAtItsCentre) {
    rotate_& flat = block("Flat", rotate_::move);
    flat.center_val = 4;
    frames(3);
    EXPECT_EQ(flat.transform().position().y, 4.f);
}

TEST_F(Props, ArrowsScrollTheirOwnTextureEitherWay) {
    auto make = [&](const char* name, float speed) -> MeshRenderer& {
        auto& go = w.createObject(name);
        go.AddComponent<MeshFilter>().setPrimitive("quad");
        auto& r = go.AddComponent<MeshRenderer>();
        // A start away from zero shows what the arrow keeps: x scrolls on from 0.5, while y is set
        // to 0.
        r.material.textureOffset = {0.5f, 0.3f};
        go.AddComponent<MoveArrow>().speed = speed;
        return r;
    };
    MeshRenderer& fwd = make("Fwd", 2);
    MeshRenderer& back = make("Back", -1);
    frames(31);  // 30 frames of scrolling after the first
    // Positive speed lowers the offset, and it isn't wrapped into 0..1: 0.5 - 31 × 2/60 is about
    // -0.533. The other arrow ends near 1.017, so the two don't share one material.
    EXPECT_NEAR(fwd.material.textureOffset.x, 0.5f - 31 * 2.f / 60, 1e-4f);
    EXPECT_EQ(fwd.material.textureOffset.y, 0.f);
    EXPECT_NEAR(back.material.textureOffset.x, 0.5f + 31 * 1.f / 60, 1e-4f);
}

TEST_F(Props, BallsVanishOnlyAtTheWorldBounds) {
    auto& b = w.createObject("Ball");
    b.AddComponent<SphereCollider>();
    b.AddComponent<Rigidbody>();
    auto& comp = b.AddComponent<ball>();
    auto& road = w.createObject("Road");
    auto& bounds = w.createObject("Bounds");
    bounds.setTag("WorldBounds");
    // Just the object that was hit is filled in, and the untagged road must leave the ball active.
    Collision hitRoad;
    hitRoad.gameObject = &road;
    comp.onCollisionEnter(hitRoad);
    EXPECT_TRUE(b.activeSelf());
    // The bounds are trigger volumes: a ball falling through one is gone for the level.
    bounds.transform().setPosition({0, -20, 0});
    auto& vol = bounds.AddComponent<BoxCollider>();
    vol.setSize({50, 2, 50});
    vol.setIsTrigger(true);
    // The top of the volume lies 19 m down, about 2 s of free fall, and 150 frames give 2.5 s. At
    // that speed the ball moves well under half a metre a step, so it can't skip a volume 2 m
    // thick.
    frames(150);
    EXPECT_FALSE(b.activeSelf());
}

TEST_F(Props, TrunksAndBladesLoopTheirClipAtTheirSpeed) {
    auto clip = [](const char* name) {
        // The clip lasts one second and is authored to play once, so any looping has to come from
        // the component under test.
        return AnimationClip::fromJson({{"name", name},
                                        {"wrapMode", "Once"},
                                        {"curves", {{{"property", "localPosition.x"}, {"keys", {{0, 0}, {1, 1}}}}}}});
    };
    // Set up as a scene would, before the objects come alive.
    auto& trunk = w.createObject("Trunk");
    trunk.SetActive(false);
    trunk.AddComponent<Animation>().clip = clip("trunk_col2");
    trunk.AddComponent<rolldown>().speed = 2;
    auto& blade = w.createObject("Blade");
    blade.SetActive(false);
    blade.AddComponent<Animation>().clip = clip("blade_col1");
    blade.AddComponent<rollside>().speed = 0.5f;
    trunk.SetActive(true);
    blade.SetActive(true);
    frames(1);
    AnimationState* t = trunk.GetComponent<Animation>()->state("trunk_col2");
    AnimationState* s = blade.GetComponent<Animation>()->state("blade_col1");
    // Stops here if either state is missing, as both pointers are dereferenced next.
    ASSERT_TRUE(t && s);
    EXPECT_EQ(t->wrapMode, WrapMode::Loop);
    EXPECT_EQ(t->speed, 2.f);
    EXPECT_EQ(s->wrapMode, WrapMode::Loop);
    EXPECT_EQ(s->speed, 0.5f);
    // At speed 2, these 1.5 s run through the one-second clip three times.
    frames(90);  // a Once clip would have stopped long ago
    EXPECT_TRUE(trunk.GetComponent<Animation>()->isPlaying());
}

}  // namespace
}  // namespace zel
