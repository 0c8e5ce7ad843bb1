#pragma once
// Ray casts through the physics world (internal to the physics sources). The broadphase finds
// the bodies whose boxes the ray crosses; each is then tested exactly, shape by shape, in its own
// frame and in double precision (ray_shapes.h), so that long pieces, joins and edges give the
// true distance and face normal. Triangle meshes use their bounding-volume tree to find the
// triangles near the ray.
#include "platform/physics/physics_internal.h"
#include "platform/physics/ray_shapes.h"

#include <vector>

namespace zel::phys {

// A convex hull that also keeps its face planes, for the exact ray test.
class HullShape : public btConvexHullShape {
public:
    static constexpr int kTag = 0x4855;  // user index that marks our hulls
    explicit HullShape(const std::vector<dvec3>& points);
    std::vector<Plane> planes;
};

// Which bodies a query sees: layers, triggers, and one rigid body's own colliders.
struct QueryFilter {
    int layerMask = ~0;
    bool triggers = false;
    const Rigidbody* ignore = nullptr;
    bool pass(const btCollisionObject* o) const;
};

struct ObjectHit {
    const btCollisionObject* object = nullptr;
    int part = -1;       // child of a compound body, -1 for a single shape
    double t = 0;        // distance along the ray
    dvec3 normal{0.0};   // world space, unit length
};

// Receives the nearest hit of every (body, part) the ray meets, in no particular order.
class RayVisitor {
public:
    virtual ~RayVisitor() = default;
    virtual void hit(const ObjectHit& h) = 0;
    // Hits beyond this distance are of no more interest (the closest query shrinks it).
    virtual double limit() const = 0;
};

// origin + t·dir for 0 ≤ t ≤ length, dir of unit length.
void castRay(btBroadphaseInterface& broadphase, const dvec3& origin, const dvec3& dir, double length,
             const QueryFilter& filter, RayVisitor& visitor);

// The nearest hit of one body along the ray, or false (exposed for tests of single bodies).
bool castRayAgainst(const btCollisionObject& object, const dvec3& origin, const dvec3& dir, double length, ObjectHit& hit);

}  // namespace zel::phys
