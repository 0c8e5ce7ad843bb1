// The car's sounds and effects on a small hand-made world: sources by the sound setting, crash,
// sparks, dents and repair, lights, wheel models, exhaust, gauges and the skid-mark feed.
#include "data/data_utility.h"
#include "platform/app/frame.h"
#include "platform/audio/audio_source.h"
#include "platform/core/screen.h"
#include "platform/gui/gui.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/render/render_components.h"
#include "vehicle/TorqCarControllerV2.h"
#include "vehicle/TorqDashboardDisplay.h"
#include "vehicle/TorqDashboardInputs.h"
#include "vehicle/TorqSkidmarks.h"
#include "vehicle/TorqWheelCollider.h"
#include "vehicle/car_test_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace zel {
namespace {

// Checks how the car's sounds, sparks, dents, lights, gauges and skid marks react on a small world
// with a flat ground and a four-wheeled car. The rig builds the car inactive, lets the test adjust
// it through a callback, and then activates it, so its start-up sees the finished setup. Tests run
// headless frames or hand the collision handler a made-up hit, then read child objects, particles,
// mesh vertices and fields. The rig points the global level at its own object and clears it when
// destroyed, so two rigs must not be alive together. The test of the dials' screen position does
// without the rig.
AudioClipPtr clip(const char* name, double seconds = 0.5) { return AudioClip::create(name, seconds, 44100, 1); }

struct EffectsRig {
    World w;
    CarTestLevel* level = nullptr;
    TorqCarControllerV2* car = nullptr;
    Rigidbody* rb = nullptr;
    GameObject* carGo = nullptr;
    GameObject* body = nullptr;
    GameObject* spark = nullptr;
    GameObject* wheelModels[4] = {};

