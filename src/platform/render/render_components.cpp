/*
 * Registers the render components' fields and methods with the reflection system and holds their
 * run-time behaviour. Mesh fields are read as a primitive's name or inline data, and a mesh filter
 * copies a shared mesh before it is edited. Particle systems age, move and emit particles once per
 * update, within a limit scaled by the quality settings. Static batching works in two steps:
 * combine only assigns renderers to batches, and refreshBatches later builds the merged meshes.
 * Quality, render scale and frame cost are process-wide atomics.
 */
#include "platform/render/render_components.h"

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/reflect/registry.h"
#include "platform/render/render_scene.h"
#include "platform/time/time.h"

#include <atomic>
#include <cmath>

namespace zel {

ZEL_RECORD(Material, "Material") {
    t.field("color", &Material::color);
    t.field("texture", &Material::texture);
    t.field("textureOffset", &Material::textureOffset);
    // A second key for the same member: either name reaches the texture offset.
    t.field("mainTextureOffset", &Material::textureOffset);
    t.field("textureScale", &Material::textureScale);
    t.field("emission", &Material::emission);
    t.field("specular", &Material::specular);
    t.field("shininess", &Material::shininess).range(1, 512);
    t.field("reflection", &Material::reflection).range(0, 1);
    t.field("transparent", &Material::transparent);
}

ZEL_COMPONENT(MeshFilter, "MeshFilter") { t.field("mesh", &MeshFilter::mesh); }

ZEL_COMPONENT(MeshRenderer, "MeshRenderer") {
    t.field("material", &MeshRenderer::material);
    t.field("castShadows", &MeshRenderer::castShadows);
    t.field("receiveShadows", &MeshRenderer::receiveShadows);
}

ZEL_COMPONENT(Light, "Light") {
    t.field("type", &Light::type);
    t.field("color", &Light::color);
    t.field("intensity", &Light::intensity);
    t.field("range", &Light::range);
    t.field("spotAngle", &Light::spotAngle);
    t.field("shadows", &Light::shadows);
    t.method("setIntensity", &Light::setIntensity);
}

ZEL_COMPONENT(RenderSettings, "RenderSettings") {
    t.field("fog", &RenderSettings::fog);
    t.field("fogColor", &RenderSettings::fogColor);
    t.field("fogMode", &RenderSettings::fogMode);
    t.field("fogDensity", &RenderSettings::fogDensity);
    t.field("fogStartDistance", &RenderSettings::fogStartDistance);
    t.field("fogEndDistance", &RenderSettings::fogEndDistance);
    t.field("ambientLight", &RenderSettings::ambientLight);
    t.field("skyTopColor", &RenderSettings::skyTopColor);
    t.field("skyHorizonColor", &RenderSettings::skyHorizonColor);
    t.field("skyGroundColor", &RenderSettings::skyGroundColor);
}

ZEL_COMPONENT(ParticleSystem, "ParticleSystem") {
    t.field("playOnAwake", &ParticleSystem::playOnAwake);
    t.field("loop", &ParticleSystem::loop);
    t.field("duration", &ParticleSystem::duration);
    t.field("emissionEnabled", &ParticleSystem::emissionEnabled);
    t.field("rateOverTime", &ParticleSystem::rateOverTime);
    t.field("startLifetime", &ParticleSystem::startLifetime);
    t.field("startSpeed", &ParticleSystem::startSpeed);
    t.field("startSize", &ParticleSystem::startSize);
    t.field("startColor", &ParticleSystem::startColor);
    t.field("endColor", &ParticleSystem::endColor);
    t.field("gravityModifier", &ParticleSystem::gravityModifier);
    t.field("coneAngle", &ParticleSystem::coneAngle);
    t.field("maxParticles", &ParticleSystem::maxParticles).range(0, ParticleSystem::kMaxParticles);
    t.field("texture", &ParticleSystem::texture);
    t.field("lifetimeSpread", &ParticleSystem::lifetimeSpread);
    t.field("speedSpread", &ParticleSystem::speedSpread);
    t.field("endSizeScale", &ParticleSystem::endSizeScale);
    t.field("shapeRadius", &ParticleSystem::shapeRadius);
    t.field("drag", &ParticleSystem::drag);
    t.field("additive", &ParticleSystem::additive);
    t.field("stretch", &ParticleSystem::stretch);
    t.method("Play", &ParticleSystem::Play);
    t.method("Stop", &ParticleSystem::Stop);
    t.method("Clear", &ParticleSystem::Clear);
    t.method("EnableEmission", &ParticleSystem::EnableEmission);
    t.method("Emit", &ParticleSystem::Emit);
}

ZEL_COMPONENT(MotionBlur, "MotionBlur") { t.field("blurAmount", &MotionBlur::blurAmount); }

ZEL_COMPONENT(StaticBatchRoot, "StaticBatchRoot") {}

// ---- meshes ----

void FieldTraits<MeshSource>::read(MeshSource& v, const nlohmann::json& j, ReadContext&) {
    if (j.is_string()) {
        const std::string name = j.get<std::string>();
        // Only the name is stored; the lookup here proves that it exists, and sharedMesh() looks
        // it up again when the mesh is needed.
        if (!Mesh::primitive(name)) throw FieldError("unknown mesh '" + name + "' (box, ramp, cylinder, sphere, plane, quad)");
        v = MeshSource{name, nullptr};
        return;
    }
    if (!j.is_object()) detail::wrongType("a primitive name or {vertices, triangles}", j);
    auto m = std::make_shared<Mesh>();
    // Writes `n` floats from `out` onwards. Callers pass the address of a vector's x, so this
    // relies on its components lying next to each other and on `n` not exceeding their number.
    auto floats = [](const nlohmann::json& a, float* out, int n, const char* what) {
        if (!a.is_array() || static_cast<int>(a.size()) != n) throw FieldError(std::string(what) + " entries need " + std::to_string(n) + " numbers");
        for (int i = 0; i < n; ++i) {
            if (!a[i].is_number()) throw FieldError(std::string(what) + " entries must be numbers");
            out[i] = zel::detail::toFloat(a[i]);
        }
    };
    std::vector<Vector3> verts;
    if (!j.contains("vertices") || !j["vertices"].is_array()) throw FieldError("an inline mesh needs a vertices list");
    for (auto& e : j["vertices"]) {
        Vector3 p;
        floats(e, &p.x, 3, "vertices");
        verts.push_back(p);
    }
    // Positions go in first because setTriangles checks each index against the vertex count.
    m->setVertices(std::move(verts));
    std::vector<uint32_t> tris;
    if (j.contains("triangles")) {
        if (!j["triangles"].is_array()) throw FieldError("triangles must be a list of indices");
        for (auto& e : j["triangles"]) {
            if (!e.is_number_integer() || e.get<long long>() < 0) throw FieldError("triangle indices must be whole numbers >= 0");
            tris.push_back(static_cast<uint32_t>(e.get<long long>()));
        }
    }
    // The mesh reports bad indices as std::invalid_argument; they are turned into FieldError so
    // that a caller sees one kind of error for bad input.
    try {
        m->setTriangles(std::move(tris));
        if (j.contains("uv")) {
            std::vector<Vector2> uv;
            for (auto& e : j["uv"]) {
                Vector2 p;
                floats(e, &p.x, 2, "uv");
                uv.push_back(p);
            }
            m->setUV(std::move(uv));
        }
        if (j.contains("normals")) {
            std::vector<Vector3> n;
            for (auto& e : j["normals"]) {
                Vector3 p;
                floats(e, &p.x, 3, "normals");
                n.push_back(p);
            }
            m->setNormals(std::move(n));
        } else {
            // Computed from the faces, so this has to follow setTriangles.
            m->RecalculateNormals();
        }
    } catch (const std::invalid_argument& e) {
        throw FieldError(e.what());
    }
    v = MeshSource{"", m};
}

// Writes the form that read accepts: a bare name for a primitive, an object for inline data. The
// normals are written out too, so reading them back keeps hand-set ones instead of computing new
// ones.
nlohmann::json FieldTraits<MeshSource>::write(const MeshSource& v, WriteContext&) {
    if (!v.inlineMesh) return v.primitive;
    nlohmann::json j;
    j["vertices"] = nlohmann::json::array();
    for (auto& p : v.inlineMesh->vertices()) j["vertices"].push_back({p.x, p.y, p.z});
    j["normals"] = nlohmann::json::array();
    for (auto& p : v.inlineMesh->normals()) j["normals"].push_back({p.x, p.y, p.z});
    j["uv"] = nlohmann::json::array();
    for (auto& p : v.inlineMesh->uv()) j["uv"].push_back({p.x, p.y});
    j["triangles"] = v.inlineMesh->triangles();
    return j;
}

// Inline data wins over a primitive's name. The result is null when the filter has neither or the
// name is unknown, so callers must check it.
std::shared_ptr<const Mesh> MeshFilter::sharedMesh() const {
    if (mesh.inlineMesh) return mesh.inlineMesh;
    if (mesh.primitive.empty()) return nullptr;
    return Mesh::primitive(mesh.primitive);
}

Mesh& MeshFilter::editableMesh() {
    // A copied component shares its source's mesh pointer: the first edit takes a copy.
    if (!mesh.inlineMesh || !own_ || mesh.inlineMesh.use_count() > 1) {
        auto src = sharedMesh();
        mesh.inlineMesh = src ? std::make_shared<Mesh>(*src) : std::make_shared<Mesh>();
        mesh.primitive.clear();
        own_ = true;
    }
    return *mesh.inlineMesh;
}

// The caller may go on using `m`, so it is not marked as owned and the first editableMesh() copies
// it, even if no other pointer is left.
void MeshFilter::setMesh(std::shared_ptr<Mesh> m) {
    mesh = MeshSource{"", std::move(m)};
    own_ = false;
}

void MeshFilter::setPrimitive(const std::string& name) {
    mesh = MeshSource{name, nullptr};
    own_ = false;
}

// ---- render settings ----

const RenderSettings& RenderSettings::current() {
    // Stands in when there is no world or the world has no settings component. Otherwise the
    // reference points into that component, so it must not be kept beyond the component's life.
    static const RenderSettings defaults;
    if (World* w = World::currentOrNull()) {
        if (auto* s = w->findObjectOfType<RenderSettings>()) return *s;
    }
    return defaults;
}

// ---- particles ----

void ParticleSystem::awake() {
    if (playOnAwake) Play();
}

void ParticleSystem::Play() {
    // Only a stopped system restarts its clock. With a duration of 2, calling Play again at 1.5
    // does not extend the run.
    if (!playing_) playTime_ = 0;
    playing_ = true;
}

// Ends emission only: simulate keeps moving and ageing the particles already alive. The fraction
// of a particle still owed is dropped so that it does not carry into the next run.
void ParticleSystem::Stop() {
    playing_ = false;
    emitCarry_ = 0;
}

void ParticleSystem::Clear() { particles_.clear(); }

int ParticleSystem::effectiveMaxParticles() const {
    const float budget = QualitySettings::current().particleBudget;
    // Rounding up keeps a small limit from vanishing: a limit of 1 at a budget of 0.25 still
    // allows 1 particle, and 10 allows 3. A zero or negative limit allows none.
    return std::max(0, static_cast<int>(std::ceil(std::max(0, maxParticles) * budget)));
}

// A xorshift generator: a state of zero would stay zero for good, so the seed must not be zero.
// Dropping the low 8 bits leaves 24, which a float holds exactly, so the result can be 0 but never
// rounds up to 1.
float ParticleSystem::random01() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);
}

