#pragma once
// A static triangle mesh for the physics world (internal to the physics sources): Bullet's own
// triangle-mesh shape with its tree, whose box query (every triangle near a body, and near a
// wheel's short ray) is answered from a hashed grid of the tree's leaves instead of walking the
// tree. The answer is the tree's, to the bit: the same triangles (those whose quantized boxes
// meet the quantized query box), in the same order (the tree's leaf order), so contacts and rays
// come out exactly as before; only the search is cheaper. Query boxes that cover many cells, a
// scaled mesh or an unusual vertex format take the tree walk.
#include "platform/physics/ray_shapes.h"

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace zel::phys {

class MeshShape : public btBvhTriangleMeshShape {
public:
    static constexpr int kTag = 0x4D53;  // user index that marks these meshes
    explicit MeshShape(btStridingMeshInterface* mesh);
    ~MeshShape() override;

    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin, const btVector3& aabbMax) const override;

    // Whether the grid answers queries (false: every query walks the tree).
    bool hasGrid() const { return !leaves_.empty(); }

    // The nearest triangle along the ray o + t·d (0 <= t <= tMax, in the mesh's frame) among those
    // the box query for [aabbMin, aabbMax] reports: what handing each of them to rayTriangle in
    // the tree's order gives (of equally near ones the first), without listing them. AskTree
    // when the grid cannot answer that box; the caller then queries as before.
    enum class RayAnswer { Miss, Hit, AskTree };
    RayAnswer nearestRayHit(const dvec3& o, const dvec3& d, double tMax, const btVector3& aabbMin, const btVector3& aabbMax,
                            ShapeHit& out) const;

private:
    class Tree;
    struct Leaf {
        uint16_t lo[3], hi[3];  // the leaf's quantized box, as the tree keeps it
        int triangle;
    };
    void buildGrid();
    bool gridAnswers() const;
    // Calls fn(leaf) once for each leaf whose quantized box meets the query box; false (nothing
    // called) when the box covers too many cells.
    template <typename Fn>
    bool forEachLeafIn(const btVector3& aabbMin, const btVector3& aabbMax, Fn&& fn) const;
    uint32_t bucketOf(uint32_t cx, uint32_t cy, uint32_t cz) const;
    // The cell along `axis` where a leaf's box and the query box begin to overlap.
    uint32_t startCell(const Leaf& l, const unsigned short* qlo, int axis) const;
    void report(btTriangleCallback* callback, const uint32_t* hits, size_t count) const;

    std::unique_ptr<Tree> tree_;
    std::vector<Leaf> leaves_;          // in the tree's order
    int shift_[3] = {0, 0, 0};          // quantized units >> shift = cell
    int bucketShift_ = 32;              // a cell's hash >> shift = its bucket
    std::vector<uint32_t> bucketStart_; // bucket b holds entries [start[b], start[b + 1])
    std::vector<uint32_t> entries_;     // leaf indices, ascending within a bucket
    btVector3 scaling_{1, 1, 1};        // the mesh's scaling when the grid was built
};

}  // namespace zel::phys
