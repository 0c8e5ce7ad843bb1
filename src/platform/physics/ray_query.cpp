#include "platform/physics/ray_query.h"

#include "platform/physics/mesh_shape.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel::phys {

HullShape::HullShape(const std::vector<dvec3>& points) {
    for (const dvec3& p : points) addPoint(btVector3(float(p.x), float(p.y), float(p.z)), false);
    recalcLocalAabb();
    planes = hullPlanes(points);
    setUserIndex(kTag);
}

bool QueryFilter::pass(const btCollisionObject* o) const {
    const Body* b = bodyOf(o);
    if (!b || b->parts.empty()) return false;
    if (ignore && b->owner == ignore) return false;
    if (b->kind == BodyKind::Trigger && !triggers) return false;
    const int layer = b->layer < 0 ? 0 : (b->layer > 31 ? 31 : b->layer);
    return (layerMask & (1 << layer)) != 0;
}

namespace {

constexpr double kShortRay = 4.0;        // m
constexpr btScalar kShortRayPad = 0.01f;  // m, around a short ray's box

// A rigid pose in double: rotation from the (re-normalised) quaternion, so that rotated pieces
// kilometres long stay true to the millimetre.
struct RayPose {
    glm::dmat3 R{1.0};
    dvec3 p{0.0};
    bool identity = true;
};

RayPose rayPoseOf(const btTransform& t) {
    RayPose out;
    const btVector3& o = t.getOrigin();
    out.p = dvec3(o.x(), o.y(), o.z());
    const btMatrix3x3& B = t.getBasis();
    bool id = true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) id = id && B[i][j] == (i == j ? 1.f : 0.f);
    out.identity = id;
    if (!id) {
        const btQuaternion q = t.getRotation();
        glm::dquat dq(q.w(), q.x(), q.y(), q.z());
        out.R = glm::mat3_cast(glm::normalize(dq));
    }
    return out;
}

RayPose composePose(const RayPose& a, const RayPose& b) {
    RayPose out;
    out.R = a.R * b.R;
    out.p = a.p + a.R * b.p;
    out.identity = a.identity && b.identity;
    return out;
}

struct LocalRay {
    dvec3 o, d;
};

LocalRay toLocal(const RayPose& pose, const dvec3& o, const dvec3& d) {
    if (pose.identity) return {o - pose.p, d};
    const glm::dmat3 Rt = glm::transpose(pose.R);
    return {Rt * (o - pose.p), glm::normalize(Rt * d)};
}

dvec3 toWorldDir(const RayPose& pose, const dvec3& n) { return pose.identity ? n : glm::normalize(pose.R * n); }

// Nearest triangle of a mesh along a local ray.
struct TriangleCollector : btTriangleCallback {
    LocalRay ray;
    double tMax;
    bool found = false;
    ShapeHit best;
    void processTriangle(btVector3* tri, int, int) override {
        const dvec3 a(tri[0].x(), tri[0].y(), tri[0].z());
        const dvec3 b(tri[1].x(), tri[1].y(), tri[1].z());
        const dvec3 c(tri[2].x(), tri[2].y(), tri[2].z());
        ShapeHit h;
        if (!rayTriangle(ray.o, ray.d, a, b, c, found ? best.t : tMax, h)) return;
        if (found && h.t >= best.t) return;  // ties (a shared edge) keep the first face found
        best = h;
        found = true;
    }
};

btVector3 toBtVector(const dvec3& v) { return btVector3(float(v.x), float(v.y), float(v.z)); }

// Bullet's own test, for shapes this file does not know (none of the physics world's today).
bool fallbackHit(const btCollisionShape* shape, const btTransform& xf, const dvec3& o, const dvec3& d, double tMax,
                 ShapeHit& out) {
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btCollisionShape*>(shape));
    probe.setWorldTransform(xf);
    const btVector3 from = toBtVector(o), to = toBtVector(o + d * tMax);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
    btCollisionWorld::rayTestSingle(a, b, &probe, shape, xf, cb);
    if (!cb.hasHit()) return false;
    out.t = cb.m_closestHitFraction * tMax;
    const btVector3& n = cb.m_hitNormalWorld;
    out.normal = glm::normalize(dvec3(n.x(), n.y(), n.z()));
    return true;
}

