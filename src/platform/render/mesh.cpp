/*
 * Holds triangle geometry as parallel per-vertex arrays plus an index list, and builds the stock
 * shapes. The setters keep normals and texture coordinates as long as the vertices, colours either
 * empty or that long, and each index within range. Vertices therefore go in first, and the other
 * arrays are checked against them. The shapes are assembled in a Builder, moved into a new mesh,
 * and handed out either as a fresh copy or as a shared read-only one from a locked cache.
 */
#include "platform/render/mesh.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace zel {

// With an unchanged vertex count, the texture coordinates, colours, triangles and normals all stay
// as they were, so a caller that only moves vertices must call RecalculateNormals() itself. With a
// new count, texture coordinates become zero, colours are dropped and normals are rebuilt from the
// triangles that still fit.
void Mesh::setVertices(std::vector<Vector3> v) {
    vertices_ = std::move(v);
    if (uv_.size() != vertices_.size()) uv_.assign(vertices_.size(), Vector2(0.f));
    if (colors_.size() != vertices_.size()) colors_.clear();
    if (normals_.size() != vertices_.size()) {
        normals_.clear();
        // Triangles that no longer fit the vertices are dropped.
        for (uint32_t i : triangles_) {
            if (i >= vertices_.size()) {
                triangles_.clear();
                // Clearing the list invalidates the loop's iterators, so the loop has to end here.
                break;
            }
        }
        RecalculateNormals();
    }
    RecalculateBounds();
    touch();
}

void Mesh::setNormals(std::vector<Vector3> n) {
    if (n.size() != vertices_.size()) throw std::invalid_argument("normals must match the vertex count");
    normals_ = std::move(n);
    touch();
}

void Mesh::setUV(std::vector<Vector2> uv) {
    if (uv.size() != vertices_.size()) throw std::invalid_argument("texture coordinates must match the vertex count");
    uv_ = std::move(uv);
    touch();
}

void Mesh::setColors(std::vector<Color> c) {
    // An empty list is allowed and removes the colours.
    if (!c.empty() && c.size() != vertices_.size()) throw std::invalid_argument("colours must match the vertex count");
    colors_ = std::move(c);
    touch();
}

// Everything is checked before the move, so a throw leaves the old triangles in place. Normals are
// not recomputed.
void Mesh::setTriangles(std::vector<uint32_t> t) {
    if (t.size() % 3 != 0) throw std::invalid_argument("triangle indices must come in threes");
    for (uint32_t i : t) {
        if (i >= vertices_.size()) throw std::invalid_argument("triangle index " + std::to_string(i) + " out of range");
    }
    triangles_ = std::move(t);
    touch();
}

void Mesh::clear() {
    vertices_.clear();
    normals_.clear();
    uv_.clear();
    colors_.clear();
    triangles_.clear();
    bounds_ = {};
    touch();
}

// Sums the face normals at each corner, then normalizes. The cross product's length is twice the
// triangle's area, so large faces weigh more. Corners (0,0,0), (0,0,1), (1,0,0) give (0,1,0).
void Mesh::RecalculateNormals() {
    std::vector<Vector3> n(vertices_.size(), Vector3(0.f));
    for (size_t t = 0; t + 2 < triangles_.size(); t += 3) {
        const uint32_t a = triangles_[t], b = triangles_[t + 1], c = triangles_[t + 2];
        // Left-handed: clockwise corners (seen from outside) give an outward normal.
        const Vector3 face = glm::cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
        n[a] += face;
        n[b] += face;
        n[c] += face;
    }
    for (auto& v : n) {
        const float len = glm::length(v);
        // Vertices in no triangle, or only in zero-area ones, have no direction to normalize; they
        // point up rather than divide by zero.
        v = len > 1e-12f ? v / len : Vector3(0, 1, 0);
    }
    normals_ = std::move(n);
    touch();
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    // Starts from a real vertex, since starting at zero would pull the origin into the box.
    Vector3 lo = vertices_[0], hi = vertices_[0];
    for (const auto& v : vertices_) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    bounds_.center = (lo + hi) * 0.5f;
    // Extents are half sizes: x from -1 to 3 gives centre 1 and extent 2.
    bounds_.extents = (hi - lo) * 0.5f;
}

