#pragma once
// The per-world physics service: a Bullet discrete dynamics world stepped once per fixed step
// (0.02 s, one internal step, gravity (0, −9.81, 0)). Bodies are made lazily for the colliders,
// rigid bodies and wheels that are enabled; static and kinematic ones follow their transforms,
// dynamic ones write their pose back after the step. Collision and trigger callbacks are
// delivered after the step, in the order of the colliders' instance ids.
//
// One step, in order: structural changes (bodies built or rebuilt), rigid-body settings,
// poses from transforms, pending forces, drag, wheels, the Bullet step, angular speed limit,
// poses back to transforms, contact events.
//
// Interpolated rigid bodies (interpolation Interpolate) show, between steps, the pose between
// their last two simulated poses by how far the frame has run into the next step, so a camera
// that follows them in the late update moves smoothly whatever the ratio of frames to steps;
// Extrapolate shows the last pose carried on by the body's velocities. The simulated pose is
// put back before the next step's callbacks, so physics-step code sees it. A transform the game
// sets in between wins (a teleport).
#include "platform/core/world.h"
#include "platform/physics/physics_types.h"

#include <limits>
#include <memory>
#include <vector>

class btDiscreteDynamicsWorld;

namespace zel {

class Collider;
class Rigidbody;
class WheelCollider;

class PhysicsWorld : public WorldService {
public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;

    void onBeforePhysicsStep() override;
    void onPhysicsStep() override;
    void onPhysicsDone() override;
    void onObjectFreed(GameObject& go) override;
    // A loaded scene's bodies are built at once, with the load, not in the first frame of play
    // (a level's road builds its triangle tree then).
    void onSceneLoaded() override;

    // One fixed step of `dt` seconds (onPhysicsStep uses the world's fixed step).
    void step(float dt);
    // Builds or rebuilds the bodies of whatever changed since the last step (queries call it).
    void flush();

    bool raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                 QueryTriggerInteraction triggers, const Rigidbody* ignore, RaycastHit* hit);
    std::vector<RaycastHit> raycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                       int layerMask, QueryTriggerInteraction triggers);
    std::vector<Collider*> overlapSphere(const Vector3& center, float radius, int layerMask,
                                         QueryTriggerInteraction triggers);

    Vector3 gravity() const;
    void setGravity(const Vector3& g);
    btDiscreteDynamicsWorld& bullet();
    World& world() const { return world_; }
    size_t bodyCount() const;

    // Registration, from the components' enable/disable.
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void addRigidbody(Rigidbody& rb);
    void removeRigidbody(Rigidbody& rb);
    // From destructors: drop every trace at once, without callbacks or looking at other objects.
    void forgetCollider(Collider& c);
    void forgetRigidbody(Rigidbody& rb);
    void addWheel(WheelCollider& w);
    void removeWheel(WheelCollider& w);
    // A registered collider's shape, material or trigger flag was set: the shapes are compared
    // with the bodies built from them at the next step (without an edit they are not read).
    void colliderEdited(const Collider& c);

    struct Impl;

private:
    World& world_;
    std::unique_ptr<Impl> impl_;
};

// Queries on the current world's physics, and the layer collision matrix (shared by all worlds).
class Physics {
public:
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static constexpr int DefaultRaycastLayers = ~0;
    // What UseGlobal means for queries.
    static inline bool queriesHitTriggers = true;

    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance = Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    // Skips every collider of `ignore` (its compound and the triggers attached to it).
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                        const Rigidbody* ignore, int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    // Every hit along the ray, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
    static std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int layerMask = DefaultRaycastLayers,
                                                QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);

    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    static bool GetIgnoreLayerCollision(int a, int b);
    static bool layersCollide(int a, int b) { return !GetIgnoreLayerCollision(a, b); }
    // Layers that collide with `layer`, as a mask.
    static int collisionMask(int layer);
    static unsigned layerMatrixVersion();

    static Vector3 gravity();
    static void setGravity(const Vector3& g);
};

}  // namespace zel