void ParticleSystem::update() { simulate(Time::deltaTime()); }

void ParticleSystem::simulate(float dt) {
    // Written as a negation so that NaN is turned away along with zero and negative steps.
    if (!(dt > 0)) return;
    const Vector3 gravity(0, -9.81f * gravityModifier, 0);
    // Held at 0 so that strong drag stops a particle instead of reversing it: drag 3 over 0.5 s
    // would otherwise give a factor of -0.5.
    const float keep = drag > 0 ? std::max(0.f, 1.f - drag * dt) : 1.f;
    for (auto& p : particles_) {
        p.age += dt;
        // Velocity is updated before position, so the new velocity already carries the particle in
        // this step.
        p.velocity = (p.velocity + gravity * dt) * keep;
        p.position += p.velocity * dt;
    }
    // Runs even when the system is stopped, so old particles still die out, and runs before
    // emission, so the room they leave can be filled in the same step.
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });

    if (!playing_) return;
    playTime_ += dt;
    // The step that reaches the duration emits nothing. A looping system never gets here and
    // ignores the duration.
    if (!loop && playTime_ >= duration) {
        playing_ = false;
        return;
    }
    if (!emissionEnabled || !(rateOverTime > 0)) return;
    // Whole particles due this frame; the fraction carries over. Only what fits under the limit is
    // made, so the work per frame is bounded by the limit whatever the rate.
    const double due = static_cast<double>(emitCarry_) + static_cast<double>(rateOverTime) * dt;
    // At 50 per second and a step of 0.05 s, 2.5 are due; with 0.25 carried over that is 2.75, so
    // 2 are made and 0.75 is carried on.
    const double whole = std::floor(due);
    // Only the fraction is kept, so whole particles that find no room are dropped, not queued. An
    // infinite amount has no fraction (inf - inf is NaN) and would spoil every later step, hence
    // the reset to 0.
    emitCarry_ = std::isfinite(due) ? static_cast<float>(due - whole) : 0.f;
    // Lowering the quality can put the limit below the number alive. The room is then 0, and the
    // surplus ages out naturally.
    const int room = std::max(0, effectiveMaxParticles() - static_cast<int>(particles_.size()));
    // The minimum is taken in double, before the cast, because a huge `whole` does not fit an int.
    const int emit = static_cast<int>(std::fmin(whole, static_cast<double>(room)));
    for (int i = 0; i < emit; ++i) emitOne();
}