namespace {

// Each face appends its own vertices, numbered from the current end of the list, so neighbouring
// faces share none and their edges stay sharp.
struct Builder {
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> t;
    // A flat quad a-b-c-d (clockwise seen from the side `normal` points to).
    void quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 normal) {
        const uint32_t base = static_cast<uint32_t>(v.size());
        v.insert(v.end(), {a, b, c, d});
        n.insert(n.end(), 4, normal);
        uv.insert(uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        t.insert(t.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    void tri(Vector3 a, Vector3 b, Vector3 c, Vector3 normal) {
        const uint32_t base = static_cast<uint32_t>(v.size());
        v.insert(v.end(), {a, b, c});
        n.insert(n.end(), 3, normal);
        uv.insert(uv.end(), {{0, 0}, {0, 1}, {1, 1}});
        t.insert(t.end(), {base, base + 1, base + 2});
    }
};

void box(Builder& b) {
    const float h = 0.5f;
    b.quad({-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});  // back (-z)
    b.quad({h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});      // front (+z)
    b.quad({-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});  // left
    b.quad({h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});      // right
    b.quad({-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});      // top
    b.quad({-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});  // bottom
}

void ramp(Builder& b) {
    const float h = 0.5f;
    // Perpendicular to the 45-degree slope, facing up and towards -z.
    const Vector3 slope = glm::normalize(Vector3(0, 1, -1));
    b.quad({-h, -h, -h}, {-h, h, h}, {h, h, h}, {h, -h, -h}, slope);       // slope, rising to +z
    b.quad({h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});    // tall end
    b.quad({-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0}); // bottom
    b.tri({-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-1, 0, 0});
    b.tri({h, -h, h}, {h, -h, -h}, {h, h, h}, {1, 0, 0});
}

// Radius 0.5 and height 2, centred on the origin. Each segment adds a side quad with radial
// normals, so the side shades smoothly, and one triangle for each cap. Caps need their own
// vertices because their normals point along y.
void cylinder(Builder& b, int seg) {
    const float r = 0.5f, h = 1.f;
    for (int i = 0; i < seg; ++i) {
        const float a0 = 2 * mathf::PI * i / seg, a1 = 2 * mathf::PI * (i + 1) / seg;
        const Vector3 p0(std::cos(a0) * r, 0, std::sin(a0) * r), p1(std::cos(a1) * r, 0, std::sin(a1) * r);
        const uint32_t base = static_cast<uint32_t>(b.v.size());
        b.v.insert(b.v.end(), {p0 + Vector3(0, -h, 0), p0 + Vector3(0, h, 0), p1 + Vector3(0, h, 0), p1 + Vector3(0, -h, 0)});
        const Vector3 n0 = glm::normalize(p0), n1 = glm::normalize(p1);
        b.n.insert(b.n.end(), {n0, n0, n1, n1});
        const float u0 = float(i) / seg, u1 = float(i + 1) / seg;
        b.uv.insert(b.uv.end(), {{u0, 0}, {u0, 1}, {u1, 1}, {u1, 0}});
        b.t.insert(b.t.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        b.tri({0, h, 0}, p1 + Vector3(0, h, 0), p0 + Vector3(0, h, 0), {0, 1, 0});
        b.tri({0, -h, 0}, p0 + Vector3(0, -h, 0), p1 + Vector3(0, -h, 0), {0, -1, 0});
    }
}

// Runs from the bottom pole (v = 0) to the top. Both loops include their end value, so the seam
// has two sets of vertices, one with u = 0 and one with u = 1. 12 rings of 24 segments make 13 x
// 25 = 325 vertices.
void sphere(Builder& b, int rings, int seg) {
    for (int y = 0; y <= rings; ++y) {
        const float v = float(y) / rings, phi = v * mathf::PI;
        for (int x = 0; x <= seg; ++x) {
            const float u = float(x) / seg, th = u * 2 * mathf::PI;
            const Vector3 n(std::sin(phi) * std::cos(th), -std::cos(phi), std::sin(phi) * std::sin(th));
            b.v.push_back(n * 0.5f);
            b.n.push_back(n);
            b.uv.push_back({u, v});
        }
    }
    for (int y = 0; y < rings; ++y) {
        for (int x = 0; x < seg; ++x) {
            // A row holds seg + 1 vertices, so c lies directly above a. At the poles one triangle
            // of each pair has zero area.
            const uint32_t a = y * (seg + 1) + x, c = a + seg + 1;
            b.t.insert(b.t.end(), {a, c, c + 1, a, c + 1, a + 1});
        }
    }
}

}  // namespace

// Returns a new mesh on each call, which the caller may change, or null for an unknown name.
std::shared_ptr<Mesh> Mesh::makePrimitive(const std::string& name) {
    Builder b;
    if (name == "box" || name == "cube" || name == "Cube") box(b);
    else if (name == "ramp" || name == "Ramp") ramp(b);
    else if (name == "cylinder" || name == "Cylinder") cylinder(b, 24);
    else if (name == "sphere" || name == "Sphere") sphere(b, 12, 24);
    else if (name == "plane" || name == "Plane") b.quad({-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}, {0, 1, 0});
    else if (name == "quad" || name == "Quad") b.quad({-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0, -1});
    else return nullptr;
    auto m = std::make_shared<Mesh>();
    m->name = name;
    m->vertices_ = std::move(b.v);
    m->normals_ = std::move(b.n);
    m->uv_ = std::move(b.uv);
    m->triangles_ = std::move(b.t);
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<const Mesh> Mesh::primitive(const std::string& name) {
    static std::mutex mu;
    static std::map<std::string, std::shared_ptr<const Mesh>> cache;
    // Held while building too, so two threads asking for the same name get the same mesh.
    std::lock_guard lock(mu);
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    auto m = makePrimitive(name);
    // Unknown names are not stored. The key is the exact spelling, so "box" and "Cube" are cached
    // as separate meshes.
    if (m) cache[name] = m;
    return m;
}

}  // namespace zel
