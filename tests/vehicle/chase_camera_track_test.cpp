// The chase camera on the test track at 60 frames a second: the car stays framed in the lower
// middle of the view, steady in it, and the world slides past evenly from frame to frame (the
// camera follows the car's interpolated pose after the physics, not the 50 physics steps a
// second, which 60 frames would show as a stutter).
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/scene/scene_manager.h"
#include "vehicle/TorqCarCamera.h"
#include "vehicle/TorqCarControllerV2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zel {
namespace {

struct Framing {
    float minX = 1, maxX = 0, minY = 1, maxY = 0;
    float worstJump = 0;  // largest change of the car's place in the view from one frame to the next
    float speed = 0;      // at the end
    // Largest change of the camera's travel from one frame to the next, as a share of its mean
    // travel per frame: the stutter of the world seen past the car.
    float unevenness = 0;
};

// Drives the track for `seconds` with the throttle held (steering for part of the way), and
// measures where the car is in the view from `from` seconds on.
Framing drive(bool interpolate, float seconds, float from, bool turn) {
    World w;
    setAssetsDir(ZEL_SOURCE_ASSETS);
    w.service<SceneManager>().loadBuildTable();
    w.service<SceneManager>().loadNow("TestTrack");
    auto* car = w.findObjectOfType<TorqCarControllerV2>();
    auto* chase = w.findObjectOfType<TorqCarCamera>();
    Framing f;
    if (!car || !chase) {
        ADD_FAILURE() << "no car or chase camera on the test track";
        return f;
    }
    car->gameObject().GetComponent<Rigidbody>()->interpolation =
        interpolate ? RigidbodyInterpolation::Interpolate : RigidbodyInterpolation::None;
    auto& input = w.service<InputSystem>();
    input.setKey("up", true);
    Camera* cam = chase->gameObject().GetComponent<Camera>();
    Vector3 last(-1.f);
    std::vector<float> travel;
    Vector3 lastCam = cam->transform().position();
    const int frames = static_cast<int>(seconds * 60);
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / 60.f;
        if (turn && std::fabs(t - (from + 1.f)) < 0.01f) input.setKey("left", true);
        if (turn && std::fabs(t - (from + 2.2f)) < 0.01f) input.setKey("left", false);
        runHeadlessFrames(w, 1);
        const Vector3 camPos = cam->transform().position();
        const float moved = glm::length(camPos - lastCam);
        lastCam = camPos;
        if (t < from) continue;
        travel.push_back(moved);
        // The middle of the car's body, as the camera's view sees it.
        const Vector3 p = cam->WorldToViewportPoint(car->transform().TransformPoint({0, 0.6f, 0}));
        f.minX = std::min(f.minX, p.x);
        f.maxX = std::max(f.maxX, p.x);
        f.minY = std::min(f.minY, p.y);
        f.maxY = std::max(f.maxY, p.y);
        if (last.x >= 0) f.worstJump = std::max(f.worstJump, glm::length(Vector2(p - last)));
        last = p;
    }
    f.speed = car->speed;
    float mean = 0;
    for (float d : travel) mean += d / static_cast<float>(travel.size());
    for (size_t i = 1; i < travel.size(); ++i)
        f.unevenness = std::max(f.unevenness, std::fabs(travel[i] - travel[i - 1]) / mean);
    return f;
}

TEST(ChaseCameraOnTrack, TheCarStaysFramedInTheLowerMiddleWithoutShaking) {
    // From 5 s on the car is well under way, past second gear.
    const Framing straight = drive(true, 12, 5, false);
    EXPECT_GT(straight.speed, 80.f);
    EXPECT_GT(straight.minX, 0.45f);
    EXPECT_LT(straight.maxX, 0.55f);
    EXPECT_GT(straight.minY, 0.15f);
    EXPECT_LT(straight.maxY, 0.5f);
    EXPECT_LT(straight.worstJump, 0.004f);
    EXPECT_LT(straight.unevenness, 0.05f);

    // Through a turn the car swings off the middle but stays in view, still smoothly.
    const Framing turning = drive(true, 10, 5, true);
    EXPECT_GT(turning.minX, 0.15f);
    EXPECT_LT(turning.maxX, 0.85f);
    EXPECT_GT(turning.minY, 0.1f);
    EXPECT_LT(turning.maxY, 0.6f);
    EXPECT_LT(turning.worstJump, 0.01f);
    EXPECT_LT(turning.unevenness, 0.1f);
}

TEST(ChaseCameraOnTrack, WithoutInterpolationTheSameDriveShakes) {
    // The measure above is sharp enough to see the stutter of 50 steps shown at 60 frames.
    const Framing smooth = drive(true, 12, 5, false);
    const Framing rough = drive(false, 12, 5, false);
    EXPECT_GT(rough.unevenness, 0.5f);
    EXPECT_GT(rough.unevenness, 10 * smooth.unevenness);
}

}  // namespace
}  // namespace zel