// A burst on request: it works whether or not the system is playing or emission is enabled, but
// stops at the same limit. A count of zero or less makes nothing.
void ParticleSystem::Emit(int count) {
    const int limit = effectiveMaxParticles();
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < limit; ++i) emitOne();
}

void ParticleSystem::emitOne() {
    const Transform& tr = transform();
    const float cone = mathf::Clamp(coneAngle, 0.f, 180.f) * mathf::Deg2Rad;
    const float a = random01() * 2 * mathf::PI, tilt = random01() * cone;
    // A direction around the local +y axis: tilt 0 gives (0, 1, 0), and coneAngle is the largest
    // tilt away from that axis, so 90 reaches sideways and 180 covers every direction.
    const Vector3 local(std::sin(tilt) * std::cos(a), std::cos(tilt), std::sin(tilt) * std::sin(a));
    Particle p;
    // The emitter's position is read only here; simulate never looks at it again, so living
    // particles do not follow an emitter that moves.
    p.position = tr.position();
    if (shapeRadius > 0) {
        // A point within the sphere: a random direction, the cube root keeping the density even.
        const float u = random01() * 2 - 1, phi = random01() * 2 * mathf::PI, r = std::cbrt(random01()) * shapeRadius;
        // The radius of the unit sphere's circle at height `u`. Rounding could push 1 - u * u just
        // below zero, and the square root would then be NaN.
        const float s = std::sqrt(std::max(0.f, 1 - u * u));
        p.position += Vector3(s * std::cos(phi), u, s * std::sin(phi)) * r;
    }
    // The spread only slows particles down: speed 10 with a spread of 0.3 gives values from 10
    // down to about 7. Lifetime below works the same way, with a floor of 0.01 s.
    p.velocity = tr.rotation() * local * (startSpeed * (1.f - mathf::Clamp01(speedSpread) * random01()));
    p.lifetime = std::max(0.01f, startLifetime * (1.f - mathf::Clamp01(lifetimeSpread) * random01()));
    p.size = startSize;
    particles_.push_back(p);
}

