/*
 * Loads the level's stored run at start, bakes a tinted copy of that run's car into one mesh and
 * moves it along the recorded poses late in the frame. start() chains load(), which refuses with a
 * reason in whyNot_, and build(), which can still clear loaded_ when the level lacks the car.
 * build() also projects the poses onto the driving line once, and the two gap queries compare that
 * table with the player's progress from RunRecorder. Placement, hiding and both queries share
 * clock_, which lateUpdate() derives from the recorder's step count.
 */
#include "replay/GhostCar.h"

#include "data/best_times.h"
#include "gameplay/Game_Manager.h"
#include "gameplay/level_support.h"
#include "menus/GhostCarToggle.h"
#include "platform/app/report.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/render/render_components.h"
#include "platform/store/atomic_file.h"
#include "platform/time/time.h"
#include "replay/ReplayPlayer.h"
#include "replay/RunRecorder.h"
#include "replay/track_hash.h"
#include "track/TrackBuilder.h"
#include "vehicle/CarBodyMesh.h"

#include <algorithm>
#include <cmath>

namespace zel {

ZEL_COMPONENT(GhostCar, "GhostCar") {
    t.field("opacity", &GhostCar::opacity).range(0, 1);
    t.field("tint", &GhostCar::tint);
    t.field("tintAmount", &GhostCar::tintAmount).range(0, 1);
    t.field("hideAfter", &GhostCar::hideAfter);
}

namespace {

// Appends `part` to `out` placed by `toCar` (car-local), every vertex in `color`.
void append(const Mesh& part, const glm::mat4& toCar, const Color& color, std::vector<Vector3>& v,
            std::vector<Vector3>& n, std::vector<Color>& c, std::vector<uint32_t>& t) {
    // Taken before any vertex is pushed: a part's indices count from its own first vertex, so
    // after 24 vertices already in `v` its index 0 becomes 24.
    const uint32_t base = static_cast<uint32_t>(v.size());
    // The inverse transpose keeps normals perpendicular to the surface under the wheels' uneven
    // scaling; it needs a `toCar` without a zero scale.
    const glm::mat3 normalMat = glm::transpose(glm::inverse(glm::mat3(toCar)));
    const auto& pv = part.vertices();
    const auto& pn = part.normals();
    for (size_t i = 0; i < pv.size(); ++i) {
        v.push_back(Vector3(toCar * glm::vec4(pv[i], 1)));
        // A missing or near-zero normal becomes straight up, so `n` stays as long as `v` and no
        // division by zero occurs.
        const Vector3 nn = i < pn.size() ? normalMat * pn[i] : Vector3(0, 1, 0);
        const float len = glm::length(nn);
        n.push_back(len > 1e-6f ? nn / len : Vector3(0, 1, 0));
        c.push_back(color);
    }
    for (uint32_t i : part.triangles()) t.push_back(base + i);
}

// Alpha is fixed at 1 because the translucency comes from the material set in build(). With k =
// 0.35, a channel of 0 drawn towards 0.78 becomes 0.273.
Color towards(const Color& a, const Color& b, float k) {
    return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, 1};
}

}  // namespace

std::shared_ptr<Mesh> GhostCar::bakeLook(const CarBodyMesh& body, const Color& tint, float tintAmount) {
    const CarBodyFigures f = body.sane();
    const CarBodyParts parts = buildCarBody(f);
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "GhostCar";
    std::vector<Vector3> v, n;
    std::vector<Color> c;
    std::vector<uint32_t> t;
    const glm::mat4 identity(1.f);
    const std::pair<const std::shared_ptr<Mesh>*, Color> bodyParts[] = {
        {&parts.paint, body.bodyColor},       {&parts.glass, body.glassColor},         {&parts.headLights, body.headLightColor},
        {&parts.tailLights, body.tailLightColor}, {&parts.stripe, body.stripeColor}};
    for (const auto& [part, color] : bodyParts) {
        if (*part) append(**part, identity, towards(color, tint, tintAmount), v, n, c, t);
    }
    // The wheels as the body dresses them: a tyre and a rim on each axle end, at rest.
    auto cylinder = Mesh::primitive("cylinder");
    for (float z : {f.frontAxleZ(), f.rearAxleZ()}) {
        for (float side : {-1.f, 1.f}) {
            const Vector3 centre(side * f.track * 0.5f, f.wheelRadius, z);
            // The scale in wheelPart applies first, along the cylinder's own axis; the quarter
            // turn about z then lays that axis across the car, and the translation comes last.
            const glm::mat4 at = glm::translate(glm::mat4(1.f), centre) * glm::rotate(glm::mat4(1.f), mathf::PI * 0.5f, Vector3(0, 0, 1));
            auto wheelPart = [&](float radius, float width, const Color& color) {
                const glm::mat4 m = at * glm::scale(glm::mat4(1.f), Vector3(radius * 2.f, width * 0.5f, radius * 2.f));
                append(*cylinder, m, towards(color, tint, tintAmount), v, n, c, t);
            };
            wheelPart(f.wheelRadius, f.wheelWidth, body.tyreColor);
            // The rim is 0.024 wider than the tyre, so it stands out 0.012 on each side instead of
            // sharing the tyre's end faces.
            wheelPart(f.wheelRadius * 0.62f, f.wheelWidth + 0.024f, body.rimColor);
        }
    }
    mesh->setVertices(std::move(v));
    mesh->setNormals(std::move(n));
    mesh->setColors(std::move(c));
    mesh->setTriangles(std::move(t));
    return mesh;
}

