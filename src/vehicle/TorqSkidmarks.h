#pragma once
// The level's skid marks: one dynamic mesh of strips laid where the tyres slide. Each added
// section joins the strip whose last section it is given (−1 starts a new strip) with a quad of
// rubber whose opacity is the slide's intensity. Sections are kept in a ring: once all are used,
// the oldest marks give way to new ones. The mesh is rebuilt at most once a frame, in the late
// update, whatever the number of sections added. A section far from the one it continues (the car
// was put back elsewhere) starts a strip of its own.
#include "platform/core/component.h"
#include "platform/math/math.h"

#include <vector>

namespace zel {

class Mesh;

class TorqSkidmarks : public Component {
public:
    static constexpr int maxMarks = 1024;
    float markWidth = 0.275f;
    float groundOffset = 0.02f;    // lift above the surface
    float minDistance = 0.1f;      // between two sections of a strip
    float maxSectionGap = 5.f;     // a section further than this from the last starts a new strip
    Color markColor{0.06f, 0.06f, 0.065f, 1};

    // A section at `pos` on a surface with `normal`, continuing the strip ending at `lastIndex`.
    // Returns its index (or `lastIndex` when it is too close to it to count; −1 for no intensity).
    int AddSkidMark(const Vector3& pos, const Vector3& normal, float intensity, int lastIndex);
    // Sections in use (up to maxMarks).
    int sectionCount() const { return count_; }
    // Opaque share of the quad ending at section i (0 for a strip's first section).
    float markIntensity(int i) const;

    void awake() override;
    void lateUpdate() override;

private:
    struct Section {
        Vector3 pos{0.f}, normal{0, 1, 0}, posl{0.f}, posr{0.f};
        float intensity = 0;
        int lastIndex = -1;
    };
    void writeQuad(int i);
    void build();

    std::vector<Section> marks_;
    std::vector<Vector3> vertices_, normals_;
    std::vector<Color> colors_;
    std::vector<Vector2> uv_;
    std::shared_ptr<Mesh> mesh_;
    int current_ = 0;
    int count_ = 0;
    bool dirty_ = false;
};

}  // namespace zel
