// A transform keeps its world pose between changes: whatever changes a local value anywhere above
// it (every setter, a new parent, a sibling order) must be seen on the next read below.
#include "platform/core/world.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zel;

namespace {

// The world pose composed from the local values alone, as the hierarchy stands now (and where a
// point given in the transform's own frame lands).
struct Pose {
    // The defaults are the neutral pose, so the first pass of composed yields exactly the
    // transform's own local values.
    Vector3 position{0.f};
    Quaternion rotation = quat::identity();
    Vector3 scale{1.f};
};

// Walks from the transform up to its root and wraps the result so far in each level's scale, then
// rotation, then translation. For the leaf of a fresh Chain, (1, 0, 0) is doubled by mid to (2, 0,
// 0) and moved to (2, 1, 4); the root's 30 degree turn and offset then give about (4.73, 3, 5.46).
// Only local values are read, so a stale world pose cannot leak into the expected one.
Pose composed(const Transform& t, const Vector3& at = Vector3(0.f)) {
    Pose p;
    p.position = at;
    for (const Transform* x = &t; x; x = x->parent()) {
        p.position = x->localPosition() + x->localRotation() * (x->localScale() * p.position);
        p.rotation = x->localRotation() * p.rotation;
        // Scales multiply per axis without regard to rotation, which is the value lossyScale is
        // compared with.
        p.scale = x->localScale() * p.scale;
    }
    return p;
}

// Checks each way of reading the world pose against the composed one: position, rotation, scale, a
// point taken to world space and the same point taken back.
void expectCurrent(const Transform& t, const char* what) {
    const Pose want = composed(t);
    const Vector3 p = t.position();
    const Quaternion q = t.rotation();
    const Vector3 s = t.lossyScale();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(p[i], want.position[i], 1e-4f) << what << " position " << i;
        EXPECT_NEAR(s[i], want.scale[i], 1e-5f) << what << " scale " << i;
    }
    // A quaternion and its negative are the same rotation, so the absolute dot product is compared
    // with 1, not the components.
    EXPECT_GT(std::fabs(glm::dot(q, want.rotation)), 1.f - 1e-5f) << what << " rotation";
    const Vector3 viaMatrix = t.TransformPoint({0.5f, -1, 2});
    const Vector3 viaPose = composed(t, {0.5f, -1, 2}).position;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(viaMatrix[i], viaPose[i], 1e-4f) << what << " point " << i;
    // The input is the composed point, not the one TransformPoint returned; a stale matrix and an
    // equally stale inverse would otherwise cancel out and pass.
    const Vector3 back = t.InverseTransformPoint(viaPose);  // the inverse follows the pose too
    const Vector3 local{0.5f, -1, 2};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], local[i], 1e-4f) << what << " back to local " << i;
}

// A chain of three, plus a separate root to move things under. Members are initialised in the
// order declared, so the world has to stay first: the scope and the transforms are made from it.
struct Chain {
    World world;
    World::Scope scope{world};
    Transform& root = world.createObject("Root").transform();
    Transform& mid = world.createObject("Mid", &root).transform();
    Transform& leaf = world.createObject("Leaf", &mid).transform();
    Transform& other = world.createObject("Other").transform();
    Chain() {
        root.setLocalPosition({1, 2, 3});
        root.setLocalEulerAngles({0, 30, 0});
        mid.setLocalPosition({0, 1, 4});
        mid.setLocalScale({2, 2, 2});
        leaf.setLocalPosition({1, 0, 0});
        leaf.setLocalEulerAngles({10, 0, 0});
        other.setLocalPosition({-5, 0, 0});
        other.setLocalEulerAngles({0, 0, 45});
        // Uneven on purpose of the reparenting cases: keeping a pose below this parent needs new
        // local scales, not just a new position and rotation.
        other.setLocalScale({1, 3, 1});
    }
};

}  // namespace

