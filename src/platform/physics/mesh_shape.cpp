#include "platform/physics/mesh_shape.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zel::phys {

namespace {

constexpr int kMaxCells = 27;          // a query box over more cells walks the tree
constexpr size_t kLocalHits = 128;     // triangles one query keeps without the heap
constexpr float kMinCellMetres = 1.f;  // the grid's cells are about one triangle across,
constexpr float kMaxCellMetres = 16.f; // within these bounds,
constexpr size_t kMaxEntriesPerLeaf = 12;  // coarser while triangles fill more cells than this

// The mesh's one part, its arrays read-locked while in scope.
struct LockedPart {
    const btStridingMeshInterface& mesh;
    const unsigned char* verts = nullptr;
    const unsigned char* indices = nullptr;
    int numVerts = 0, stride = 0, indexStride = 0, numFaces = 0;
    PHY_ScalarType type = PHY_FLOAT, indexType = PHY_INTEGER;
    explicit LockedPart(const btStridingMeshInterface& m) : mesh(m) {
        mesh.getLockedReadOnlyVertexIndexBase(&verts, numVerts, type, stride, &indices, indexStride, numFaces, indexType, 0);
    }
    ~LockedPart() { mesh.unLockReadOnlyVertexBase(0); }
    LockedPart(const LockedPart&) = delete;
    LockedPart& operator=(const LockedPart&) = delete;
    // Corner j of triangle t (float vertices, integer indices).
    const float* corner(int t, int j) const {
        const auto* index = reinterpret_cast<const unsigned int*>(indices + size_t(t) * size_t(indexStride));
        return reinterpret_cast<const float*>(verts + size_t(index[j]) * size_t(stride));
    }
};

uint32_t nextPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

}  // namespace

// Bullet's tree, built as the shape would build it, with the figures the grid needs.
class MeshShape::Tree : public btOptimizedBvh {
public:
    int nodeCount() const { return m_curNodeIndex; }
    const btVector3& quantization() const { return m_bvhQuantization; }
    bool walksStackless() const { return m_traversalMode == TRAVERSAL_STACKLESS; }
};

MeshShape::MeshShape(btStridingMeshInterface* mesh) : btBvhTriangleMeshShape(mesh, true, false) {
    tree_ = std::make_unique<Tree>();
    tree_->build(m_meshInterface, true, m_localAabbMin, m_localAabbMax);
    setOptimizedBvh(tree_.get());
    setUserIndex(kTag);
    buildGrid();
}

MeshShape::~MeshShape() = default;

