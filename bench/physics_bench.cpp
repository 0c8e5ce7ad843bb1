// One car's physics step on a 20,000-triangle track: our wheel collider (four wheels, world step
// included) against Bullet's own ray-cast vehicle with the same body and wheel layout; and one
// wheel's ray against that track (the figure to keep under 1 µs).
#include "platform/core/world.h"
#include "platform/physics/physics.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace zel;

namespace {

constexpr int kCells = 100;      // 100 × 100 quads = 20,000 triangles
constexpr float kSpacing = 4.f;  // 400 m × 400 m
constexpr float kMass = 1200.f;
constexpr float kRadius = 0.5f, kTravel = 0.3f;
// Positions are relative to the car's origin. The order matters: both car benchmarks steer indices
// 0 and 1, the pair at z = +1.3.
const Vector3 kWheelSpots[4] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};
const Vector3 kBoxCenter{0, 0.35f, 0}, kBoxSize{1.8f, 0.6f, 4.2f};
constexpr float kMotorTorque = 300.f, kSteer = 5.f;
// At 0.02 s a step, 1500 steps are 30 s of driving.
constexpr int kResetEvery = 1500;  // steps; puts the car back at the start before it leaves the track

// The mesh and the ray origins both use this formula; between vertices 4 m apart the flat
// triangles differ from it by a few millimetres.
float height(float x, float z) { return 0.3f * std::sin(x / 15.f) * std::cos(z / 20.f); }

void trackMesh(std::vector<Vector3>& verts, std::vector<int>& tris) {
    // Half is 200 m, so the grid runs from -200 to +200 on both axes and the car starts at its
    // middle.
    const float half = kCells * kSpacing * 0.5f;
    for (int j = 0; j <= kCells; ++j) {
        for (int i = 0; i <= kCells; ++i) {
            float x = i * kSpacing - half, z = j * kSpacing - half;
            verts.emplace_back(x, height(x, z), z);
        }
    }
    for (int j = 0; j < kCells; ++j) {
        for (int i = 0; i < kCells; ++i) {
            // Each row holds kCells + 1 = 101 vertices. The first cell has a = 0, b = 1, c = 101,
            // d = 102, giving triangles (0, 101, 1) and (1, 101, 102). Both wind so that their
            // right-hand normals point up; swapping two indices would turn a face over.
            int a = j * (kCells + 1) + i, b = a + 1, c = a + kCells + 1, d = c + 1;
            tris.insert(tris.end(), {a, c, b, b, c, d});
        }
    }
}

void trackMesh(MeshCollider& mc) {
    std::vector<Vector3> verts;
    std::vector<int> tris;
    trackMesh(verts, tris);
    mc.setVertices(std::move(verts));
    mc.setTriangles(std::move(tris));
}

void BM_CarStep(benchmark::State& state) {
    World w;
    auto& track = w.createObject("Track");
    auto& mc = track.AddComponent<MeshCollider>();
    trackMesh(mc);
    auto& car = w.createObject("Car");
    // The ground at the origin is at height 0 and a wheel reaches 0.8 m down, so the car starts
    // 0.2 m clear and drops onto the track.
    const Vector3 start(0, 1.0f, 0);
    car.transform().setPosition(start);
    auto& box = car.AddComponent<BoxCollider>();
    box.setCenter(kBoxCenter);
    box.setSize(kBoxSize);
    auto& rb = car.AddComponent<Rigidbody>();
    rb.mass = kMass;
    std::vector<WheelCollider*> wheels;
    for (const Vector3& p : kWheelSpots) {
        auto& wo = w.createObject("Wheel", &car.transform());
        wo.transform().setLocalPosition(p);
        auto& wc = wo.AddComponent<WheelCollider>();
        wc.radius = kRadius;
        wc.suspensionDistance = kTravel;
        wheels.push_back(&wc);
    }
    PhysicsWorld& phys = w.service<PhysicsWorld>();
    // Two simulated seconds let the drop settle before torque and steering are applied and timing
    // begins.
    for (int i = 0; i < 100; ++i) phys.step(0.02f);
    for (int i = 0; i < 4; ++i) {
        wheels[static_cast<size_t>(i)]->motorTorque = kMotorTorque;
        if (i < 2) wheels[static_cast<size_t>(i)]->steerAngle = kSteer;
    }
    int n = 0;
    for (auto _ : state) {
        phys.step(0.02f);
        // The reset is timed too, but falls on only one step in 1500. Torque and steering stay set
        // through it.
        if (++n % kResetEvery == 0) {
            car.transform().setPositionAndRotation(start, quat::identity());
            rb.setVelocity(Vector3(0.f));
            rb.setAngularVelocity(Vector3(0.f));
        }
    }
    state.counters["speed_m_s"] = vec::Magnitude(rb.velocity());
    state.counters["triangles"] = static_cast<double>(mc.triangles().size() / 3);
}
BENCHMARK(BM_CarStep)->Unit(benchmark::kMicrosecond);

