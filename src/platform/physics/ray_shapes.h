#pragma once
// Exact ray tests against single shapes, in the shape's own frame and in double precision.
// The ray is origin o + t·d with d of unit length, for 0 ≤ t ≤ tMax. A hit gives the distance t
// and the outward surface normal there. A ray that starts inside a solid shape does not hit it
// (it starts on the surface: t = 0); triangles are hit from either side, the normal facing the ray.
#include <glm/glm.hpp>

#include <vector>

namespace zel::phys {

using dvec3 = glm::dvec3;

struct ShapeHit {
    double t = 0;
    dvec3 normal{0.0};
};

// Box centred on the origin with half extents `half` (slab test).
bool rayBox(const dvec3& o, const dvec3& d, const dvec3& half, double tMax, ShapeHit& hit);
// Sphere centred on the origin.
bool raySphere(const dvec3& o, const dvec3& d, double radius, double tMax, ShapeHit& hit);
// Capsule along axis `axis` (0 = x, 1 = y, 2 = z): a cylinder of half length `halfHeight` and
// radius `radius` with two half-sphere caps.
bool rayCapsule(const dvec3& o, const dvec3& d, double radius, double halfHeight, int axis, double tMax, ShapeHit& hit);

// A convex solid as the intersection of half-spaces n·x ≤ w (n of unit length, pointing out).
struct Plane {
    dvec3 n{0.0};
    double w = 0;
};
bool rayConvex(const dvec3& o, const dvec3& d, const std::vector<Plane>& planes, double tMax, ShapeHit& hit);
// The face planes of the convex hull of `points` (empty when the points span no volume or area).
std::vector<Plane> hullPlanes(const std::vector<dvec3>& points);

// One triangle, hit from either side; the normal is the face's own, turned towards the ray.
bool rayTriangle(const dvec3& o, const dvec3& d, const dvec3& a, const dvec3& b, const dvec3& c, double tMax,
                 ShapeHit& hit);

}  // namespace zel::phys
