#pragma once
// What the renderer draws, as components the scenes and the game set up. Nothing here touches a
// graphics device: headless runs keep every value (particles are simulated too), and the
// renderer reads them each frame.
//
// Scene fields:
//   MeshFilter     mesh: a primitive name ("box", "ramp", "cylinder", "sphere", "plane", "quad")
//                  or inline {"vertices": [[x, y, z], ...], "triangles": [i, ...], "uv": [[u, v], ...],
//                  "normals": [[x, y, z], ...]} (normals are computed when left out).
//   MeshRenderer   material {color, texture, textureOffset, textureScale, emission, transparent},
//                  castShadows, receiveShadows. Cameras draw it when they draw its object's layer.
//   Light          type ("Directional" | "Point" | "Spot"), color, intensity, range, spotAngle, shadows.
//   RenderSettings fog, fogColor, fogMode ("Linear" | "Exponential"), fogDensity,
//                  fogStartDistance, fogEndDistance, ambientLight, skyTopColor, skyHorizonColor,
//                  skyGroundColor.
//   ParticleSystem playOnAwake, loop, duration, emissionEnabled, rateOverTime, startLifetime,
//                  startSpeed, startSize, startColor, endColor, gravityModifier, coneAngle,
//                  maxParticles, texture, lifetimeSpread, speedSpread, endSizeScale,
//                  shapeRadius, drag, additive, stretch.
//   MotionBlur     blurAmount (0 .. 0.95: the share of the previous frame kept).
//   StaticBatchRoot (none): combines the meshes under its object when it starts.
#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/reflect/field_traits.h"
#include "platform/render/mesh.h"
#include "platform/ui/enum_field.h"

#include <memory>
#include <string>
#include <vector>

namespace zel {

struct Material {
    Color color{1, 1, 1, 1};
    std::string texture;  // a file under assets/textures (or a path); empty: none
    Vector2 textureOffset{0.f, 0.f};
    Vector2 textureScale{1.f, 1.f};
    Color emission{0, 0, 0, 1};
    // The sun's highlight on the surface, in its own colour (black: none, a matt surface); the
    // higher the shininess, the smaller and sharper the highlight.
    Color specular{0, 0, 0, 1};
    float shininess = 32.f;
    // How much of the sky the surface mirrors, in the highlight's colour (0: none; a metal near 1).
    float reflection = 0.f;
    bool transparent = false;  // blended, drawn after the opaque meshes

    void SetTextureOffset(Vector2 o) { textureOffset = o; }
    bool isBlended() const { return transparent || color.a < 0.999f; }
    bool isGlossy() const { return specular.r > 0.f || specular.g > 0.f || specular.b > 0.f; }
    bool operator==(const Material&) const = default;
};

// A mesh by primitive name, or built in the file or in code.
struct MeshSource {
    std::string primitive;
    std::shared_ptr<Mesh> inlineMesh;
    bool operator==(const MeshSource&) const = default;
};

class MeshFilter : public Component {
public:
    MeshSource mesh;

    // The mesh drawn (the primitive's shared one, or this filter's own), or nullptr.
    std::shared_ptr<const Mesh> sharedMesh() const;
    // This filter's own mesh, for edits: a primitive (or a mesh shared with a copy) is copied
    // first, so an edit never changes another object's mesh.
    Mesh& editableMesh();
    void setMesh(std::shared_ptr<Mesh> m);
    void setPrimitive(const std::string& name);

private:
    bool own_ = false;
};

class MeshRenderer : public Component {
public:
    Material material;
    bool castShadows = true;
    bool receiveShadows = true;

    // Set while the renderer belongs to a static batch (drawn through the batch).
    int staticBatch() const { return staticBatch_; }
    void setStaticBatch(int id) { staticBatch_ = id; }

private:
    int staticBatch_ = -1;
};

enum class LightType { Directional, Point, Spot };
enum class FogMode { Linear, Exponential };

}  // namespace zel

namespace zel::ui {
template <>
struct EnumNames<zel::LightType> {
    static constexpr std::array<const char*, 3> names{"Directional", "Point", "Spot"};
};
template <>
struct EnumNames<zel::FogMode> {
    static constexpr std::array<const char*, 2> names{"Linear", "Exponential"};
};
}  // namespace zel::ui

namespace zel {

template <>
struct FieldTraits<LightType> : ui::NamedEnumTraits<LightType> {};
template <>
struct FieldTraits<FogMode> : ui::NamedEnumTraits<FogMode> {};
template <>
struct FieldTraits<MeshSource> {
    static const char* name() { return "mesh"; }
    static void read(MeshSource& v, const nlohmann::json& j, ReadContext&);
    static nlohmann::json write(const MeshSource& v, WriteContext&);
    static void remap(MeshSource&, const RemapFn&) {}
};

class Light : public Component {
public:
    LightType type = LightType::Directional;
    Color color{1, 0.96f, 0.9f, 1};
    float intensity = 1.f;
    float range = 10.f;      // point and spot
    float spotAngle = 30.f;  // full cone angle, degrees
    bool shadows = true;     // the directional light's shadow map

