/*
 * Finds where a ray first enters a box, sphere, capsule, convex solid or triangle, and builds the
 * plane list that describes a convex solid. The functions share no state, and each ray test writes
 * its output only when it returns true. The capsule test reuses the sphere test for its ends,
 * while the convex test reads planes of the form that hullPlanes derives from a point cloud.
 * Distances equal the ray parameter t only because d has unit length, so callers must normalise
 * it.
 */
#include "platform/physics/ray_shapes.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel::phys {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

// Clips the ray against one pair of faces per axis, keeping the latest entry and the earliest
// exit. From (-5,0,0) along +x with half extents 1, x gives entry 4 and exit 6, y and z are
// skipped as parallel, and the hit is t = 4 with normal (-1,0,0).
bool rayBox(const dvec3& o, const dvec3& d, const dvec3& half, double tMax, ShapeHit& hit) {
    double tEnter = -kInf, tExit = kInf;
    int axis = -1;
    double side = 0;
    for (int i = 0; i < 3; ++i) {
        // Dividing by a zero component could yield 0 × infinity, a NaN, for an origin on a face
        // plane, so a parallel ray is judged by its origin alone.
        if (d[i] == 0.0) {
            if (o[i] < -half[i] || o[i] > half[i]) return false;
            continue;
        }
        const double inv = 1.0 / d[i];
        const double tLo = (-half[i] - o[i]) * inv, tHi = (half[i] - o[i]) * inv;
        const double tNear = d[i] > 0 ? tLo : tHi, tFar = d[i] > 0 ? tHi : tLo;
        // The strict comparison lets the lower axis keep the normal when a ray enters exactly
        // through an edge or corner.
        if (tNear > tEnter) {
            tEnter = tNear;
            axis = i;
            side = d[i] > 0 ? -1.0 : 1.0;
        }
        tExit = std::min(tExit, tFar);
        if (tEnter > tExit) return false;
    }
    if (axis < 0 || tEnter < 0 || tEnter > tMax) return false;  // behind, inside, or too far
    hit.t = tEnter;
    hit.normal = dvec3(0.0);
    hit.normal[axis] = side;
    return true;
}

// Solves t² + 2bt + c = 0, whose leading coefficient is 1 because d is a unit vector. From
// (-5,0,0) along +x with radius 2: b = -5, c = 21, disc = 4, so t = 5 - 2 = 3.
bool raySphere(const dvec3& o, const dvec3& d, double radius, double tMax, ShapeHit& hit) {
    const double b = glm::dot(o, d);
    const double c = glm::dot(o, o) - radius * radius;
    if (c < 0) return false;  // starts inside
    if (b > 0) return false;  // outside and moving away
    const double disc = b * b - c;
    if (disc < 0) return false;
    const double t = -b - std::sqrt(disc);
    if (t < 0 || t > tMax) return false;
    hit.t = t;
    hit.normal = glm::normalize(o + d * t);
    return true;
}

bool rayCapsule(const dvec3& o, const dvec3& d, double radius, double halfHeight, int axis, double tMax, ShapeHit& hit) {
    // Starting inside: closer than the radius to the core segment.
    dvec3 core(0.0);
    core[axis] = std::clamp(o[axis], -halfHeight, halfHeight);
    const double r2 = radius * radius;
    if (glm::dot(o - core, o - core) < r2) return false;
    bool found = false;
    ShapeHit best;
    best.t = kInf;
    // The side of the cylinder.
    dvec3 op = o, dp = d;
    // Removing the axis component leaves a ray against a circle. dp is then generally shorter than
    // 1, hence the division by A, but t still measures distance along the full ray.
    op[axis] = 0;
    dp[axis] = 0;
    const double A = glm::dot(dp, dp);
    // A ray parallel to the axis has no sideways motion to divide by; only the caps can stop it.
    if (A > 1e-300) {
        const double B = glm::dot(op, dp), C = glm::dot(op, op) - r2;
        const double disc = B * B - A * C;
        if (disc >= 0) {
            const double t = (-B - std::sqrt(disc)) / A;
            // The quadratic describes an endless cylinder, so a hit beyond either end is dropped
            // and left to the caps.
            const double along = o[axis] + d[axis] * t;
            if (t >= 0 && t <= tMax && along >= -halfHeight && along <= halfHeight) {
                best.t = t;
                best.normal = glm::normalize(op + dp * t);
                found = true;
            }
        }
    }
    // The two caps (only their outer halves belong to the surface).
    for (double s : {-1.0, 1.0}) {
        dvec3 c(0.0);
        c[axis] = s * halfHeight;
        ShapeHit h;
        if (!raySphere(o - c, d, radius, tMax, h) || h.t >= best.t) continue;
        // A hit on a cap sphere's inner half lies within the cylinder, not on the surface. At half
        // height 0 both caps are the same sphere and no half is excluded.
        if (h.normal[axis] * s < 0 && halfHeight > 0) continue;
        best = h;
        found = true;
    }
    if (found) hit = best;
    return found;
}

