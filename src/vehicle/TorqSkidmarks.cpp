/*
 * Turns slide points into ribbon quads inside buffers of fixed size. Each section owns one slot of
 * four vertices, and AddSkidMark fills the next slot, works out its edges from the section it
 * continues and has writeQuad store the joining quad. The index it returns is the caller's handle
 * on the strip and must be passed back to extend it. Changes stay in the CPU arrays, flagged by
 * dirty_, until lateUpdate uploads them.
 */
#include "vehicle/TorqSkidmarks.h"

#include "platform/core/game_object.h"
#include "platform/reflect/registry.h"
#include "platform/render/mesh.h"
#include "platform/render/render_components.h"

namespace zel {

void TorqSkidmarks::awake() { build(); }

void TorqSkidmarks::build() {
    // Runs once: both awake and an early AddSkidMark may get here, and a second pass would erase
    // the marks already laid.
    if (!marks_.empty()) return;
    marks_.assign(maxMarks, Section{});
    vertices_.assign(maxMarks * 4, Vector3(0.f));
    normals_.assign(maxMarks * 4, vec::up);
    // Unused slots have all four corners at one point and zero alpha, so the full triangle list
    // can be set here once and never touched again.
    colors_.assign(maxMarks * 4, Color{1, 1, 1, 0});
    uv_.resize(maxMarks * 4);
    std::vector<uint32_t> tris;
    tris.reserve(maxMarks * 6);
    for (uint32_t i = 0; i < maxMarks; ++i) {
        const uint32_t b = i * 4;
        uv_[b] = {0, 0};
        uv_[b + 1] = {1, 0};
        uv_[b + 2] = {0, 1};
        uv_[b + 3] = {1, 1};
        tris.insert(tris.end(), {b, b + 1, b + 2, b + 2, b + 1, b + 3});
    }
    mesh_ = std::make_shared<Mesh>();
    mesh_->name = "Skidmarks";
    mesh_->setVertices(vertices_);
    mesh_->setNormals(normals_);
    mesh_->setUV(uv_);
    mesh_->setColors(colors_);
    mesh_->setTriangles(std::move(tris));
    // The marks are laid in world space.
    transform().setPosition(vec::zero);
    transform().setRotation(quat::identity());
    auto* filter = gameObject().GetComponent<MeshFilter>();
    if (!filter) filter = &gameObject().AddComponent<MeshFilter>();
    filter->setMesh(mesh_);
    auto* renderer = gameObject().GetComponent<MeshRenderer>();
    if (!renderer) renderer = &gameObject().AddComponent<MeshRenderer>();
    renderer->material.color = markColor;
    renderer->material.transparent = true;
    renderer->castShadows = false;
}

int TorqSkidmarks::AddSkidMark(const Vector3& pos, const Vector3& normal, float intensity, int lastIndex) {
    if (marks_.empty()) build();
    // Written as a negation so that a NaN intensity is refused too. The returned -1 makes the
    // caller's next section open a new strip.
    if (!(intensity > 0)) return -1;
    intensity = std::min(intensity, 1.f);
    if (lastIndex < 0 || lastIndex >= maxMarks) lastIndex = -1;
    const Vector3 n = vec::Normalized(normal) == vec::zero ? vec::up : vec::Normalized(normal);
    const Vector3 at = pos + n * groundOffset;
    if (lastIndex >= 0) {
        const float gap2 = vec::SqrMagnitude(at - marks_[lastIndex].pos);
        // Keeping the old index lets short steps add up: at 0.04 per step and a minDistance of
        // 0.1, the third step (0.12) lays the section.
        if (gap2 < minDistance * minDistance) return lastIndex;
        // Further than a car slides in a step: the car was put back elsewhere, or the section has
        // since been reused by another strip. Joining them would draw a streak across the track.
        if (gap2 > maxSectionGap * maxSectionGap) lastIndex = -1;
    }

    Section& s = marks_[current_];
    s.pos = at;
    s.normal = n;
    s.intensity = intensity;
    s.lastIndex = lastIndex;
    s.posl = s.posr = at;
    if (lastIndex >= 0) {
        Section& last = marks_[lastIndex];
        // Half the width, at right angles to travel and normal: moving along +z on flat ground
        // gives (-0.1375, 0, 0) at the default width.
        const Vector3 across = vec::Normalized(glm::cross(at - last.pos, n)) * (markWidth * 0.5f);
        s.posl = at + across;
        s.posr = at - across;
        // A strip's first section gets its edges from the direction of the second.
        if (last.lastIndex < 0) {
            last.posl = last.pos + across;
            last.posr = last.pos - across;
        }
    }
    writeQuad(current_);
    const int index = current_;
    current_ = (current_ + 1) % maxMarks;
    count_ = std::min(count_ + 1, maxMarks);
    dirty_ = true;
    return index;
}

void TorqSkidmarks::writeQuad(int i) {
    const Section& s = marks_[i];
    const size_t b = static_cast<size_t>(i) * 4;
    // A strip's first section has nothing to join, but its slot may still hold an old quad, so the
    // corners are collapsed to hide it.
    if (s.lastIndex < 0) {
        for (size_t k = 0; k < 4; ++k) {
            vertices_[b + k] = s.pos;
            colors_[b + k] = Color{1, 1, 1, 0};
        }
        return;
    }
    const Section& last = marks_[s.lastIndex];
    Vector3 l0 = last.posl, r0 = last.posr, l1 = s.posl, r1 = s.posr;
    // Corners ordered so that the quad faces away from the surface (only that side is drawn).
    if (glm::dot(glm::cross(r0 - l0, l1 - l0), s.normal) < 0) {
        std::swap(l0, r0);
        std::swap(l1, r1);
    }
    vertices_[b] = l0;
    vertices_[b + 1] = r0;
    vertices_[b + 2] = l1;
    vertices_[b + 3] = r1;
    normals_[b] = normals_[b + 1] = last.normal;
    normals_[b + 2] = normals_[b + 3] = s.normal;
    // The strip's first section has no visible quad of its own, so this end borrows the new
    // section's intensity.
    colors_[b] = colors_[b + 1] = Color{1, 1, 1, last.lastIndex < 0 ? s.intensity : last.intensity};
    colors_[b + 2] = colors_[b + 3] = Color{1, 1, 1, s.intensity};
}

float TorqSkidmarks::markIntensity(int i) const {
    if (i < 0 || i >= static_cast<int>(marks_.size()) || marks_[i].lastIndex < 0) return 0;
    return marks_[i].intensity;
}

void TorqSkidmarks::lateUpdate() {
    // Texture coordinates and triangles never change after build, so only the other three arrays
    // are uploaded.
    if (!dirty_ || !mesh_) return;
    dirty_ = false;
    mesh_->setVertices(vertices_);
    mesh_->setNormals(normals_);
    mesh_->setColors(colors_);
}

ZEL_COMPONENT(TorqSkidmarks, "TorqSkidmarks") {
    t.field("markWidth", &TorqSkidmarks::markWidth);
    t.field("groundOffset", &TorqSkidmarks::groundOffset);
    t.field("minDistance", &TorqSkidmarks::minDistance);
    t.field("maxSectionGap", &TorqSkidmarks::maxSectionGap);
    t.field("markColor", &TorqSkidmarks::markColor);
}

}  // namespace zel