// Each refusal returns before `run_` is assigned, so `run_` only ever receives a decoded, finished
// run of this track with at least one pose. build() and the clock arithmetic rely on that.
bool GhostCar::load() {
    whyNot_.clear();
    if (ReplayPlayer* p = world().findService<ReplayPlayer>(); p && p->active()) {
        whyNot_ = "a recording is played back";
        return false;
    }
    if (!GhostCarToggle::enabledSetting()) {
        whyNot_ = "switched off";
        return false;
    }
    const std::string level = level::sceneName();
    const std::filesystem::path path = best_times::replayPath(level);
    if (path.empty() || fileKind(path) == FileKind::Missing) {
        whyNot_ = "no stored run";
        return false;
    }
    // Set ahead of the reading, so the report can still name a file that is then refused.
    file_ = path.filename().string();
    std::string why;
    auto bytes = readWholeFile(path, &why, replay::kMaxReplayBytes);
    replay::Replay r;
    if (!bytes || !replay::decode(*bytes, r, why)) {
        log::warn("the ghost car of {} is not shown: {} is {}", level, path.string(), why);
        whyNot_ = "unreadable: " + why;
        return false;
    }
    // The poses are positions on one particular track, so a matching level name is not enough: the
    // track's hash must match too.
    if (r.level != level || r.trackHash != trackHash(world())) {
        log::info("the ghost car of {} is not shown: {} was recorded on another track", level, path.string());
        whyNot_ = "another track";
        return false;
    }
    if (!r.finished() || r.poses.empty()) {
        whyNot_ = "an unfinished run";
        return false;
    }
    run_ = std::move(r);
    return true;
}

void GhostCar::build() {
    Game_Manager* gm = Game_Manager::instance.get();
    // The car number comes from the file, so it is checked against this level's list before it is
    // used as an index; the entry found may itself be empty.
    GameObject* tpl = gm && run_.car >= 0 && run_.car < static_cast<int>(gm->all_vehicles.size())
                          ? gm->all_vehicles[static_cast<size_t>(run_.car)].get()
                          : nullptr;
    CarBodyMesh* body = tpl ? tpl->GetComponent<CarBodyMesh>() : nullptr;
    // start() tests `loaded_` again after this call, so clearing it here also keeps the success
    // line out of the log.
    if (!body) {
        whyNot_ = "the level has no car " + std::to_string(run_.car);
        loaded_ = false;
        return;
    }
    GameObject& go = world().createObject("GhostCar");
    go.AddComponent<MeshFilter>().setMesh(bakeLook(*body, tint, tintAmount));
    MeshRenderer& r = go.AddComponent<MeshRenderer>();
    r.material.color = Color{1, 1, 1, opacity};
    r.material.transparent = true;
    r.material.emission = Color{tint.r * 0.15f, tint.g * 0.15f, tint.b * 0.15f, 1};
    r.castShadows = false;
    r.receiveShadows = false;
    const replay::Pose p = run_.poseAt(0);
    go.transform().setPositionAndRotation(p.position, p.rotation);
    ghost_ = &go;

    // How far along the track the ghost is at each sample, found once.
    progress_.clear();
    // Without a driving line `progress_` stays empty: the ghost still drives, but both gap queries
    // return nothing.
    if (TrackBuilder* track = TrackBuilder::current(world()); track && !track->drivingLine().empty()) {
        const track::DrivingLine& line = track->drivingLine();
        float s = 0;
        bool near = false;
        auto follow = [&](const Vector3& at) {
            float off = 0;
            // Searching only from 20 behind to 60 ahead of the last place (80 to 160 when s is
            // 100) keeps the ghost from jumping to another stretch of track that passes close by.
            float next = line.project(at, s - 20.f, s + 60.f, &off);
            // The whole line is searched for the first pose, after a sample that was off the road,
            // or when the window finds nothing within 20.
            if (!near || off > 20.f) next = line.project(at, -1.f, line.length() + 1.f, &off);
            near = off < 15.f;
            // Off the road (a fall): the ghost is counted where it left it.
            if (near) s = next;
            progress_.push_back(s);
        };
        for (const replay::Pose& pose : run_.poses) follow(pose.position);
        // The final pose goes last, making one entry more than there are poses; ghostProgressAt()
        // and aheadSeconds() count on this.
        follow(run_.finalPose.position);
    }
}

void GhostCar::start() {
    loaded_ = load();
    if (loaded_) build();
    if (loaded_) log::info("ghost car: {} ({} s, car {})", file_, best_times::format(run_.finishTime()), run_.car);
}