    // The callback gets the rig when the car is fully assembled but not yet active, which is the
    // last moment to change something the start-up reads.
    explicit EffectsRig(const std::function<void(EffectsRig&)>& configure = {}) {
        log::setPrint(false);
        auto& lv = w.createObject("Game_Manager");
        level = &lv.AddComponent<CarTestLevel>();
        Game_Manager::instance = level;
        auto& ground = w.createObject("Ground");
        // The box is 1 thick, so lowering its centre by half puts the road surface at y = 0, the
        // height the wheel checks count from.
        ground.transform().setPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().setSize({200, 1, 200});

        spark = &w.createObject("Sparks");
        // The template itself stays inactive; the tests look at the car's own list of five spark
        // systems.
        spark->SetActive(false);
        auto& sps = spark->AddComponent<ParticleSystem>();
        sps.playOnAwake = false;
        sps.loop = false;
        // A burst emits for 0.1 s and a particle lives 0.3 s, so a system is idle again after 0.4
        // s, or 24 frames.
        sps.duration = 0.1f;
        sps.rateOverTime = 200;
        sps.startLifetime = 0.3f;

        carGo = &w.createObject("TestCar");
        carGo->SetActive(false);
        carGo->setTag("Player");
        carGo->transform().setPosition({0, 0.6f, 0});
        rb = &carGo->AddComponent<Rigidbody>();
        rb->mass = 1200;
        body = &w.createObject("Body", &carGo->transform());
        body->AddComponent<BoxCollider>().setSize({1.8f, 0.5f, 4});
        body->AddComponent<MeshFilter>().setPrimitive("box");
        body->AddComponent<MeshRenderer>();
        car = &carGo->AddComponent<TorqCarControllerV2>();
        // Two gears: the speed list, the gear count and the torque curves below have to agree in
        // length.
        car->gearSpeed = {30, 60};
        car->totalGears = 2;
        car->engineTorqueCurve = {EngineTorqueCurve({{0, 1}}), EngineTorqueCurve({{0, 1}})};
        Ref<WheelCollider>* slots[] = {&car->FrontLeftWheelCollider, &car->FrontRightWheelCollider,
                                       &car->RearLeftWheelCollider, &car->RearRightWheelCollider};
        Ref<GameObject>* models[] = {&car->FrontLeftWheelTransform, &car->FrontRightWheelTransform,
                                     &car->RearLeftWheelTransform, &car->RearRightWheelTransform};
        // Front left, front right, rear left, rear right, the same order as in the two arrays
        // above, so one index picks the matching collider, model and place.
        const Vector3 at[] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};
        for (int i = 0; i < 4; ++i) {
            auto& wg = w.createObject("W" + std::to_string(i), &carGo->transform());
            wg.transform().setLocalPosition(at[i]);
            auto& wc = wg.AddComponent<WheelCollider>();
            wc.radius = 0.35f;
            wc.suspensionDistance = 0.3f;
            wg.AddComponent<TorqWheelCollider>();
            *slots[i] = &wc;
            wheelModels[i] = &w.createObject("M" + std::to_string(i), &carGo->transform());
            wheelModels[i]->AddComponent<MeshFilter>().setPrimitive("cylinder");
            *models[i] = wheelModels[i];
        }
        car->engineClipOn = clip("engine_on");
        car->engineClipOff = clip("engine_off");
        car->asphaltSkidClip = clip("skid");
        car->brakeClip = clip("brake");
        car->engineStartClip = clip("start", 1.2);
        car->crashClips = {clip("crash_a", 0.4), clip("crash_b", 0.6)};
        car->gearShiftingClips = {clip("shift", 0.1)};
        car->contactSparkle = spark;
        if (configure) configure(*this);
        carGo->SetActive(true);
    }
    ~EffectsRig() {
        // Both globals can point into this rig's world, which is destroyed right after this body,
        // so they are cleared first.
        Game_Manager::instance = nullptr;
        data_utility::instance = nullptr;
        log::setPrint(true);
    }
    void frames(int n) { runHeadlessFrames(w, n); }
    // Counts the car's direct children by name. Sound sources are made as named children, so the
    // count tells whether one exists, is missing or was made twice.
    int children(const std::string& name) const {
        int n = 0;
        for (Transform* t : carGo->transform().children()) n += t->gameObject().name() == name ? 1 : 0;
        return n;
    }
    // Makes a collision by hand, so a test can choose speed, point and normal exactly without
    // steering the car into something. The contact names the body's box as the car's side. Each
    // call adds another wall object to the world.
    Collision hit(Vector3 relativeVelocity, Vector3 point, Vector3 normal) {
        Collision c;
        auto& wall = w.createObject("Wall");
        c.collider = &wall.AddComponent<BoxCollider>();
        c.gameObject = &wall;
        c.relativeVelocity = relativeVelocity;
        c.contacts.push_back({point, normal, body->GetComponent<BoxCollider>(), c.collider, 0});
        return c;
    }
};

TEST(CarEffects, TheLoopsExistOnlyWithSoundAndFollowTheEngine) {
    // The setting doubles as the expected number of sources: 0 with sound off, 1 with sound on.
    for (int setting : {0, 1}) {
        SCOPED_TRACE(setting);
        data_utility* store = nullptr;
        EffectsRig r([&](EffectsRig& rig) {
            auto& holder = rig.w.createObject("Store");
            holder.SetActive(false);  // holds the setting; nothing else of it runs
            store = &holder.AddComponent<data_utility>();
            store->sound = setting;
            // Has to be in place before the rig activates the car, which is why it is done in the
            // callback.
            data_utility::instance = store;
        });
        r.frames(1);
        for (const char* name : {"Engine Sound On AudioSource", "Engine Sound Off AudioSource", "Skid Sound AudioSource",
                                 "Brake Sound AudioSource"})
            EXPECT_EQ(r.children(name), setting) << name;
        // The start sound plays only with sound on; with it off it is not even made.
        EXPECT_EQ(r.children("Engine Start AudioSource"), setting);
        if (setting == 0) {
            EXPECT_FALSE(r.car->engineSoundOn);
            // Nor is a gear change heard.
            r.car->StartRoutine(r.car->ChangingGear(1));
            EXPECT_EQ(r.children("Gear Shifting AudioSource"), 0);
            continue;
        }
        AudioSource& on = *r.car->engineSoundOn;
        EXPECT_TRUE(on.loop);
        EXPECT_EQ(on.minDistance, 5.f);
        EXPECT_EQ(on.spatialBlend, 1.f);
        EXPECT_TRUE(on.isPlaying());
        r.frames(180);  // started, idling
        EXPECT_TRUE(r.car->engineRunning);
        EXPECT_NEAR(on.volume, 0.05f, 0.01f);
        EXPECT_NEAR(r.car->engineSoundOff->volume, 0.5f, 0.01f);
        // The pitch rises from 0.75 by the share of the top engine speed: 1000 of 8000 rpm would
        // give 0.875.
        EXPECT_NEAR(on.pitch, 0.75f + r.car->engineRPM / r.car->maxEngineRPM, 0.02f);
        // Outside play every loop is switched off.
        r.level->current_Status = Game_Manager::Game_Pause;
        r.frames(1);
        EXPECT_FALSE(on.enabled());
        EXPECT_FALSE(r.car->skidSound->enabled());
    }
}