void MeshShape::buildGrid() {
    if (!tree_->isQuantized() || !tree_->walksStackless() || m_meshInterface->getNumSubParts() != 1) return;
    {
        const LockedPart part(*m_meshInterface);
        if (part.type != PHY_FLOAT || part.indexType != PHY_INTEGER) return;
    }
    scaling_ = m_meshInterface->getScaling();

    // The leaves in the order the tree walk meets them (nodes at and past its count are unused).
    const QuantizedNodeArray& nodes = tree_->getQuantizedNodeArray();
    std::vector<Leaf> leaves;
    const int count = std::min(tree_->nodeCount(), nodes.size());
    for (int i = 0; i < count; ++i) {
        const btQuantizedBvhNode& n = nodes[i];
        if (!n.isLeafNode()) continue;
        if (n.getPartId() != 0) return;
        Leaf l;
        for (int a = 0; a < 3; ++a) {
            l.lo[a] = n.m_quantizedAabbMin[a];
            l.hi[a] = n.m_quantizedAabbMax[a];
        }
        l.triangle = n.getTriangleIndex();
        leaves.push_back(l);
    }
    if (leaves.empty()) return;

    // Cells about as wide as a triangle, the same size in metres along every axis.
    const btVector3& quant = tree_->quantization();
    double meanExtent = 0;
    for (const Leaf& l : leaves) {
        float e = 0;
        for (int a = 0; a < 3; ++a) e = std::max(e, float(l.hi[a] - l.lo[a]) / quant[a]);
        meanExtent += e;
    }
    float cell = std::clamp(float(meanExtent / double(leaves.size())), kMinCellMetres, kMaxCellMetres);
    const uint32_t buckets = nextPowerOfTwo(uint32_t(std::max<size_t>(64, leaves.size())));
    bucketShift_ = 32 - std::countr_zero(buckets);
    for (;;) {
        size_t entries = 0;
        for (int a = 0; a < 3; ++a) {
            const float units = std::max(1.f, cell * quant[a]);
            shift_[a] = std::clamp(int(std::floor(std::log2(units))), 0, 15);
        }
        for (const Leaf& l : leaves) {
            size_t n = 1;
            for (int a = 0; a < 3; ++a) n *= size_t((l.hi[a] >> shift_[a]) - (l.lo[a] >> shift_[a]) + 1);
            entries += n;
        }
        if (entries <= kMaxEntriesPerLeaf * leaves.size() || cell >= kMaxCellMetres * 64) break;
        cell *= 2;
    }

    // Two passes over every cell of every leaf: count, then fill. A leaf goes once into a bucket
    // even when several of its cells share that bucket.
    std::vector<uint32_t> last(buckets, UINT32_MAX);
    bucketStart_.assign(size_t(buckets) + 1, 0);
    auto eachBucket = [&](uint32_t leaf, auto&& fn) {
        const Leaf& l = leaves[leaf];
        for (uint32_t z = l.lo[2] >> shift_[2]; z <= uint32_t(l.hi[2] >> shift_[2]); ++z)
            for (uint32_t y = l.lo[1] >> shift_[1]; y <= uint32_t(l.hi[1] >> shift_[1]); ++y)
                for (uint32_t x = l.lo[0] >> shift_[0]; x <= uint32_t(l.hi[0] >> shift_[0]); ++x) {
                    const uint32_t b = bucketOf(x, y, z);
                    if (last[b] == leaf) continue;
                    last[b] = leaf;
                    fn(b);
                }
    };
    for (uint32_t i = 0; i < leaves.size(); ++i) eachBucket(i, [&](uint32_t b) { ++bucketStart_[b + 1]; });
    for (uint32_t b = 0; b < buckets; ++b) bucketStart_[b + 1] += bucketStart_[b];
    entries_.resize(bucketStart_[buckets]);
    std::vector<uint32_t> fill(bucketStart_.begin(), bucketStart_.end() - 1);
    std::fill(last.begin(), last.end(), UINT32_MAX);
    for (uint32_t i = 0; i < leaves.size(); ++i) eachBucket(i, [&](uint32_t b) { entries_[fill[b]++] = i; });
    leaves_ = std::move(leaves);
}

uint32_t MeshShape::startCell(const Leaf& l, const unsigned short* qlo, int axis) const {
    return uint32_t(std::max(l.lo[axis], qlo[axis])) >> shift_[axis];
}

uint32_t MeshShape::bucketOf(uint32_t cx, uint32_t cy, uint32_t cz) const {
    // The cell's number mixed (multiplicative hashing, the high bits taken).
    const uint32_t key = cx + cy * 0x10003u + cz * 0x1000193u;
    return (key * 2654435761u) >> bucketShift_;
}

bool MeshShape::gridAnswers() const {
    // The grid stands for the tree it was built from, at the scaling it was built with.
    return !leaves_.empty() && const_cast<MeshShape*>(this)->getOptimizedBvh() == tree_.get() &&
           m_meshInterface->getScaling() == scaling_;
}