void GhostCar::lateUpdate() {
    // Empty when load() or build() refused, so nothing below runs without a ghost.
    GameObject* go = ghost_.get();
    if (!go) return;
    RunRecorder* rec = world().findService<RunRecorder>();
    // On the player's run's clock: the body shown lags its simulated pose by what is left of a step.
    if (rec && rec->recording() && rec->run().steps > 0) {
        const TimeState& t = Time::state();
        const float alpha = t.fixedDeltaTime > 0 ? static_cast<float>(std::clamp(t.fixedAccumulator / t.fixedDeltaTime, 0.0, 1.0)) : 1.f;
        // With steps of 0.02 s, 101 steps done and half a step left over, the clock reads (100 +
        // 0.5) * 0.02 = 2.01 s. When the recorder is not recording, the clock keeps its last
        // value.
        clock_ = (static_cast<float>(rec->run().steps - 1) + alpha) * run_.stepSeconds;
    }
    const bool over = clock_ > run_.finishTime() + hideAfter;
    // SetActive is called only when the state has to change; a clock that falls back below the
    // limit shows the ghost again.
    if (go->activeSelf() == over) go->SetActive(!over);
    if (over) return;
    const replay::Pose p = run_.poseAt(clock_);
    go->transform().setPositionAndRotation(p.position, p.rotation);
}

bool GhostCar::shown() const { return ghost_ && ghost_->activeInHierarchy(); }

float GhostCar::ghostProgressAt(float seconds) const {
    if (progress_.empty()) return 0;
    const float sample = run_.stepSeconds * static_cast<float>(replay::kPoseEvery);
    const size_t samples = progress_.size() - 1;  // the last entry is the final pose
    // With samples 0.1 s apart, 0.25 s gives f = 2.5, halfway between entries 2 and 3. Negative
    // times count as 0, and times past the table give its last entry, which keeps i + 1 in range.
    const float f = std::max(0.f, seconds / sample);
    const size_t i = std::min(static_cast<size_t>(f), samples);
    if (i >= samples) return progress_.back();
    const float u = f - static_cast<float>(i);
    return progress_[i] + (progress_[i + 1] - progress_[i]) * u;
}

std::optional<float> GhostCar::aheadMetres() const {
    RunRecorder* rec = world().findService<RunRecorder>();
    if (!loaded_ || progress_.empty() || !rec) return std::nullopt;
    // A ghost at 120 m with the player at 100 m gives +20.
    return ghostProgressAt(clock_) - rec->progress();
}

std::optional<float> GhostCar::aheadSeconds() const {
    RunRecorder* rec = world().findService<RunRecorder>();
    if (!loaded_ || progress_.empty() || !rec) return std::nullopt;
    // When the ghost was first where the player is now.
    const float player = rec->progress();
    const float sample = run_.stepSeconds * static_cast<float>(replay::kPoseEvery);
    // Walked from the start, since progress can drop where the ghost rolled back; the first
    // interval whose end reaches the player gives the earliest passing.
    for (size_t i = 0; i + 1 < progress_.size(); ++i) {
        if (progress_[i + 1] >= player) {
            const float span = progress_[i + 1] - progress_[i];
            // Where the ghost stood still the span is about 0, so the interval's start is taken
            // instead of dividing by it.
            const float u = span > 1e-4f ? std::clamp((player - progress_[i]) / span, 0.f, 1.f) : 0.f;
            const float t0 = static_cast<float>(i) * sample;
            // The last interval ends at the run's last step, which need not be a full sample after
            // the pose before it.
            const float t1 = i + 2 == progress_.size() ? run_.steps * run_.stepSeconds : t0 + sample;
            // If the ghost went from 100 m to 110 m between 4.0 s and 4.1 s, a player at 105 m
            // matches 4.05 s; a clock of 5.05 s then gives 1 s ahead.
            return clock_ - (t0 + (t1 - t0) * u);
        }
    }
    return clock_ - run_.finishTime();  // the player is past where the ghost ever got
}

ZEL_REPORT_SECTION("ghost") {
    GhostCar* g = world.findObjectOfType<GhostCar>();
    if (!g) return std::nullopt;
    nlohmann::json j;
    j["loaded"] = g->loaded();
    j["file"] = g->file().empty() ? nlohmann::json() : nlohmann::json(g->file());
    if (!g->loaded()) {
        j["why_not"] = g->whyNot();
        return j;
    }
    // Two decimals, so 12.346 becomes 12.35; an absent value is written as null.
    auto r2 = [](std::optional<float> v) {
        return v ? nlohmann::json(std::round(static_cast<double>(*v) * 100.0) / 100.0) : nlohmann::json();
    };
    const replay::Replay& r = g->run();
    j["car"] = r.car;
    j["frames"] = r.poses.size();
    j["finish_time"] = r2(r.finishTime());
    j["shown"] = g->shown();
    j["clock"] = r2(g->clock());
    j["ahead_m"] = r2(g->aheadMetres());
    j["ahead_s"] = r2(g->aheadSeconds());
    return j;
}

}  // namespace zel
