// The gameplay cameras on hand-made worlds: the chase camera's figures, the camera list and the
// motion blur outside play.
#include "garage/Store_Manager.h"
#include "platform/app/frame.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/render_components.h"
#include "vehicle/Camera_RectUp.h"
#include "vehicle/TorqCarCamera.h"
#include "vehicle/TorqCarCameraConfig.h"
#include "vehicle/car_test_level.h"
#include "vehicle/followMainCam.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

struct ChaseRig {
    World w;
    GameObject* car = nullptr;
    Rigidbody* rb = nullptr;
    TorqCarCamera* chase = nullptr;
    Camera* cam = nullptr;

    explicit ChaseRig(int carIndex = 0) {
        // Set before the chase camera is added, because the camera's distance, height and damping
        // are chosen by this number.
        Store_Manager::current_vehicle_no = carIndex;
        car = &w.createObject("Car");
        car->setTag("Player");
        car->AddComponent<BoxCollider>().setSize({1.8f, 1, 4});
        rb = &car->AddComponent<Rigidbody>();
        // There is no ground here, so gravity would make the car fall. With rotation frozen as
        // well, it keeps facing +Z and the expected angles hold.
        rb->useGravity = false;
        rb->constraints = FreezeRotation;
        auto& camGo = w.createObject("Main Camera");
        camGo.setTag("MainCamera");
        camGo.transform().setPosition({0, 3, -8});
        cam = &camGo.AddComponent<Camera>();
        chase = &camGo.AddComponent<TorqCarCamera>();
    }
    // The number is global and would otherwise carry over into the next test.
    ~ChaseRig() { Store_Manager::current_vehicle_no = 0; }
    // Frames with the car held at a velocity.
    void drive(Vector3 velocity, int n) {
        for (int i = 0; i < n; ++i) {
            // Written again before each frame, so whatever physics does to the velocity in one
            // frame does not build up over a long drive.
            rb->setVelocity(velocity);
            runHeadlessFrames(w, 1);
        }
    }
};

TEST(ChaseCamera, TheTallCarsAreWatchedFromHigherUp) {
    struct Case {
        int car;
        float distance, height, heightDamping;
    };
    // Cars 4 and 5 get the raised view. Cars 3 and 9 lie on either side of them and must keep the
    // ordinary figures.
    for (Case c : {Case{0, 6, 2, 2}, Case{3, 6, 2, 2}, Case{4, 6, 3.9f, 0.8f}, Case{5, 6, 3.9f, 0.8f}, Case{9, 6, 2, 2}}) {
        ChaseRig r(c.car);
        runHeadlessFrames(r.w, 1);
        EXPECT_EQ(r.chase->distance, c.distance) << c.car;
        EXPECT_EQ(r.chase->height, c.height) << c.car;
        EXPECT_EQ(r.chase->heightDamping, c.heightDamping) << c.car;
    }
}

TEST(ChaseCamera, InertUntilItFindsTheCarTwoAndAHalfSecondsIn) {
    ChaseRig r;
    // At 60 frames a second 149 frames are 2.48 s, just short of the search. The two frames added
    // below make 2.52 s, just past it.
    r.drive({0, 0, 0}, 149);
    EXPECT_FALSE(r.chase->playerCar);
    EXPECT_EQ(r.cam->transform().position(), Vector3(0, 3, -8));
    r.drive({0, 0, 0}, 2);
    EXPECT_EQ(r.chase->playerCar.get(), r.car);
    EXPECT_EQ(r.chase->playerRigid.get(), r.rb);
    r.drive({0, 0, 0}, 240);
    // At rest: 6 behind, a unit below the full height, looking at the car.
    const Vector3 p = r.cam->transform().position();
    EXPECT_NEAR(p.z, -6.f, 0.05f);
    EXPECT_NEAR(p.y, 1.f, 0.05f);
    EXPECT_NEAR(r.cam->fieldOfView, 50.f, 1e-3f);
}

TEST(ChaseCamera, FieldOfViewAndRollFollowSpeedAndDrift) {
    ChaseRig r;
    r.drive({0, 0, 0}, 151);
    // Camera speed 75 (25 units a second) on the car's forward axis.
    r.drive({0, 0, 25}, 30);
    EXPECT_NEAR(r.cam->fieldOfView, 60.f, 1e-3f);
    // A hard sideways slide: the drift reaches its limit, the roll stays within 10°.
    r.drive({40, 0, 10}, 300);
    EXPECT_NEAR(r.chase->tiltAngle, -35.f, 0.1f);
    const float roll = r.cam->transform().eulerAngles().z;
    // Euler angles read from 0 to 360 here, so a roll of -10° comes back as 350.
    EXPECT_NEAR(roll, 350.f, 0.01f);
    // The mirrored slide starts from the opposite limit, so the tilt has to swing through 70°
    // before it settles.
    r.drive({-40, 0, 10}, 300);
    EXPECT_NEAR(r.chase->tiltAngle, 35.f, 0.1f);
    EXPECT_NEAR(r.cam->transform().eulerAngles().z, 10.f, 0.01f);
}