// Planes the ray heads into raise tEnter and planes it heads out of lower tExit; the solid is met
// only while entry comes no later than exit. The last plane to raise tEnter supplies the normal.
bool rayConvex(const dvec3& o, const dvec3& d, const std::vector<Plane>& planes, double tMax, ShapeHit& hit) {
    if (planes.empty()) return false;
    double tEnter = -kInf, tExit = kInf;
    const Plane* entry = nullptr;
    bool inside = true;
    for (const Plane& p : planes) {
        const double dist = glm::dot(p.n, o) - p.w;
        const double denom = glm::dot(p.n, d);
        if (dist > 0) inside = false;
        if (denom == 0.0) {
            if (dist > 0) return false;  // parallel and outside this face
            continue;
        }
        const double t = -dist / denom;
        if (denom < 0) {
            if (t > tEnter) {
                tEnter = t;
                entry = &p;
            }
        } else {
            tExit = std::min(tExit, t);
        }
        if (tEnter > tExit) return false;
    }
    // An origin lying on a face still counts as inside here, but heading inwards its tEnter is 0,
    // so it passes as a hit at t = 0.
    if (inside && tEnter < 0) return false;
    if (!entry || tEnter < 0 || tEnter > tMax) return false;
    hit.t = tEnter;
    hit.normal = entry->n;
    return true;
}

std::vector<Plane> hullPlanes(const std::vector<dvec3>& points) {
    std::vector<Plane> out;
    if (points.size() < 3) return out;
    btConvexHullComputer hull;
    // The hull reader steps through raw doubles with a stride of one dvec3, so x, y and z must
    // stay adjacent in memory. The two zeros ask for no shrinking.
    hull.compute(&points[0].x, static_cast<int>(sizeof(dvec3)), static_cast<int>(points.size()), 0, 0);
    dvec3 centre(0.0);
    for (const dvec3& p : points) centre += p;
    centre /= static_cast<double>(points.size());
    for (int f = 0; f < hull.faces.size(); ++f) {
        // Newell's normal of the face polygon.
        dvec3 n(0.0);
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* e = first;
        int guard = 0;
        do {
            const btVector3& a = hull.vertices[e->getSourceVertex()];
            const btVector3& b = hull.vertices[e->getTargetVertex()];
            // Summing over the edges handles a face with any number of corners; the length of the
            // sum is twice the face's area.
            n.x += (double(a.y()) - b.y()) * (double(a.z()) + b.z());
            n.y += (double(a.z()) - b.z()) * (double(a.x()) + b.x());
            n.z += (double(a.x()) - b.x()) * (double(a.y()) + b.y());
            e = e->getNextEdgeOfFace();
        } while (e != first && ++guard < 1 << 16);
        const double len = glm::length(n);
        // Written as a negation so that a NaN length is skipped along with a zero one.
        if (!(len > 0)) continue;
        n /= len;
        // The plane through the outermost input point along n: it touches the given points exactly.
        double w = -kInf;
        for (const dvec3& p : points) w = std::max(w, glm::dot(n, p));
        if (glm::dot(n, centre) > w) continue;  // cannot happen for an outward normal
        bool dup = false;
        // Coplanar hull faces would repeat a plane. The offset tolerance grows with distance:
        // about 1e-9 at w = 0 and 1e-6 at w = 1000.
        for (const Plane& q : out) dup = dup || (glm::dot(q.n, n) > 1 - 1e-12 && std::fabs(q.w - w) < 1e-9 * (1 + std::fabs(w)));
        if (!dup) out.push_back({n, w});
    }
    return out;
}

// Intersects the triangle's plane, then checks that the point lies within the edges. For corners
// (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25,0.25,2) along -z: t = 2, u = v = 0.25, normal
// (0,0,1).
bool rayTriangle(const dvec3& o, const dvec3& d, const dvec3& a, const dvec3& b, const dvec3& c, double tMax,
                 ShapeHit& hit) {
    const dvec3 e1 = b - a, e2 = c - a;
    const dvec3 n = glm::cross(e1, e2);
    const double area2 = glm::dot(n, n);
    // Triangles collapsed to a line or point have no normal, and area2 is a divisor below.
    if (!(area2 > 0)) return false;
    const double denom = glm::dot(n, d);
    if (denom == 0.0) return false;  // parallel to the face
    const double t = glm::dot(n, a - o) / denom;
    if (t < 0 || t > tMax) return false;
    // Barycentric coordinates of the point in the plane; edges belong to both neighbours (a ray
    // along a shared edge hits at least one of them).
    const dvec3 p = o + d * t - a;
    const double u = glm::dot(glm::cross(p, e2), n) / area2;
    const double v = glm::dot(glm::cross(e1, p), n) / area2;
    constexpr double eps = 1e-12;
    if (u < -eps || v < -eps || u + v > 1 + eps) return false;
    hit.t = t;
    const dvec3 unit = n / std::sqrt(area2);
    hit.normal = denom > 0 ? -unit : unit;
    return true;
}

}  // namespace zel::phys
