// The preview camera's glide: still without a target, eases onto a new car without passing it,
// and comes to rest.
#include "garage/SmoothCamera2D.h"
#include "platform/app/frame.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// The camera stands 9 units in front of the cars' plane and glide->z is 9 too, so viewPoint()
// lands on that plane and its x compares directly with a car's x of 0 or 27.
struct PreviewCamera : ::testing::Test {
    World world;
    // Members initialise in declaration order, so the scope is entered before the first
    // createObject() and left before the world is destroyed.
    World::Scope scope{world};
    GameObject& cam = world.createObject("Cam");
    SmoothCamera2D* glide = nullptr;
    GameObject& carA = world.createObject("CarA");
    GameObject& carB = world.createObject("CarB");
    void SetUp() override {
        cam.AddComponent<Camera>();
        glide = &cam.AddComponent<SmoothCamera2D>();
        glide->x = glide->y = 0.5f;
        glide->z = 9.f;
        cam.transform().setPosition({0, 2, -9});
        carA.transform().setPosition({0, 2, 0});
        carB.transform().setPosition({27, 2, 0});
    }
    // Where the view point lies now.
    Vector3 viewPoint() { return cam.GetComponent<Camera>()->ViewportToWorldPoint({0.5f, 0.5f, 9.f}); }
};

TEST_F(PreviewCamera, StaysWithoutATarget) {
    runHeadlessFrames(world, 60);
    EXPECT_EQ(cam.transform().position(), Vector3(0, 2, -9));
}

TEST_F(PreviewCamera, GlidesOntoTheNewCarWithoutPassingIt) {
    glide->target = &carA;
    runHeadlessFrames(world, 30);
    glide->target = &carB;
    float last = viewPoint().x, fastest = 0;
    int speedingUp = 0, slowingDown = 0;
    float lastStep = 0;
    for (int i = 0; i < 240; ++i) {
        runHeadlessFrames(world, 1);
        const float x = viewPoint().x;
        EXPECT_LE(x, 27.f + 1e-3f) << "frame " << i << ": never past the car";
        EXPECT_GE(x, last - 1e-4f) << "frame " << i << ": never back";
        // Each of the 240 steps falls in one counter. A step has to grow by more than 1e-5 to
        // count as speeding up, so equal steps and those at rest count as slowing down.
        const float step = x - last;
        (step > lastStep + 1e-5f ? speedingUp : slowingDown) += 1;
        fastest = std::max(fastest, step);
        lastStep = step;
        last = x;
    }
    EXPECT_GT(speedingUp, 1) << "it eases out";
    EXPECT_GT(slowingDown, 10) << "and in";
    EXPECT_NEAR(viewPoint().x, 27.f, 1e-3f);
    EXPECT_LT(glm::length(glide->velocity), 1e-3f) << "at rest";
    EXPECT_NEAR(cam.transform().position().y, 2.f, 1e-3f) << "a car at the camera's height stays centred";
}

// The rig at (5, 0, 0) and the local offset (0, 1, 0) put the child at (5, 1, 0). The first frame
// detaches it, and the world position has to survive that. The child is created asleep so that
// both components are on it before awaken().
TEST_F(PreviewCamera, StartsOnItsOwnInWorldSpace) {
    GameObject& rig = world.createObject("Rig");
    rig.transform().setPosition({5, 0, 0});
    GameObject& child = world.createObject("Child", &rig.transform(), false);
    child.transform().setLocalPosition({0, 1, 0});
    child.AddComponent<Camera>();
    child.AddComponent<SmoothCamera2D>();
    world.awaken(child);
    runHeadlessFrames(world, 1);
    EXPECT_EQ(child.transform().parent(), nullptr);
    EXPECT_EQ(child.transform().position(), Vector3(5, 1, 0));
}

}  // namespace
}  // namespace zel