TEST(CarEffects, StartGearAndCrashSoundsRemoveThemselves) {
    // This rig sets no store instance, and the car is expected to make its sounds all the same.
    EffectsRig r;
    r.frames(1);
    EXPECT_EQ(r.children("Engine Start AudioSource"), 1);
    r.frames(80);  // the 1.2 s start clip is over
    EXPECT_EQ(r.children("Engine Start AudioSource"), 0);
    // No frame runs before the count below, so the routine must create its source within this
    // call, before its first wait.
    r.car->StartRoutine(r.car->ChangingGear(1));
    EXPECT_EQ(r.children("Gear Shifting AudioSource"), 1);
    EXPECT_NEAR(r.car->gearShiftingSound->volume, 0.3f, 1e-6f);
    r.car->onCollisionEnter(r.hit({2, 0, 0}, {0.9f, 0.6f, 0}, {-1, 0, 0}));
    EXPECT_EQ(r.children("Crash Sound AudioSource"), 0);  // below the weakest hit that counts
    r.car->onCollisionEnter(r.hit({9, 0, 0}, {0.9f, 0.6f, 0}, {-1, 0, 0}));
    EXPECT_EQ(r.children("Crash Sound AudioSource"), 1);
    // 40 frames are 0.67 s, longer than the 0.6 s of the longer crash clip, so it does not matter
    // which of the two was picked.
    r.frames(40);
    EXPECT_EQ(r.children("Crash Sound AudioSource"), 0);
    EXPECT_EQ(r.children("Gear Shifting AudioSource"), 0);
}