    void setIntensity(float v) { intensity = v; }
};

class RenderSettings : public Component {
public:
    bool fog = false;
    Color fogColor{0.6f, 0.68f, 0.78f, 1};
    FogMode fogMode = FogMode::Exponential;
    float fogDensity = 0.01f;
    float fogStartDistance = 0.f;
    float fogEndDistance = 300.f;
    Color ambientLight{0.35f, 0.38f, 0.42f, 1};
    Color skyTopColor{0.25f, 0.45f, 0.8f, 1};
    Color skyHorizonColor{0.7f, 0.8f, 0.9f, 1};
    Color skyGroundColor{0.35f, 0.33f, 0.3f, 1};

    // The first enabled settings on an active object of the current world, or the defaults.
    static const RenderSettings& current();
};

class ParticleSystem : public Component {
public:
    struct Particle {
        Vector3 position{0.f};
        Vector3 velocity{0.f};
        float age = 0, lifetime = 1, size = 0.3f;
    };

    bool playOnAwake = true;
    bool loop = true;
    float duration = 5.f;  // seconds of emission per cycle when not looping
    bool emissionEnabled = true;
    float rateOverTime = 10.f;
    float startLifetime = 1.f;
    float startSpeed = 2.f;
    float startSize = 0.3f;
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};
    float gravityModifier = 0.f;
    float coneAngle = 25.f;  // degrees around the object's up axis
    int maxParticles = 200;  // at most kMaxParticles
    static constexpr int kMaxParticles = 100000;
    std::string texture;
    float lifetimeSpread = 0;  // share (0..1) by which a particle's lifetime may fall short
    float speedSpread = 0;     // share (0..1) by which a particle's start speed may fall short
    float endSizeScale = 1;    // size at the end of a particle's life, as a multiple of its start
    float shapeRadius = 0;     // particles start anywhere within this sphere around the object
    float drag = 0;            // share of the velocity lost per second
    bool additive = false;     // glows: drawn adding light (sparks, flames)
    float stretch = 0;         // seconds of motion by which a quad is drawn long (streaks)

    void Play();
    void Stop();   // emission stops; living particles fade out
    void Clear();  // removes every particle
    // `count` particles at once (a burst), within the particle limit, playing or not.
    void Emit(int count);
    bool isPlaying() const { return playing_; }
    // Playing, or particles of it still live.
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    // A particle's size at its age.
    float sizeAt(const Particle& p) const {
        const float t = p.lifetime > 0 ? mathf::Clamp01(p.age / p.lifetime) : 1.f;
        return p.size * (1.f + (endSizeScale - 1.f) * t);
    }
    bool isEmitting() const { return playing_ && emissionEnabled; }
    void EnableEmission(bool on) { emissionEnabled = on; }
    // The limit after the quality level's particle budget.
    int effectiveMaxParticles() const;
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }

    // Advances the simulation by `dt` seconds (update() does this with the frame's game time).
    void simulate(float dt);

    void awake() override;
    void update() override;

private:
    std::vector<Particle> particles_;
    bool playing_ = false;
    float emitCarry_ = 0, playTime_ = 0;
    uint32_t rng_ = 0x9e3779b9u;
    float random01();
    void emitOne();
};

class MotionBlur : public Component {
public:
    float blurAmount = 0.6f;
    // The share of the last frame mixed into this one (clamped to 0 .. 0.95).
    float blend() const { return mathf::Clamp(blurAmount, 0.f, 0.95f); }
};

class StaticBatchRoot : public Component {
public:
    void start() override;
};

// Combines the meshes under `root` into shared draw calls: one per material. The renderers must
// stay where they are (one batch per material and layer); a renderer that is disabled, destroyed or deactivated later drops out of
// its batch the next time it is drawn. Returns the number of renderers combined.
struct StaticBatchingUtility {
    static int Combine(GameObject& root);
};

// What drawing a frame costs: the 3D pass and the UI, waited for until the driver has finished
// them (so the figure holds on any driver, with or without vsync), in seconds. Measured only while
// asked for, since the wait costs each frame its overlap with the next; headless runs draw
// nothing and measure nothing. The windowed presentation records; a warm-up reads.
struct FrameCost {
    static void measure(bool on);
    static bool measuring();
    static void record(double seconds);
    static double last();
    // Frames recorded since measuring was last turned on.
    static long frames();
};

// Quality levels 0 (fastest) .. 5 (best).
struct QualityLevel {
    const char* name;
    int shadowResolution;  // 0: no shadows
    int msaaSamples;       // 0: none
    float particleBudget;  // share of each system's maxParticles
    float renderScale;     // of the window's pixels
};

class QualitySettings {
public:
    static constexpr int kLevels = 6;
    static int GetQualityLevel();
    static void SetQualityLevel(int level, bool applyExpensiveChanges = true);
    static const QualityLevel& level(int i);
    static const QualityLevel& current() { return level(GetQualityLevel()); }
    static std::vector<std::string> names();

    // The player's render scale, kRenderScaleMin to 1 of the quality level's own resolution,
    // independent of the level and applied from the next frame on. Out-of-range values are
    // clamped; NaN keeps the scale as it is.
    static constexpr float kRenderScaleMin = 0.5f;
    static float GetRenderScale();
    static void SetRenderScale(float scale);
};

}  // namespace zel