TEST(TransformPose, EveryChangeAboveIsSeenBelowAWarmPose) {
    struct Case {
        const char* what;
        std::function<void(Chain&)> change;
    };
    const Case cases[] = {
        {"root local position", [](Chain& c) { c.root.setLocalPosition({4, 0, 0}); }},
        {"root local rotation", [](Chain& c) { c.root.setLocalRotation(quat::Euler(0, 0, 90)); }},
        {"root local euler", [](Chain& c) { c.root.setLocalEulerAngles({45, 0, 0}); }},
        {"mid local scale", [](Chain& c) { c.mid.setLocalScale({1, 0.5f, 3}); }},
        {"mid world position", [](Chain& c) { c.mid.setPosition({9, 9, 9}); }},
        {"mid world rotation", [](Chain& c) { c.mid.setRotation(quat::Euler(0, 90, 0)); }},
        {"mid pose together", [](Chain& c) { c.mid.setPositionAndRotation({0, -3, 0}, quat::Euler(20, 0, 0)); }},
        {"mid translate local", [](Chain& c) { c.mid.Translate({0, 0, 1}, false); }},
        {"root rotate local", [](Chain& c) { c.root.Rotate({0, 15, 0}, false); }},
        {"root rotate world", [](Chain& c) { c.root.Rotate({15, 0, 0}, true); }},
        {"mid rotate around", [](Chain& c) { c.mid.RotateAround({0, 0, 0}, {0, 1, 0}, 60); }},
        {"mid look at", [](Chain& c) { c.mid.LookAt({10, 0, 10}, vec::up); }},
        {"mid reparented keeping its pose", [](Chain& c) { c.mid.setParent(&c.other, true); }},
        {"mid reparented keeping its locals", [](Chain& c) { c.mid.setParent(&c.other, false); }},
        {"mid made a root keeping its pose", [](Chain& c) { c.mid.setParent(nullptr, true); }},
        {"mid made a root keeping its locals", [](Chain& c) { c.mid.setParent(nullptr, false); }},
        {"leaf moved under another root", [](Chain& c) { c.leaf.setParent(&c.other, false); }},
        {"root twice, nothing read between", [](Chain& c) {
             // The second setter meets poses below that are already out of date and not read
             // since. The leaf must end up following 6, not 5.
             c.root.setLocalPosition({0, 5, 0});
             c.root.setLocalPosition({0, 6, 0});
         }},
        {"root then mid, nothing read between", [](Chain& c) {
             // Mid is already out of date through the root when its own local value changes, and
             // the leaf has to show both changes.
             c.root.setLocalEulerAngles({0, 0, 30});
             c.mid.setLocalPosition({2, 2, 2});
         }},
        {"mid read, then root changed", [](Chain& c) {
             (void)c.mid.position();
             c.root.setLocalScale({0.5f, 1, 1});
         }},
    };
    for (const Case& k : cases) {
        // A fresh chain for each case, so no case sees the changes of another.
        Chain c;
        for (Transform* t : {&c.root, &c.mid, &c.leaf}) (void)t->worldToLocalMatrix();  // warm every pose and inverse
        const uint32_t leafSerial = c.leaf.poseSerial();
        k.change(c);
        // The other root is checked as well, since some cases hang part of the chain below it.
        for (Transform* t : {&c.root, &c.mid, &c.leaf, &c.other}) expectCurrent(*t, k.what);
        // Every case moves the leaf: whoever kept its serial must look again.
        EXPECT_NE(c.leaf.poseSerial(), leafSerial) << k.what;
    }
}

TEST(TransformPose, TheSerialStaysWhileNothingAboveChanges) {
    Chain c;
    // Taken before the read below, so the test also covers that reading a pose does not raise its
    // serial.
    const uint32_t leaf = c.leaf.poseSerial(), other = c.other.poseSerial();
    (void)c.leaf.position();
    c.leaf.setLocalPosition(c.leaf.localPosition());  // the same value: no change
    c.other.setLocalPosition({7, 7, 7});             // another branch
    EXPECT_EQ(c.leaf.poseSerial(), leaf);
    EXPECT_NE(c.other.poseSerial(), other);
}

TEST(TransformPose, ReparentingKeepsTheWorldPoseWhenAsked) {
    Chain c;
    const Vector3 p = c.leaf.position();
    const Quaternion q = c.leaf.rotation();
    const Vector3 s = c.leaf.lossyScale();
    // Keeping the world pose means new local values. The leaf's world scale of 2 on each axis, for
    // example, needs a local scale of (2, 2/3, 2) below a parent scaled (1, 3, 1).
    c.leaf.setParent(&c.other, true);
    expectCurrent(c.leaf, "under other");
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(c.leaf.position()[i], p[i], 1e-4f);
        EXPECT_NEAR(c.leaf.lossyScale()[i], s[i], 1e-4f);
    }
    EXPECT_GT(std::fabs(glm::dot(c.leaf.rotation(), q)), 1.f - 1e-5f);
    // Then the old parent moves: the leaf no longer follows it, its new one it does.
    c.mid.setLocalPosition({50, 0, 0});
    EXPECT_NEAR(c.leaf.position().x, p.x, 1e-4f);
    // Compared with the composed pose, because the leaf's world position is now meant to change.
    c.other.setLocalPosition({-6, 0, 0});
    expectCurrent(c.leaf, "new parent moved");
}

TEST(TransformPose, AnObjectCreatedUnderAMovedParentStartsWhereTheParentIs) {
    Chain c;
    (void)c.leaf.position();
    // The leaf was read just before, so its kept pose is out of date when the new child is created
    // below it. The child must not start from that old pose.
    c.root.setLocalPosition({100, 0, 0});
    Transform& late = c.world.createObject("Late", &c.leaf).transform();
    expectCurrent(late, "late child");
    // A new object has neutral local values and so sits exactly on its parent.
    EXPECT_NEAR(late.position().x, c.leaf.position().x, 1e-4f);
}