template <typename Fn>
bool MeshShape::forEachLeafIn(const btVector3& aabbMin, const btVector3& aabbMax, Fn&& fn) const {
    // The query box as the tree walk quantizes it.
    unsigned short qlo[3], qhi[3];
    tree_->quantizeWithClamp(qlo, aabbMin, 0);
    tree_->quantizeWithClamp(qhi, aabbMax, 1);
    uint32_t c0[3], c1[3];
    int cells = 1;
    for (int a = 0; a < 3; ++a) {
        c0[a] = qlo[a] >> shift_[a];
        c1[a] = qhi[a] >> shift_[a];
        // (A box turned inside out still meets the tree's larger nodes: the walk answers it.)
        cells *= c1[a] < c0[a] ? kMaxCells + 1 : int(c1[a] - c0[a] + 1);
        if (cells > kMaxCells) return false;
    }
    for (uint32_t z = c0[2]; z <= c1[2]; ++z)
        for (uint32_t y = c0[1]; y <= c1[1]; ++y)
            for (uint32_t x = c0[0]; x <= c1[0]; ++x) {
                const uint32_t b = bucketOf(x, y, z);
                for (uint32_t e = bucketStart_[b]; e < bucketStart_[b + 1]; ++e) {
                    const uint32_t i = entries_[e];
                    const Leaf& l = leaves_[i];
                    // The tree's own test: the two quantized boxes meet.
                    if (qlo[0] > l.hi[0] || qhi[0] < l.lo[0] || qlo[1] > l.hi[1] || qhi[1] < l.lo[1] || qlo[2] > l.hi[2] ||
                        qhi[2] < l.lo[2])
                        continue;
                    // Counted in one cell only: where the common box starts (another cell of
                    // this bucket, or another cell of the query, sees it and passes it by).
                    if (startCell(l, qlo, 0) != x || startCell(l, qlo, 1) != y || startCell(l, qlo, 2) != z) continue;
                    fn(i);
                }
            }
    return true;
}

void MeshShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin, const btVector3& aabbMax) const {
    uint32_t local[kLocalHits];
    std::vector<uint32_t> more;
    size_t n = 0;
    const bool answered = gridAnswers() && forEachLeafIn(aabbMin, aabbMax, [&](uint32_t i) {
        if (n < kLocalHits) {
            local[n++] = i;
        } else {
            if (more.empty()) more.assign(local, local + kLocalHits);
            more.push_back(i);
            ++n;
        }
    });
    if (!answered) {
        btBvhTriangleMeshShape::processAllTriangles(callback, aabbMin, aabbMax);
        return;
    }
    if (n == 0) return;
    uint32_t* hits = more.empty() ? local : more.data();
    std::sort(hits, hits + n);
    report(callback, hits, n);
}

MeshShape::RayAnswer MeshShape::nearestRayHit(const dvec3& o, const dvec3& d, double tMax, const btVector3& aabbMin,
                                              const btVector3& aabbMax, ShapeHit& out) const {
    if (!gridAnswers()) return RayAnswer::AskTree;
    const LockedPart part(*m_meshInterface);
    const btVector3& s = m_meshInterface->getScaling();
    bool found = false, lost = false;
    uint32_t bestLeaf = 0;
    const bool answered = forEachLeafIn(aabbMin, aabbMax, [&](uint32_t i) {
        // The corners as the tree walk hands them over (scaled floats), then in double.
        dvec3 c[3];
        for (int j = 0; j < 3; ++j) {
            const float* v = part.corner(leaves_[i].triangle, j);
            c[j] = dvec3(v[0] * s.getX(), v[1] * s.getY(), v[2] * s.getZ());
        }
        ShapeHit h;
        if (!rayTriangle(o, d, c[0], c[1], c[2], found ? out.t : tMax, h)) return;
        lost = lost || std::isnan(h.t);  // no order among those: the walk's own answer stands
        // Of equally near triangles the first in the tree's order wins, as in its walk.
        if (found && (h.t > out.t || (h.t == out.t && i > bestLeaf))) return;
        out = h;
        bestLeaf = i;
        found = true;
    });
    if (!answered || lost) return RayAnswer::AskTree;
    return found ? RayAnswer::Hit : RayAnswer::Miss;
}

// The triangles as the tree walk hands them over: vertices scaled, in index order.
void MeshShape::report(btTriangleCallback* callback, const uint32_t* hits, size_t count) const {
    const LockedPart part(*m_meshInterface);
    const btVector3& s = m_meshInterface->getScaling();
    btVector3 tri[3];
    for (size_t k = 0; k < count; ++k) {
        const int t = leaves_[hits[k]].triangle;
        for (int j = 2; j >= 0; --j) {
            const float* v = part.corner(t, j);
            tri[j] = btVector3(v[0] * s.getX(), v[1] * s.getY(), v[2] * s.getZ());
        }
        callback->processTriangle(tri, 0, t);
    }
}

}  // namespace zel::phys
