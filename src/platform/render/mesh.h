#pragma once
// Meshes: vertex positions, normals, texture coordinates, optional vertex colours (multiplying
// the material's colour; none means white) and triangles, in the game's
// coordinates (Y up, Z forward, X right). A triangle faces the side from which its corners run
// clockwise (the game's world is left-handed); only that side is drawn.
// Meshes may be built or edited at run time; every edit bumps `version()` so the renderer
// uploads the new data on its next draw.
#include "platform/math/math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zel {

struct Bounds {
    Vector3 center{0.f};
    Vector3 extents{0.f};  // half the size
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    Vector3 size() const { return extents * 2.f; }
};

class Mesh {
public:
    std::string name;

    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<Vector3>& normals() const { return normals_; }
    const std::vector<Vector2>& uv() const { return uv_; }
    const std::vector<Color>& colors() const { return colors_; }
    const std::vector<uint32_t>& triangles() const { return triangles_; }
    const Bounds& bounds() const { return bounds_; }

    // Replaces the positions; normals, texture coordinates and colours of another length are
    // dropped (recomputed normals, zero texture coordinates, no colours), and the bounds follow
    // the new positions.
    void setVertices(std::vector<Vector3> v);
    void setNormals(std::vector<Vector3> n);
    void setUV(std::vector<Vector2> uv);
    // One colour per vertex, or none (empty).
    void setColors(std::vector<Color> c);
    // Indices of triangle corners, three per triangle. Throws std::invalid_argument when the
    // count is not a multiple of three or an index is out of range of the vertices.
    void setTriangles(std::vector<uint32_t> t);
    void clear();

    // Area-weighted face normals averaged at each vertex.
    void RecalculateNormals();
    void RecalculateBounds();

    // Bumped by every edit.
    uint64_t version() const { return version_; }

    // Unit-sized primitives centred on the origin: "box"/"cube", "ramp" (a wedge rising towards
    // +z), "cylinder" (height 2, radius 0.5, capped), "sphere"
    // (radius 0.5), "plane" (10 x 10 in x/z, facing up), "quad" (1 x 1 facing -z). Shared and
    // never edited; nullptr for an unknown name.
    static std::shared_ptr<const Mesh> primitive(const std::string& name);
    static std::shared_ptr<Mesh> makePrimitive(const std::string& name);

private:
    void touch() { ++version_; }
    std::vector<Vector3> vertices_, normals_;
    std::vector<Vector2> uv_;
    std::vector<Color> colors_;
    std::vector<uint32_t> triangles_;
    Bounds bounds_;
    uint64_t version_ = 1;
};

}  // namespace zel