// A wheel's ray (strut top 0.3 m above the road, travel plus radius 0.8 m), from a new place on
// the track every time, through the physics world's query.
void BM_WheelRay(benchmark::State& state) {
    World w;
    auto& track = w.createObject("Track");
    auto& mc = track.AddComponent<MeshCollider>();
    trackMesh(mc);
    PhysicsWorld& phys = w.service<PhysicsWorld>();
    phys.flush();
    std::vector<Vector3> tops;
    for (int i = 0; i < 1024; ++i) {
        // Both coordinates fall in [-190, 190), at least 10 m inside the edge; i = 11 gives x =
        // 410.41 - 380 - 190 = -159.59. Computing the points here keeps the sines out of the timed
        // loop.
        const float x = std::fmod(i * 37.31f, 380.f) - 190.f, z = std::fmod(i * 91.77f, 380.f) - 190.f;
        tops.emplace_back(x, height(x, z) + 0.3f, z);
    }
    size_t i = 0, hits = 0;
    RaycastHit hit;
    for (auto _ : state) {
        // The mask wraps the index only because there are exactly 1024 points, a power of two;
        // change both together.
        hits += phys.raycast(tops[i++ & 1023], Vector3(0, -1, 0), kTravel + kRadius, ~0, QueryTriggerInteraction::Ignore,
                             nullptr, &hit);
        benchmark::DoNotOptimize(hit);
    }
    // After the loop i equals the number of rays cast, so this is the fraction that hit; the max
    // avoids dividing by zero.
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(std::max<size_t>(i, 1));
}
BENCHMARK(BM_WheelRay);

void BM_BulletRaycastVehicleStep(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // The world keeps pointers to the four objects above, so they must be declared first to
    // outlive it.
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -9.81f, 0));

    std::vector<Vector3> verts;
    std::vector<int> tris;
    trackMesh(verts, tris);
    std::vector<float> vf;
    for (auto& v : verts) vf.insert(vf.end(), {v.x, v.y, v.z});
    // Bullet reads the indices and coordinates in place, so tris and vf must stay alive and
    // unresized while the shape is used.
    btTriangleIndexVertexArray mesh(static_cast<int>(tris.size() / 3), tris.data(), 3 * sizeof(int),
                                    static_cast<int>(verts.size()), vf.data(), 3 * sizeof(float));
    btBvhTriangleMeshShape trackShape(&mesh, true);
    // Zero mass makes the track a static body.
    btRigidBody trackBody(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &trackShape));
    world.addRigidBody(&trackBody);

    // Same body: the box, centre of mass at the box centre (as ours computes it).
    btBoxShape chassis(btVector3(kBoxSize.x, kBoxSize.y, kBoxSize.z) * 0.5f);
    btVector3 inertia;
    chassis.calculateLocalInertia(kMass, inertia);
    // A Bullet body's origin is its centre of mass, hence 1.0 + 0.35 = 1.35 m.
    btTransform startPose(btQuaternion::getIdentity(), btVector3(0, 1.0f + kBoxCenter.y, 0));
    btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, &chassis, inertia);
    info.m_linearDamping = 0;
    info.m_angularDamping = 0;
    btRigidBody body(info);
    body.setWorldTransform(startPose);
    // Without this Bullet could put the resting car to sleep, and the loop would time an idle
    // world.
    body.setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(&body);

    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = 35000.f / (kMass / 4);
    tuning.m_suspensionDamping = 4500.f / (kMass / 4);
    tuning.m_suspensionCompression = 4500.f / (kMass / 4);
    tuning.m_maxSuspensionTravelCm = kTravel * 100;
    tuning.m_frictionSlip = 1.f;
    btDefaultVehicleRaycaster raycaster(&world);
    btRaycastVehicle vehicle(tuning, &body, &raycaster);
    // Right, up and forward are the x, y and z axes.
    vehicle.setCoordinateSystem(0, 1, 2);
    for (int i = 0; i < 4; ++i) {
        const Vector3& p = kWheelSpots[i];
        // Measured from the centre of mass: 0 - 0.35 = -0.35, which puts the wheel mounts at 1.0
        // m, level with those in BM_CarStep.
        btVector3 conn(p.x, p.y - kBoxCenter.y, p.z);
        vehicle.addWheel(conn, btVector3(0, -1, 0), btVector3(-1, 0, 0), kTravel, kRadius, tuning, i < 2);
    }
    world.addAction(&vehicle);
    // With zero substeps allowed, Bullet makes one step of exactly the time passed in, matching
    // one phys.step call.
    for (int i = 0; i < 100; ++i) world.stepSimulation(0.02f, 0, 0.02f);
    // Bullet takes a force at the contact, not a torque: 300 / 0.5 = 600 N per wheel.
    for (int i = 0; i < 4; ++i) vehicle.applyEngineForce(kMotorTorque / kRadius, i);
    vehicle.setSteeringValue(kSteer * mathf::Deg2Rad, 0);
    vehicle.setSteeringValue(kSteer * mathf::Deg2Rad, 1);
    int n = 0;
    for (auto _ : state) {
        world.stepSimulation(0.02f, 0, 0.02f);
        if (++n % kResetEvery == 0) {
            body.setWorldTransform(startPose);
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
        }
    }
    state.counters["speed_m_s"] = body.getLinearVelocity().length();
    // The vehicle and bodies are destroyed before the world, which was declared earlier, so they
    // are taken out first to leave it no dangling pointers.
    world.removeAction(&vehicle);
    world.removeRigidBody(&body);
    world.removeRigidBody(&trackBody);
}
BENCHMARK(BM_BulletRaycastVehicleStep)->Unit(benchmark::kMicrosecond);

}  // namespace