TEST(CarEffects, SparksFireOnlyWhenIdle) {
    EffectsRig r;
    r.frames(1);
    ASSERT_EQ(r.car->contactSparkeList.size(), 5u);
    auto alive = [&] {
        int n = 0;
        for (auto& s : r.car->contactSparkeList) n += s->IsAlive() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(alive(), 0);
    const Vector3 at(0.9f, 0.6f, 1);
    r.car->onCollisionEnter(r.hit({10, 0, 0}, at, {-1, 0, 0}));
    EXPECT_EQ(alive(), 5);
    EXPECT_EQ(r.car->contactSparkeList[3]->transform().position(), at);
    // Three frames are 0.05 s, so the first burst is still alive when the next two hits arrive.
    r.frames(3);
    const Vector3 before = r.car->contactSparkeList[4]->transform().position();
    // This hit lies at the other end of the car. A system that fired again would have moved there,
    // so an unchanged position shows that it was left alone.
    r.car->onCollisionEnter(r.hit({10, 0, 0}, {0, 0.6f, -2}, {0, 0, 1}));
    r.car->onCollisionEnter(r.hit({10, 0, 0}, {0, 0.6f, -2}, {0, 0, 1}));
    EXPECT_EQ(r.car->contactSparkeList[4]->transform().position(), before);  // none fired again
    // Well past the 24 frames a burst needs to die out, so the next hit finds the systems idle.
    r.frames(40);
    EXPECT_EQ(alive(), 0);
    r.car->onCollisionEnter(r.hit({10, 0, 0}, {0, 0.6f, -2}, {0, 0, 1}));
    EXPECT_EQ(alive(), 5);
}

TEST(CarEffects, DentsFromTheSideNotFromAboveAndTheRepairConverges) {
    EffectsRig r;
    r.frames(1);
    ASSERT_EQ(r.car->deformableMeshFilters.size(), 1u);  // the body, not the wheels
    MeshFilter& mf = *r.car->deformableMeshFilters[0];
    // A copy, not a reference, because the dents below change the vertices it is compared with.
    const std::vector<Vector3> rest = mf.sharedMesh()->vertices();
    // The largest distance of a vertex from its rest place. The mesh is fetched anew on each call,
    // so the result stays right if a dent gives the filter a mesh of its own.
    auto worst = [&] {
        float d = 0;
        const auto& v = mf.sharedMesh()->vertices();
        for (size_t i = 0; i < v.size(); ++i) d = std::max(d, glm::length(v[i] - rest[i]));
        return d;
    };
    // The hit is fast, but it runs straight along the vertical, and only the sideways part of a
    // hit makes a dent.
    r.car->onCollisionEnter(r.hit({0, -30, 0}, r.body->transform().position() + Vector3(0, 0.25f, 0), {0, 1, 0}));
    EXPECT_EQ(worst(), 0.f);
    EXPECT_TRUE(r.car->sleep);
    // A point on the body's right-hand face in its own axes, where the box reaches to 0.5. The
    // velocity of -12 on x runs straight against the normal.
    const Vector3 side = r.body->transform().TransformPoint({0.5f, 0.3f, 0.3f});
    r.car->onCollisionEnter(r.hit({-12, 0, 0}, side, {1, 0, 0}));
    EXPECT_GT(worst(), 0.05f);
    // 0.5 is the limit on how far a vertex may move from rest; the small addition allows for
    // rounding.
    EXPECT_LE(worst(), 0.5f + 1e-4f);
    EXPECT_FALSE(r.car->sleep);
    // The primitive every box shares is untouched.
    EXPECT_EQ(Mesh::primitive("box")->vertices(), rest);
    r.car->repairNow = true;
    int frames = 0;
    // The repair clears the flag itself when it has finished. The cap of 600 frames, 10 s, stops
    // the loop if it never does.
    while (r.car->repairNow && frames < 600) {
        r.frames(1);
        ++frames;
    }
    EXPECT_FALSE(r.car->repairNow);
    EXPECT_TRUE(r.car->sleep);
    EXPECT_LT(worst(), 0.002f);
    EXPECT_GT(frames, 30);  // over several frames, not at once
}

TEST(CarEffects, UnlimitedDentsWithMaximumDamageZero) {
    EffectsRig r([](EffectsRig& rig) {
        rig.car->maximumDamage = 0;
        // The stronger multiplier pushes the same side hit beyond 1, a depth the usual limit of
        // 0.5 would not let through, so it shows that 0 means no limit.
        rig.car->damageMultiplier = 20;
    });
    r.frames(1);
    MeshFilter& mf = *r.car->deformableMeshFilters[0];
    const std::vector<Vector3> rest = mf.sharedMesh()->vertices();
    r.car->onCollisionEnter(r.hit({-12, 0, 0}, r.body->transform().TransformPoint({0.5f, 0.3f, 0.3f}), {1, 0, 0}));
    float d = 0;
    for (size_t i = 0; i < rest.size(); ++i) d = std::max(d, glm::length(mf.sharedMesh()->vertices()[i] - rest[i]));
    EXPECT_GT(d, 1.f);
}

TEST(CarEffects, WheelModelsSitOnTheGroundAndSpin) {
    EffectsRig r;
    r.car->runEngineAtAwake = false;
    // The car starts at a height of 0.6 and needs this second to drop and come to rest on its
    // springs.
    r.frames(60);
    const Transform& wc = r.car->FrontLeftWheelCollider->transform();
    const Vector3 model = r.wheelModels[0]->transform().position();
    EXPECT_NEAR(model.y, 0.35f, 0.02f);  // the radius above the ground
    EXPECT_NEAR(model.x, wc.position().x, 1e-3f);
    r.rb->setVelocity({0, 0, 8});
    r.frames(10);
    EXPECT_NE(r.car->_rotationValueFL, 0.f);
    const Vector3 axle = r.wheelModels[0]->transform().right();
    // The car faces +Z, so the axle should lie along the world's x axis. The sign is dropped
    // because either direction along it will do.
    EXPECT_NEAR(std::fabs(axle.x), 1.f, 0.05f);  // it spins about its axle
}

TEST(CarEffects, LightsAndTheExhaust) {
    Light* brake = nullptr;
    Light* reverse = nullptr;
    Light* head = nullptr;
    ParticleSystem* exhaust = nullptr;
    EffectsRig r([&](EffectsRig& rig) {
        auto light = [&](const char* name) {
            auto& go = rig.w.createObject(name, &rig.carGo->transform());
            return &go.AddComponent<Light>();
        };
        brake = light("Brake");
        reverse = light("Reverse");
        head = light("Head");
        rig.car->brakeLights = {brake};
        rig.car->reverseLights = {reverse};
        rig.car->headLights = {head};
        auto& ex = rig.w.createObject("Exhaust", &rig.carGo->transform());
        exhaust = &ex.AddComponent<ParticleSystem>();
        rig.car->exhaustGas = {exhaust};
    });
    // 2.5 s, enough for the engine to be running, since the exhaust stays off without it.
    r.frames(150);
    EXPECT_FALSE(head->enabled());  // a day level: head lights off
    EXPECT_TRUE(exhaust->isEmitting());
    // The idle rate, with no throttle given.
    EXPECT_EQ(exhaust->rateOverTime, 4.f);
    r.car->headLightsOn = true;
    r.frames(1);
    EXPECT_TRUE(head->enabled());
    // Fast (speed 24): no exhaust.
    r.rb->setVelocity({0, 0, 8});
    r.frames(2);
    // From a speed of 20 on the exhaust stops, so this confirms the car has not slowed below that
    // before the next check.
    EXPECT_GE(r.car->speed, 20.f);
    EXPECT_FALSE(exhaust->isEmitting());
    r.car->KillOrStartEngine();  // off
    r.frames(2);
    EXPECT_FALSE(exhaust->isEmitting());
    // The car is not reversing and the handbrake is off, so the lamp follows the brake-light level
    // exactly.
    EXPECT_EQ(brake->intensity, r.car->brakeLightInput);
}

TEST(CarEffects, GaugesNeedTheirFeed) {
    {
        // The inner block destroys this rig before the second is built; otherwise its destructor
        // would clear the level the second one had just set.
        EffectsRig r([](EffectsRig& rig) { rig.car->dashBoard = true; });
        log::setCapture(true);
        log::clearCaptured();
        r.frames(1);
        // Without a gauge object in the world the car switches its own dashboard flag off instead
        // of going on without a feed.
        EXPECT_FALSE(r.car->dashBoard);
        log::setCapture(false);
    }
    TorqDashboardInputs* g = nullptr;
    GameObject* rpmNeedle = nullptr;
    EffectsRig r([&](EffectsRig& rig) {
        rig.car->dashBoard = true;
        auto& hud = rig.w.createObject("Gauges");
        g = &hud.AddComponent<TorqDashboardInputs>();
        g->_UIType = TorqDashboardInputs::Lume;
        // The car and the gauges are set to the same kind before activation.
        rig.car->_dashboardType = TorqCarControllerV2::LumeDashboard;
        rpmNeedle = &rig.w.createObject("RpmNeedle", &hud.transform());
        g->RPMNeedle = rpmNeedle;
        g->KMHNeedle = &rig.w.createObject("KmhNeedle", &hud.transform());
    });
    r.frames(200);
    ASSERT_TRUE(r.car->dashBoard);
    EXPECT_EQ(g->RPM, r.car->engineRPM);
    EXPECT_EQ(g->Gear, 0.f);
    // The needle turns the negative way and its angle reads from 0 to 360. DeltaAngle makes it
    // signed again: a needle at 300 gives -60, which matches a smoothed rotation of 60.
    EXPECT_NEAR(mathf::DeltaAngle(0, rpmNeedle->transform().localEulerAngles().z), -r.car->smoothedNeedleRotation, 1e-3f);
}

// The two dials stand at the bottom centre on every aspect, as the HUD around them does.
TEST(CarEffects, GaugesStayAtTheBottomCentreOnEveryAspect) {
    struct Case {
        int width, height;
    };
    // The shapes run from very wide to upright, where the two dials have the least room side by
    // side.
    for (const Case& c : {Case{1280, 720}, Case{1024, 768}, Case{2520, 1080}, Case{720, 1280}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Screen::setSize(c.width, c.height);
        World w;
        World::Scope scope(w);
        auto& hud = w.createObject("Gauges");
        hud.AddComponent<TorqDashboardInputs>();
        hud.AddComponent<TorqDashboardDisplay>();
        runHeadlessFrames(w, 2);
        // The dials' faces are the two largest discs of the pass.
        std::vector<GuiRect> faces;
        float largest = 0;
        for (const GuiCommand& cmd : w.service<GuiSystem>().commands())
            if (cmd.kind == GuiCommand::Kind::Texture && cmd.text == "ui/circle") largest = std::max(largest, cmd.rect.width);
        // A second pass is needed because the largest width is known only after the first. Both
        // dials are drawn at one size, so an exact comparison picks the pair and leaves out
        // smaller discs.
        for (const GuiCommand& cmd : w.service<GuiSystem>().commands())
            if (cmd.kind == GuiCommand::Kind::Texture && cmd.text == "ui/circle" && cmd.rect.width == largest) faces.push_back(cmd.rect);
        ASSERT_EQ(faces.size(), 2u);
        // Takes the left dial as drawn first. On a 1280-wide screen the middle between the two
        // outer edges must come to 640, give or take 1.
        const float left = faces[0].x, right = faces[1].x + faces[1].width;
        EXPECT_NEAR((left + right) * 0.5f, c.width * 0.5f, 1.f);
        EXPECT_GE(left, 0.f);
        EXPECT_LE(right, static_cast<float>(c.width));
        EXPECT_LE(faces[0].y + faces[0].height, static_cast<float>(c.height));
    }
    // The screen size is shared between tests, so the usual one is put back.
    Screen::setSize(1280, 720);
}

TEST(CarEffects, SlidingWheelsLayMarks) {
    TorqSkidmarks* marks = nullptr;
    // The marks object is created before the car is activated, so the car can find it when it
    // starts.
    EffectsRig r([&](EffectsRig& rig) { marks = &rig.w.createObject("Skidmarks").AddComponent<TorqSkidmarks>(); });
    r.car->runEngineAtAwake = false;
    r.frames(30);
    // The car has settled and stands still, so nothing may have been laid yet.
    EXPECT_EQ(marks->sectionCount(), 0);
    // Thrown sideways across the road: every tyre slides.
    r.rb->setVelocity({8, 0, 0});
    r.frames(10);
    // With four wheels sliding, more than 8 sections means over two per wheel on average, so the
    // strips are really growing.
    EXPECT_GT(marks->sectionCount(), 8);
    auto* wheel = r.car->FrontLeftWheelCollider->gameObject().GetComponent<TorqWheelCollider>();
    EXPECT_GE(wheel->lastSkidmark, 0);
    r.frames(120);  // stopped: the strip ends
    // -1 means that no strip is open, so the wheel's next slide starts a new one and does not join
    // up with the old marks.
    EXPECT_EQ(wheel->lastSkidmark, -1);
}

}  // namespace
}  // namespace zel