// ---- static batching ----

void StaticBatchRoot::start() { StaticBatchingUtility::Combine(gameObject()); }

int StaticBatchingUtility::Combine(GameObject& root) { return root.world().service<RenderScene>().combine(root); }

// Sorts renderers into batches by material, shadow casting and layer, without building geometry.
// Returns how many joined in this call; repeating it picks up only renderers that have no batch
// yet.
int RenderScene::combine(GameObject& root) {
    int count = 0;
    for (MeshRenderer* r : root.GetComponentsInChildren<MeshRenderer>(true)) {
        if (r->staticBatch() >= 0) continue;
        if (!r->gameObject().GetComponent<MeshFilter>()) continue;
        auto it = std::find_if(batches_.begin(), batches_.end(), [&](const StaticBatch& b) {
            return b.material == r->material && b.castShadows == r->castShadows && b.layer == r->gameObject().layer();
        });
        if (it == batches_.end()) {
            batches_.push_back(StaticBatch{r->material, {}, nullptr, {}, r->castShadows, r->gameObject().layer()});
            // push_back may have moved the array, so the iterator is taken afresh.
            it = batches_.end() - 1;
        }
        it->members.emplace_back(r);
        // An empty mesh pointer tells refreshBatches to rebuild this batch with its new member.
        it->mesh.reset();
        // The renderer remembers its batch by position, so batches must not be erased or reordered
        // while renderers refer to them.
        r->setStaticBatch(static_cast<int>(it - batches_.begin()));
        ++count;
    }
    return count;
}