// Nearest hit on one leaf shape at `pose`, world-space result.
bool leafHit(const btCollisionShape* shape, const RayPose& pose, const btTransform& btPose, const dvec3& o, const dvec3& d,
             double tMax, ShapeHit& out) {
    const LocalRay r = toLocal(pose, o, d);
    ShapeHit h;
    bool hit = false;
    switch (shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const btVector3 e = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            hit = rayBox(r.o, r.d, dvec3(e.x(), e.y(), e.z()), tMax, h);
            break;
        }
        case SPHERE_SHAPE_PROXYTYPE:
            hit = raySphere(r.o, r.d, static_cast<const btSphereShape*>(shape)->getRadius(), tMax, h);
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto* c = static_cast<const btCapsuleShape*>(shape);
            hit = rayCapsule(r.o, r.d, c->getRadius(), c->getHalfHeight(), c->getUpAxis(), tMax, h);
            break;
        }
        case CONVEX_HULL_SHAPE_PROXYTYPE:
            if (shape->getUserIndex() == HullShape::kTag) {
                hit = rayConvex(r.o, r.d, static_cast<const HullShape*>(shape)->planes, tMax, h);
                break;
            }
            return fallbackHit(shape, btPose, o, d, tMax, out);
        case TRIANGLE_MESH_SHAPE_PROXYTYPE: {
            auto* mesh = const_cast<btBvhTriangleMeshShape*>(static_cast<const btBvhTriangleMeshShape*>(shape));
            TriangleCollector tc;
            tc.ray = r;
            tc.tMax = tMax;
            const btVector3 from = toBtVector(r.o), to = toBtVector(r.o + r.d * tMax);
            if (tMax <= kShortRay) {
                // A short ray (a wheel's): the triangles in its box, found with the tree's integer
                // box tests, are fewer to walk to than with its ray tests. Our meshes answer that
                // from their grid without listing the triangles.
                btVector3 lo = from, hi = from;
                lo.setMin(to);
                hi.setMax(to);
                const btVector3 pad(kShortRayPad, kShortRayPad, kShortRayPad);
                MeshShape::RayAnswer answer = MeshShape::RayAnswer::AskTree;
                if (shape->getUserIndex() == MeshShape::kTag)
                    answer = static_cast<const MeshShape*>(shape)->nearestRayHit(r.o, r.d, tMax, lo - pad, hi + pad, tc.best);
                if (answer != MeshShape::RayAnswer::AskTree) {
                    tc.found = answer == MeshShape::RayAnswer::Hit;
                } else {
                    tc.best = ShapeHit{};
                    mesh->processAllTriangles(&tc, lo - pad, hi + pad);
                }
            } else {
                mesh->performRaycast(&tc, from, to);
            }
            hit = tc.found;
            h = tc.best;
            break;
        }
        case EMPTY_SHAPE_PROXYTYPE: return false;
        default: return fallbackHit(shape, btPose, o, d, tMax, out);
    }
    if (!hit) return false;
    out.t = h.t;
    out.normal = toWorldDir(pose, h.normal);
    return true;
}

// Every part of one body, nearest hit each, to the visitor.
void objectHits(const btCollisionObject& obj, const dvec3& o, const dvec3& d, RayVisitor& visitor) {
    const btCollisionShape* shape = obj.getCollisionShape();
    const btTransform& xf = obj.getWorldTransform();
    const RayPose pose = rayPoseOf(xf);
    ObjectHit out;
    out.object = &obj;
    if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
        const auto* cmp = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < cmp->getNumChildShapes(); ++i) {
            const btTransform& cxf = cmp->getChildTransform(i);
            ShapeHit h;
            if (!leafHit(cmp->getChildShape(i), composePose(pose, rayPoseOf(cxf)), xf * cxf, o, d, visitor.limit(), h)) continue;
            out.part = i;
            out.t = h.t;
            out.normal = h.normal;
            visitor.hit(out);
        }
        return;
    }
    ShapeHit h;
    if (!leafHit(shape, pose, xf, o, d, visitor.limit(), h)) return;
    out.t = h.t;
    out.normal = h.normal;
    visitor.hit(out);
}

struct BroadphaseCandidates : btBroadphaseRayCallback {
    const QueryFilter* filter = nullptr;
    RayVisitor* visitor = nullptr;
    dvec3 o, d;
    bool process(const btBroadphaseProxy* proxy) override {
        const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (obj && filter->pass(obj)) objectHits(*obj, o, d, *visitor);
        return true;
    }
};

struct NearestOnly : RayVisitor {
    bool found = false;
    ObjectHit best;
    double max;
    void hit(const ObjectHit& h) override {
        if (found && h.t >= best.t) return;
        best = h;
        found = true;
    }
    double limit() const override { return found ? best.t : max; }
};

}  // namespace

void castRay(btBroadphaseInterface& broadphase, const dvec3& origin, const dvec3& dir, double length,
             const QueryFilter& filter, RayVisitor& visitor) {
    BroadphaseCandidates cb;
    cb.filter = &filter;
    cb.visitor = &visitor;
    cb.o = origin;
    cb.d = dir;
    const btVector3 from = toBtVector(origin), to = toBtVector(origin + dir * length);
    const btVector3 fd = toBtVector(dir);
    for (int i = 0; i < 3; ++i) {
        cb.m_rayDirectionInverse[i] = fd[i] == 0.f ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / fd[i];
        cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0 ? 1u : 0u;
    }
    cb.m_lambda_max = fd.dot(to - from);
    // The broadphase keeps float boxes and rejects a ray that runs exactly along a box's side:
    // sweep a small cube instead (a centimetre, or float precision far from the origin) so that
    // every body the exact tests could hit is among the candidates.
    const double reach = std::max({std::fabs(origin.x), std::fabs(origin.y), std::fabs(origin.z), std::fabs(origin.x + dir.x * length),
                                   std::fabs(origin.y + dir.y * length), std::fabs(origin.z + dir.z * length)});
    const btScalar e = btScalar(std::max(0.01, reach * 1e-6));
    if (length <= kShortRay) {
        // A short ray's box is small: the candidates are found with box tests, fewer and
        // cheaper to walk than ray tests against every box the tree holds along the way.
        btVector3 lo = from, hi = from;
        lo.setMin(to);
        hi.setMax(to);
        const btVector3 pad(e, e, e);
        broadphase.aabbTest(lo - pad, hi + pad, cb);
        return;
    }
    broadphase.rayTest(from, to, cb, btVector3(-e, -e, -e), btVector3(e, e, e));
}

bool castRayAgainst(const btCollisionObject& object, const dvec3& origin, const dvec3& dir, double length, ObjectHit& hit) {
    NearestOnly v;
    v.max = length;
    objectHits(object, origin, dir, v);
    if (v.found) hit = v.best;
    return v.found;
}

}  // namespace zel::phys
