// The car's effects and the track props: a hard hit denting a 5,000-vertex body (target under
// 1 ms), one skid-mark section added (target under 2 µs), and a frame of a level with all its
// props, headless (target under 2 ms of CPU).
#include "gameplay/LevelDriver.h"
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_manager.h"
#include "vehicle/TorqCarControllerV2.h"
#include "vehicle/TorqSkidmarks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace zel;

// A body of `rings` × `segments` quads wrapped round the car (about 5,000 vertices at 70 × 70).
std::shared_ptr<Mesh> bodyMesh(int rings, int segments) {
    std::vector<Vector3> v;
    std::vector<uint32_t> t;
    for (int r = 0; r <= rings; ++r) {
        const float z = -2.f + 4.f * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            const float a = 2.f * mathf::PI * static_cast<float>(s) / static_cast<float>(segments);
            v.emplace_back(0.9f * std::cos(a), 0.6f + 0.45f * std::sin(a), z);
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const uint32_t a = static_cast<uint32_t>(r * (segments + 1) + s), b = a + 1;
            const uint32_t c = a + static_cast<uint32_t>(segments + 1), d = c + 1;
            t.insert(t.end(), {a, c, b, b, c, d});
        }
    }
    auto m = std::make_shared<Mesh>();
    m->setVertices(std::move(v));
    m->setTriangles(std::move(t));
    m->RecalculateNormals();
    return m;
}

struct DentRig {
    World w;
    TorqCarControllerV2* car = nullptr;
    GameObject* body = nullptr;
    size_t vertices = 0;

    DentRig() {
        log::setPrint(false);
        auto& go = w.createObject("Car");
        go.SetActive(false);
        go.AddComponent<Rigidbody>().mass = 1200;
        body = &w.createObject("Body", &go.transform());
        auto mesh = bodyMesh(70, 70);
        vertices = mesh->vertices().size();
        body->AddComponent<MeshFilter>().setMesh(mesh);
        body->AddComponent<MeshRenderer>();
        body->AddComponent<BoxCollider>().setSize({1.8f, 1, 4});
        car = &go.AddComponent<TorqCarControllerV2>();
        car->gearSpeed = {30};
        car->totalGears = 1;
        car->engineTorqueCurve = {EngineTorqueCurve({{0, 1}})};
        car->maximumDamage = 0;  // every hit keeps denting: the same work each time
        Ref<WheelCollider>* slots[] = {&car->FrontLeftWheelCollider, &car->FrontRightWheelCollider,
                                       &car->RearLeftWheelCollider, &car->RearRightWheelCollider};
        for (int i = 0; i < 4; ++i) {
            auto& wg = w.createObject("W" + std::to_string(i), &go.transform());
            wg.transform().setLocalPosition({i % 2 ? 0.8f : -0.8f, 0, i < 2 ? 1.3f : -1.3f});
            *slots[i] = &wg.AddComponent<WheelCollider>();
        }
        go.SetActive(true);
        runHeadlessFrames(w, 1);
        log::setPrint(true);
    }
};

// A hard hit on the side (four contact points) on a 5,000-vertex body.
void BM_DentHardHit(benchmark::State& state) {
    DentRig rig;
    Collision c;
    auto& wall = rig.w.createObject("Wall");
    c.collider = &wall.AddComponent<BoxCollider>();
    c.gameObject = &wall;
    c.relativeVelocity = {-25, 0, 0};
    for (float z : {-0.6f, -0.2f, 0.2f, 0.6f})
        c.contacts.push_back({rig.body->transform().TransformPoint({0.9f, 0.6f, z}), {1, 0, 0}, nullptr, c.collider, 0});
    rig.car->useDamage = true;
    for (auto _ : state) rig.car->onCollisionEnter(c);
    state.counters["vertices"] = static_cast<double>(rig.vertices);
}
BENCHMARK(BM_DentHardHit)->Unit(benchmark::kMicrosecond);

// One section continuing a strip (the ring of 1,024 kept full).
void BM_SkidmarkSection(benchmark::State& state) {
    World w;
    auto& marks = w.createObject("Skidmarks").AddComponent<TorqSkidmarks>();
    int last = -1;
    float z = 0;
    for (auto _ : state) {
        z += 0.2f;
        if (z > 4000) z = 0;
        last = marks.AddSkidMark({std::sin(z * 0.05f) * 4.f, 0, z}, vec::up, 0.7f, last);
        benchmark::DoNotOptimize(last);
    }
}
BENCHMARK(BM_SkidmarkSection)->Unit(benchmark::kNanosecond);

double threadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A frame of a scene full of props, headless, after a few seconds of play: the whole frame's CPU
// (car, physics, props, effects). On a level the keyboard driver drives the car through them.
void BM_PropsFrame(benchmark::State& state, const char* scene) {
    const auto data = std::filesystem::temp_directory_path() / ("zelvaro-props-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    setAssetsDir(ZEL_SOURCE_ASSETS);
    setPersistentDataPath(data);
    LevelDriver::drivesEveryLevel = true;
    {
        World w;
        log::setPrint(false);
        w.service<SceneManager>().loadBuildTable();
        w.service<SceneManager>().loadNow(scene);
        runHeadlessFrames(w, 60 * 4);
        log::setPrint(true);
        double cpu = 0;
        long frames = 0;
        for (auto _ : state) {
            // Round the first 40 s of the level again and again, props and all.
            if (++frames % (60 * 36) == 0) {
                state.PauseTiming();
                w.service<SceneManager>().loadNow(scene);
                runHeadlessFrames(w, 60 * 4);
                state.ResumeTiming();
            }
            const double t0 = threadCpuSeconds();
            runHeadlessFrames(w, 1);
            cpu += threadCpuSeconds() - t0;
        }
        state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / static_cast<double>(state.iterations());
    }
    LevelDriver::drivesEveryLevel = false;
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
}
BENCHMARK_CAPTURE(BM_PropsFrame, PropsTest, "PropsTest")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PropsFrame, Level2, "Level2")->Unit(benchmark::kMicrosecond);

}  // namespace