// Rebuilds a batch's merged mesh only when it has none or when the set of shown members has
// changed. Vertices are stored in world space, so moving a member or editing its mesh does not
// trigger a rebuild: members are expected to stay put.
void RenderScene::refreshBatches() {
    for (auto& b : batches_) {
        std::erase_if(b.members, [](const Ref<MeshRenderer>& r) { return !r; });
        std::vector<bool> shown;
        shown.reserve(b.members.size());
        for (auto& r : b.members) shown.push_back(r->isActiveAndEnabled());
        // Members share one material; the batch draws it as it is now, so a texture that all of
        // them scroll (arrows on signs and boost strips) keeps moving once combined.
        for (size_t i = 0; i < b.members.size(); ++i) {
            if (!shown[i]) continue;
            if (!(b.material == b.members[i]->material)) b.material = b.members[i]->material;
            break;
        }
        // The lists also differ when a destroyed member was removed above, since their lengths no
        // longer match. A batch with nothing shown gets an empty mesh, not a null one, so it is
        // not rebuilt on every call.
        if (b.mesh && shown == b.shown) continue;
        b.shown = shown;
        std::vector<Vector3> v, n;
        std::vector<Vector2> uv;
        std::vector<Color> colors;
        std::vector<uint32_t> t;
        bool anyColors = false;
        for (size_t i = 0; i < b.members.size(); ++i) {
            if (!shown[i]) continue;
            auto* f = b.members[i]->gameObject().GetComponent<MeshFilter>();
            auto m = f ? f->sharedMesh() : nullptr;
            if (!m) continue;
            const glm::mat4 world = b.members[i]->transform().localToWorldMatrix();
            // The inverse transpose keeps normals perpendicular under uneven scaling: with x
            // doubled, the normal (1, 1, 0) becomes (0.5, 1, 0) before it is normalized.
            const glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(world)));
            // Each mesh counts its indices from 0, so they are shifted past the vertices already
            // collected: after a mesh of 24, index 0 becomes 24.
            const uint32_t base = static_cast<uint32_t>(v.size());
            for (size_t k = 0; k < m->vertices().size(); ++k) {
                v.push_back(Vector3(world * glm::vec4(m->vertices()[k], 1)));
                n.push_back(glm::normalize(normalMat * m->normals()[k]));
                uv.push_back(m->uv()[k]);
                // Members without colours get default entries, which keeps the list as long as the
                // vertex list. If no member has colours, the list is not set at all.
                const bool has = m->colors().size() == m->vertices().size();
                colors.push_back(has ? m->colors()[k] : Color{});
                anyColors = anyColors || has;
            }
            for (uint32_t idx : m->triangles()) t.push_back(base + idx);
        }
        b.mesh = std::make_shared<Mesh>();
        b.mesh->name = "Combined Mesh";
        // Vertices come first: setVertices replaces normals and texture coordinates of another
        // length, and setTriangles checks indices against the vertices.
        b.mesh->setVertices(std::move(v));
        b.mesh->setNormals(std::move(n));
        b.mesh->setUV(std::move(uv));
        if (anyColors) b.mesh->setColors(std::move(colors));
        b.mesh->setTriangles(std::move(t));
    }
}