TEST(ChaseCamera, TurnsRoundOnlyWhenReversingFast) {
    struct Case {
        float back;     // units a second, backwards
        bool turned;
    };
    // The turning point lies between these two speeds; 2 must still count as slow reversing.
    for (Case c : {Case{2, false}, Case{5, true}}) {
        ChaseRig r;
        r.drive({0, 0, 0}, 151);
        r.drive({0, 0, -c.back}, 900);
        const float heading = r.cam->transform().eulerAngles().y;
        // DeltaAngle takes the short way round, so a heading of 181 or -179 is 1° off and not
        // nearly a full turn.
        const float off = std::fabs(mathf::DeltaAngle(heading, 180.f));
        EXPECT_EQ(off < 10.f, c.turned) << c.back << ": heading " << heading;
        // Measured from the car, which has itself moved backwards during the 900 frames.
        const float ahead = r.cam->transform().position().z - r.car->transform().position().z;
        EXPECT_EQ(ahead > 0, c.turned) << c.back;
    }
}

TEST(CameraList, FourPressesComeBackToTheMainCamera) {
    World w;
    auto& mainGo = w.createObject("Main Camera");
    mainGo.setTag("MainCamera");
    Camera& main = mainGo.AddComponent<Camera>();
    std::vector<Camera*> others;
    for (const char* n : {"Wheel", "Cockpit", "Top"}) {
        auto& c = w.createObject(n).AddComponent<Camera>();
        c.setEnabled(false);
        others.push_back(&c);
    }
    auto& holder = w.createObject("Car");
    // Inactive while the list is filled, so that activation finds the other cameras in place and
    // only has to fill the empty slot 0 with the main camera.
    holder.SetActive(false);
    auto& cfg = holder.AddComponent<TorqCarCameraConfig>();
    cfg.all_cameras = {nullptr, others[0], others[1], others[2]};
    holder.SetActive(true);
    ASSERT_EQ(cfg.all_cameras[0].get(), &main);
    auto active = [&] {
        for (size_t i = 0; i < cfg.all_cameras.size(); ++i)
            if (cfg.all_cameras[i]->enabled()) return static_cast<int>(i);
        return -1;
    };
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        cfg.switch_current_camera();
        seen.push_back(active());
        // active() stops at the first enabled camera, so a second one left on would show up only
        // in this count.
        int enabledCount = 0;
        for (auto& c : cfg.all_cameras) enabledCount += c->enabled() ? 1 : 0;
        EXPECT_EQ(enabledCount, 1);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0, 1, 2}));
}

TEST(MotionBlur, FollowsTheLevelStateWithinAFifthOfASecondOfRealTimeEvenPaused) {
    World w;
    auto& level = w.createObject("Game_Manager").AddComponent<CarTestLevel>();
    Game_Manager::instance = &level;
    auto& camGo = w.createObject("Main Camera");
    camGo.AddComponent<Camera>();
    auto& blur = camGo.AddComponent<MotionBlur>();
    camGo.AddComponent<Camera_RectUp>();
    runHeadlessFrames(w, 1);
    EXPECT_FALSE(blur.enabled());
    level.current_Status = Game_Manager::Game_Pause;
    // Scaled time stands still from here, so the blur can switch on only if its wait runs on real
    // time.
    Time::setTimeScale(0);
    int frames = 0;
    // The cap of 100 frames ends the loop if the blur never comes on, and the check below then
    // fails.
    while (!blur.enabled() && frames < 100) {
        runHeadlessFrames(w, 1);
        ++frames;
    }
    EXPECT_LE(frames, 13);  // 0.2 s at 60 frames a second, and the frame it lands in
    level.current_Status = Game_Manager::Game_Play;
    Time::setTimeScale(1);
    frames = 0;
    while (blur.enabled() && frames < 100) {
        runHeadlessFrames(w, 1);
        ++frames;
    }
    EXPECT_LE(frames, 13);
    // Play is not restored between these states: the first must switch the blur on, the others
    // must keep it on.
    for (auto status : {Game_Manager::Game_Failed, Game_Manager::Game_Complete, Game_Manager::Game_Revive, Game_Manager::Halt}) {
        level.current_Status = status;
        runHeadlessFrames(w, 13);
        EXPECT_TRUE(blur.enabled()) << status;
    }
    // The level belongs to this test's world, so the global must not outlive it.
    Game_Manager::instance = nullptr;
}

TEST(FollowMainCam, TurnsLikeTheMainCamera) {
    World w;
    auto& main = w.createObject("Main Camera");
    main.transform().setEulerAngles({10, 200, 0});
    auto& sign = w.createObject("Billboard");
    sign.AddComponent<followMainCam>().MainCam = &main;
    runHeadlessFrames(w, 1);
    // Compares the angle between the rotations, since different Euler triples can describe the
    // same orientation.
    EXPECT_NEAR(quat::Angle(sign.transform().rotation(), main.transform().rotation()), 0.f, 1e-3f);
}

}  // namespace
}  // namespace zel