// ---- quality ----

namespace {
// A row's position is its level number, used by level(), the setter's range and names(), so
// reordering rows changes what a stored level means.
constexpr QualityLevel kLevelTable[QualitySettings::kLevels] = {
    {"Fastest", 0, 0, 0.25f, 0.5f},  {"Fast", 512, 0, 0.4f, 0.75f},   {"Simple", 1024, 0, 0.6f, 1.f},
    {"Good", 1024, 2, 0.8f, 1.f},    {"Beautiful", 2048, 4, 1.f, 1.f}, {"Fantastic", 4096, 4, 1.f, 1.f},
};
// Starts at row 3, "Good".
std::atomic<int> g_quality{3};
std::atomic<float> g_renderScale{1.f};
}  // namespace

namespace {
std::atomic<bool> g_costMeasured{false};
std::atomic<double> g_lastCost{0.0};
std::atomic<long> g_costFrames{0};
}  // namespace

void FrameCost::measure(bool on) {
    // The count restarts only when measuring goes from off to on; switching it on twice keeps the
    // frames counted so far.
    if (on && !g_costMeasured) g_costFrames = 0;
    g_costMeasured = on;
}
bool FrameCost::measuring() { return g_costMeasured; }
void FrameCost::record(double seconds) {
    // The cost is stored before the count goes up, so a reader on another thread that sees the new
    // count finds this cost or a later one.
    g_lastCost = seconds;
    ++g_costFrames;
}
double FrameCost::last() { return g_lastCost; }
long FrameCost::frames() { return g_costFrames; }

float QualitySettings::GetRenderScale() { return g_renderScale; }
void QualitySettings::SetRenderScale(float scale) {
    // NaN is turned away first because less-than and greater-than tests on it are false, so a
    // clamp cannot be relied on to bound it. The old scale stays.
    if (std::isnan(scale)) return;
    g_renderScale = mathf::Clamp(scale, kRenderScaleMin, 1.f);
}

int QualitySettings::GetQualityLevel() { return g_quality; }
// Out-of-range levels land on the nearest valid one (-3 becomes 0), so the stored level is a valid
// row of the table. The second argument has no effect.
void QualitySettings::SetQualityLevel(int level, bool) { g_quality = mathf::Clamp(level, 0, kLevels - 1); }
const QualityLevel& QualitySettings::level(int i) { return kLevelTable[mathf::Clamp(i, 0, kLevels - 1)]; }
std::vector<std::string> QualitySettings::names() {
    std::vector<std::string> out;
    for (auto& l : kLevelTable) out.emplace_back(l.name);
    return out;
}

}  // namespace zel
