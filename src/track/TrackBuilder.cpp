// The track builder's steps, in the order Build runs them: lay out the pieces (TrackLayout),
// build the meshes (TrackMesh) into the drawn road and the solid surfaces, the fall volumes
// (TrackBounds), the checkpoints and reposition zones (TrackRepositionZone), the finish, the
// props (through the scene builder, as a scene places templates) and the start point; then the
// scene-file records of pieces, markers and props, and the run report's "track" section.
// See also: the driving line the computer driver follows (TrackDrivingLine.cpp).
#include "track/TrackBuilder.h"

#include "platform/app/report.h"
#include "platform/log/log.h"
#include "platform/physics/collider.h"
#include "platform/reflect/registry.h"
#include "platform/render/render_components.h"
#include "platform/scene/builder.h"
#include "platform/scene/scene_error.h"
#include "props/MoveArrow.h"
#include "track/TrackLimits.h"
#include "track/TrackRepositionZone.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zel {

namespace track_builder {

// Resolves {"ref": instance id} to objects the builder made, for setting reference fields of
// components it adds by type name.
class BuiltObjects : public ReadContext {
public:
    // Keyed by instance id and holding plain pointers, so an entry is good for as long as the
    // object itself lives. buildMarkers fills one of these per call and drops it when it returns.
    void add(GameObject& go) { objects_[go.instanceId()] = &go; }
    // Gives back an object for a {"ref": id} value whose id was added before. Any other value, an
    // id that was not added included, throws FieldError rather than yielding null, so a component
    // cannot end up with a reference that silently failed.
    GameObject* resolve(const nlohmann::json& value) override {
        if (value.is_object() && value.contains("ref")) {
            auto it = objects_.find(value["ref"].get<uint64_t>());
            if (it != objects_.end()) return it->second;
        }
        throw FieldError("not an object the track built");
    }
    static nlohmann::json ref(GameObject& go) { return {{"ref", go.instanceId()}}; }

private:
    std::map<uint64_t, GameObject*> objects_;
};

// Takes the data over, one array at a time at its exact size (a road's arrays are megabytes: copies
// of them all beside the originals raised the load's peak memory).
template <typename V>
V exactly(V& v) {
    // The source is taken by non-const reference because it is used up: its spare capacity is
    // released first, then its storage moves into the returned value. The caller must not count or
    // read the array afterwards.
    v.shrink_to_fit();
    return std::move(v);
}

// Uses up all four arrays of the mesh data. Callers that need the triangle count take it before
// this call.
std::shared_ptr<Mesh> toMesh(track::MeshData&& d, const std::string& name) {
    auto m = std::make_shared<Mesh>();
    m->name = name;
    m->setVertices(exactly(d.vertices));
    m->setNormals(exactly(d.normals));
    m->setUV(exactly(d.uv));
    m->setTriangles(exactly(d.triangles));
    return m;
}

// An axis-aligned box in the frame (right, up, forward) around `centre`.
void addBox(track::MeshData& d, const Vector3& centre, const Vector3& r, const Vector3& u, const Vector3& f) {
    // r, u and f are half extents, and the bits of a corner's index pick its side: bit 0 right,
    // bit 1 up, bit 2 forward. Corner 5 (binary 101) is thus right, bottom, front. The face calls
    // below name corners by this numbering, so changing the order of the bits breaks all six.
    Vector3 c[8];
    for (int i = 0; i < 8; ++i) c[i] = centre + (i & 1 ? r : -r) + (i & 2 ? u : -u) + (i & 4 ? f : -f);
    auto face = [&](int a, int b, int cc, int dd, const Vector3& n, float w, float h) {
        d.quad(c[a], c[b], c[cc], c[dd], n, {0, 0}, {0, h}, {w, h}, {w, 0});
    };
    float lr = glm::length(r) * 2, lu = glm::length(u) * 2, lf = glm::length(f) * 2;
    face(0, 2, 6, 4, -vec::Normalized(r), lf, lu);
    face(1, 3, 7, 5, vec::Normalized(r), lf, lu);
    face(0, 1, 5, 4, -vec::Normalized(u), lr, lf);
    face(2, 3, 7, 6, vec::Normalized(u), lr, lf);
    face(0, 1, 3, 2, -vec::Normalized(f), lr, lu);
    face(4, 5, 7, 6, vec::Normalized(f), lr, lu);
}

}  // namespace track_builder

using namespace track_builder;

TrackBuilder* TrackBuilder::current(World& world) { return world.findObjectOfType<TrackBuilder>(); }

void TrackBuilder::awake() { Build(); }

// Makes an empty child of root_ to group built objects under, so root_ has to exist first.
// Whatever is put below it goes away with root_ at the next Build.
Transform& TrackBuilder::holder(const char* name) {
    GameObject& go = world().createObject(name, &root_->transform());
    return go.transform();
}

// Can run again on the same builder: everything made by the last run hangs under root_, which is
// destroyed first. built_ turns true on the last line, so a run that throws halfway leaves it
// false and the report gives no track section.
void TrackBuilder::Build() {
    if (root_) world().destroy(*root_);
    built_ = false;
    const std::string name = gameObject().name();
    try {
        layout_ = checkedLayout();
    } catch (const FieldError& e) {
        // The field error is rethrown as a load failure with the component's name put in front of
        // its text.
        throw LoadFailure("TrackBuilder." + std::string(e.what()));
    }
    // The parsed value goes no further in this function; the call is made for the warning about an
    // unknown word.
    uint8_t defaultRails = track::BothRails;
    if (!track::parseRails(rails, defaultRails))
        log::warn("track '{}': unknown rails '{}' (both, left, right, none); using both", name, rails);
    // Problems listed in the layout's errors are logged and the build carries on with the layout
    // as it is; the ones that throw FieldError have already stopped it above.
    for (const std::string& e : layout_.errors) log::warn("track '{}': {}", name, e);
    root_ = &world().createObject("Built", &transform());

    // Reset first so that a rebuild starts from the defaults. Later steps read deckThickness and
    // railWidth from here, so this has to be set before buildDrawn, buildBounds, buildMarkers and
    // buildFinish.
    meshSettings_ = {};
    meshSettings_.pillarSpacing = pillarSpacing;
    meshSettings_.groundHeight = groundHeight;
    track::TrackMeshes meshes = track::buildTrackMeshes(layout_, meshSettings_);
    // The limit covers the road's drawn and solid meshes and is checked before any of them becomes
    // an object. Ground, checkpoint posts, finish and props are made later and are not part of
    // this sum.
    size_t triangles = meshes.kerbs.triangleCount() + meshes.deck.triangleCount() + meshes.rails.triangleCount() +
                       meshes.pillars.triangleCount();
    for (const auto& m : meshes.road) triangles += m.triangleCount();
    for (const auto& m : meshes.solid) triangles += m.triangleCount();
    if (triangles > track::kMaxTriangles)
        throw LoadFailure("TrackBuilder: the road would take " + std::to_string(triangles) +
                          " triangles, more than the " + std::to_string(track::kMaxTriangles) + " a track may have");
    // Kept within the road at both ends: a 1000 m track with a run-out of 60 finishes at 940, and
    // one with a run-out of 1200 finishes at 0. The markers, the finish and the driving line all
    // read finish_, so it is set before them.
    finish_ = std::max(0.f, layout_.length - std::max(0.f, finishRunOut));
    // This step comes before buildMarkers and buildFinish because it sets drawnTriangles_ back to
    // zero and they add to it. It empties the drawn arrays of meshes, while buildSolids uses up
    // the separate solid ones.
    buildDrawn(meshes);
    buildSolids(meshes);
    buildBounds();
    buildMarkers();
    buildFinish();
    buildProps();
    placeStart();
    line_ = track::makeDrivingLine(layout_, root_->transform().localToWorldMatrix(), 3.f, finish_);
    built_ = true;
}

void TrackBuilder::buildDrawn(track::TrackMeshes& m) {
    drawnTriangles_ = 0;
    auto drawn = [&](track::MeshData& data, const char* name, Color color, const char* texture, Vector2 scale) {
        // A surface the track does not use makes no object at all, so code that looks up "Road
        // Sand" or "Ramps" by name has to expect null.
        if (data.triangles.empty()) return;
        // Counted before toMesh, which moves the triangle array out of data.
        drawnTriangles_ += data.triangleCount();
        GameObject& go = world().createObject(name, &root_->transform(), false);
        go.AddComponent<MeshFilter>().setMesh(toMesh(std::move(data), name));
        auto& r = go.AddComponent<MeshRenderer>();
        r.material.color = color;
        if (texture) r.material.texture = texture;
        r.material.textureScale = scale;
        // The object is woken once its mesh and material are set, so its components start with
        // their final values.
        world().awaken(go);
    };
    drawn(m.road[track::RoadAsphalt], "Road", asphaltColor, "track_asphalt.png", {1, 1});
    drawn(m.road[track::RoadGrass], "Road Grass", Color{1, 1, 1, 1}, "track_grass.png", {1, 1});
    drawn(m.road[track::RoadSand], "Road Sand", Color{1, 1, 1, 1}, "track_sand.png", {1, 1});
    drawn(m.road[track::RoadRamp], "Ramps", Color{1, 1, 1, 1}, "track_chevron.png", {1, 1});
    drawn(m.kerbs, "Kerbs", Color{1, 1, 1, 1}, "track_kerb.png", {1, 1});
    drawn(m.deck, "Deck", deckColor, nullptr, {1, 1});
    drawn(m.rails, "Rails", railColor, nullptr, {1, 1});
    drawn(m.pillars, "Pillars", pillarColor, "track_concrete.png", {1, 1});

    if (ground != "none" && !layout_.samples.empty()) {
        if (ground != "sea" && ground != "hills") {
            log::warn("track '{}': unknown ground '{}' (sea, hills, none)", gameObject().name(), ground);
        } else {
            // Starts as an inside-out box, so the first sample sets both corners. The check for
            // empty samples above keeps these starting values from reaching buildGround.
            Vector3 lo(1e9f), hi(-1e9f);
            for (const auto& s : layout_.samples) {
                lo = glm::min(lo, s.centre);
                hi = glm::max(hi, s.centre);
            }
            // Puts the ground below the level where the fall volumes stop, by at least 8 m. With
            // the lowest road centre at 0, a deck of 0.8 and a clearance of 10, ceiling is
            // floor(-10.8) - 8 = -19. A groundHeight of -5 is then lowered to -20, while one of
            // -60 is kept.
            float ceiling = std::floor(lo.y - meshSettings_.deckThickness - boundsClearance) - 8.f;
            float h = std::min(groundHeight, ceiling - 1.f);
            track::MeshData g = track::buildGround(ground, lo, hi, h, ceiling, 1600.f);
            drawn(g, "Ground", groundColor, ground == "hills" ? "track_grass.png" : "track_sea.png", {1, 1});
            // The sea's swell catches the sun: a soft glint that shows how far below it lies.
            if (Transform* sea = ground == "sea" ? root_->transform().find("Ground") : nullptr) {
                // The renderer is used without a null check because drawn adds one to every object
                // it makes. If the ground had no triangles there is no "Ground" object and this
                // block is skipped.
                Material& m = sea->gameObject().GetComponent<MeshRenderer>()->material;
                m.specular = Color{0.35f, 0.35f, 0.35f, 1};
                m.shininess = 24.f;
            }
        }
    }
}

void TrackBuilder::buildSolids(track::TrackMeshes& m) {
    solidTriangles_ = 0;
    // Both arrays are indexed by the same k as m.solid, so their order has to follow the order of
    // the solid kinds. A new kind needs an entry in each, or its slot is a null pointer.
    const char* names[track::SolidCount] = {"Road Surface", "Grass Surface", "Sand Surface"};
    const char* materials[track::SolidCount] = {"Asphalt", "TorqGrassPhysics", "TorqSandPhysics"};
    for (int k = 0; k < track::SolidCount; ++k) {
        track::SolidMesh& s = m.solid[k];
        if (s.triangles.empty()) continue;
        GameObject& go = world().createObject(names[k], &root_->transform(), false);
        auto& c = go.AddComponent<MeshCollider>();
        solidTriangles_ += s.triangleCount();
        c.setVertices(exactly(s.vertices));
        c.setTriangles(exactly(s.triangles));
        std::string why;
        c.setMaterial(PhysicMaterial::load(materials[k], &why));
        // A physics material that fails to load is not fatal: the collider stays, without a
        // material, and the reason goes to the log.
        if (!c.sharedMaterial()) log::warn("track '{}': physics material {}: {}", gameObject().name(), materials[k], why);
        world().awaken(go);
    }
}

void TrackBuilder::buildBounds() {
    // The cell size and floorSpread are left at the defaults of BoundsSettings, 16 and 700 m. The
    // deck thickness has to be the one the meshes were built with, since the clearance is measured
    // from the road's underside.
    track::BoundsSettings b;
    b.margin = boundsMargin;
    b.clearance = boundsClearance;
    b.deckThickness = meshSettings_.deckThickness;
    bounds_ = track::buildWorldBounds(layout_, b);
    Transform& parent = holder("World Bounds");
    int n = 0;
    for (const track::BoundsBox& box : bounds_) {
        GameObject& go = world().createObject("WorldBounds", &parent, false);
        go.setTag("WorldBounds");
        // The boxes come as two corners in the track's own frame and are turned into a centre and
        // a size. One from y -100 to y -20 sits at y -60 and is 80 tall. Being children of the
        // holder, they follow the track if its object is moved or turned.
        go.transform().setLocalPosition((box.min + box.max) * 0.5f);
        auto& c = go.AddComponent<BoxCollider>();
        c.setIsTrigger(true);
        c.setSize(box.max - box.min);
        world().awaken(go);
        ++n;
    }
    (void)n;
}

// Tells whether a marker may be generated at s: on the road, with road, no hazard, no ramp and a
// grade of at most 0.12 at five points from 12 m behind to 12 m ahead, and clear of every gap.
// Markers placed by hand are not put through this test.
bool TrackBuilder::plainAt(float s) const {
    if (s < 0 || s > layout_.length) return false;
    for (float d : {-12.f, -6.f, 0.f, 6.f, 12.f}) {
        // Near an end of the road the points beyond it fall back to the end itself: at s = 5 the
        // ones tested are 0, 0, 5, 11 and 17.
        float q = std::clamp(s + d, 0.f, layout_.length);
        if (!layout_.hasRoad(q)) return false;
        track::TrackSample x = layout_.at(q);
        if (x.hazard || x.isRamp() || std::fabs(x.grade) > 0.12f) return false;
    }
    // A car put back here starts from rest: before a gap it needs room to reach the speed the
    // gap asks (at a modest 3.5 m/s² of pick-up, the ramp included), and before a bridge of
    // slabs or planks the speed to be over it before it gives way.
    for (const track::TrackGap& g : layout_.gaps) {
        // The distance to reach speed v at acceleration a is v²/(2a). A jump speed of 20 needs 400
        // / 7, about 57 m; slow jumps still get 20 m, or 40 m when the gap is bridged. For such a
        // jump at 500 m, 15 m long, with no bridge, everything from about 443 to 540 is refused,
        // the last 25 m being room to land.
        const float runUp = std::max(g.bridged ? 40.f : 20.f, g.jumpSpeed * g.jumpSpeed / (2.f * 3.5f));
        if (s > g.start - runUp && s < g.start + g.length + 25.f) return false;
    }
    return true;
}

std::vector<float> TrackBuilder::markerDistances(const std::vector<TrackMarker>& list, float spacing,
                                                 const char* what) const {
    // First the markers given by hand, then the generated series if spacing is above zero, then
    // one sorted list. A marker that cannot be used is logged and left out, and the rest still
    // count.
    std::vector<float> out;
    for (const TrackMarker& m : list) {
        float s = 0;
        if (!layout_.resolve(m, s)) {
            log::warn("track '{}': {} at unknown piece '{}'", gameObject().name(), what, m.piece);
            continue;
        }
        // Tested against the finish, not the length of the road, so a marker in the run-out behind
        // the finish is dropped too.
        if (s < 0 || s > finish_) {
            log::warn("track '{}': {} at {} m is off the road (0 .. {} m)", gameObject().name(), what, s, finish_);
            continue;
        }
        out.push_back(s);
    }
    if (spacing > 0) {
        // One every `spacing` metres, each moved forward to the next plain stretch of road; the
        // ones placed by hand count as part of the series.
        std::vector<float> placed = out;
        // The walk below moves k forward through placed and does not go back, which needs
        // ascending order; the level may list its markers in any order.
        std::sort(placed.begin(), placed.end());
        float next = startDistance + spacing;
        size_t k = 0;
        while (next < finish_ - 30.f) {
            while (k < placed.size() && placed[k] < next - spacing * 0.5f) ++k;
            // A marker placed by hand within half a spacing of the next slot fills that slot, and
            // the series goes on from it. With spacing 100 and next at 300, one at 340 is taken
            // and next becomes 440, so nothing is generated between them. One at 360 lies outside
            // the window, so 300 gets its own marker and 360 fills the slot at 400.
            if (k < placed.size() && placed[k] < next + spacing * 0.5f) {
                next = placed[k++] + spacing;
                continue;
            }
            // Forward two metres at a time, by count: a position stepped on would stop moving far out.
            float s = next;
            // If next is 200 and the road turns plain at 213, this tries 200, 202 and so on and
            // stops at 214. The following slot is counted from there, at 314, so the gap between
            // generated markers does not shrink below the spacing.
            for (int n = 1; s < finish_ - 30.f && !plainAt(s); ++n) s = next + 2.f * static_cast<float>(n);
            // No plain stretch was found before the last 30 m ahead of the finish, so the series
            // ends here.
            if (s >= finish_ - 30.f) break;
            out.push_back(s);
            next = s + spacing;
        }
    }
    std::sort(out.begin(), out.end());
    // unique compares neighbours, hence the sort before it. Of two markers less than a metre
    // apart, such as 100 and 100.6, the first is kept, so one spot does not get two volumes.
    out.erase(std::unique(out.begin(), out.end(), [](float a, float b) { return std::fabs(a - b) < 1.f; }), out.end());
    return out;
}

// Sets the pose in the parent's frame, so the parent has to share root_'s frame, as the holders
// do. An object that is not upright leans with the slope and bank of the road, and its offset runs
// along the banked surface.
void TrackBuilder::place(Transform& t, float s, float offset, float height, float yaw, bool upright) const {
    track::TrackSample x = layout_.at(s);
    Vector3 up = upright ? vec::up : x.up;
    // Flattening shortens the vector on a slope or a bank, so it is normalised again; otherwise an
    // offset of 5 would land less than 5 m from the centre line. An upright object keeps the
    // height of the road's centre even when its offset puts it over a raised or lowered edge.
    Vector3 fwd = upright ? vec::Normalized(Vector3(x.forward.x, 0, x.forward.z)) : x.forward;
    Vector3 right = upright ? vec::Normalized(Vector3(x.right.x, 0, x.right.z)) : x.right;
    t.setLocalPosition(x.centre + right * offset + up * height);
    // The yaw stands on the right of the product, so it turns the object about its own up axis
    // after it has been lined up with the road.
    t.setLocalRotation(quat::LookRotation(fwd, up) * quat::Euler(0, yaw, 0));
}

void TrackBuilder::buildMarkers() {
    BuiltObjects built;
    // Both lists are kept as members because the run report reads them. They need finish_ to be
    // set.
    checkpointS_ = markerDistances(checkpoints, checkpointSpacing, "checkpoint");
    repositionS_ = markerDistances(repositions, repositionSpacing, "reposition point");

    // Looked up by name, so this file does not depend on the class. When the type is missing, the
    // volumes and posts are still made and just the component is left out.
    const TypeInfo* checkpointType = TypeRegistry::instance().find("checkpoint");
    if (!checkpointS_.empty() && !checkpointType)
        log::warn("track '{}': no checkpoint component in this build; checkpoints only mark the road",
                  gameObject().name());
    // Returns the object unwoken so that the caller can add its own component and set its
    // reference before calling awaken.
    auto volume = [&](Transform& parent, const std::string& name, float s) -> GameObject& {
        GameObject& go = world().createObject(name, &parent, false);
        place(go.transform(), s, 0, 0, 0, false);
        track::TrackSample x = layout_.at(s);
        auto& box = go.AddComponent<BoxCollider>();
        box.setIsTrigger(true);
        // Spans the road, both rails and a metre beyond each side: a 10 m road with 0.3 m rails
        // gives 12.6 m. With its centre 3 m up, the box stands on the road and is 6 m tall.
        box.setSize(Vector3(x.width + 2.f * meshSettings_.railWidth + 2.f, 6.f, 3.f));
        box.setCenter(Vector3(0, 3.f, 0));
        GameObject& point = world().createObject("Point", &go.transform(), false);
        point.transform().setLocalPosition(Vector3(x.line, 0.3f, 0));
        // Has to be registered before the checkpoint's reference is read below, or resolving it
        // throws.
        built.add(point);
        return go;
    };

    track::MeshData posts;
    Transform& cps = holder("Checkpoints");
    for (size_t i = 0; i < checkpointS_.size(); ++i) {
        GameObject& go = volume(cps, "Checkpoint" + std::to_string(i + 1), checkpointS_[i]);
        if (checkpointType) {
            Component& c = go.AddComponent(checkpointType->create());
            readField(*checkpointType, &c, "near_Checkpoint",
                      BuiltObjects::ref(go.transform().find("Point")->gameObject()),
                      built);
        }
        world().awaken(go);
        // Two striped posts just outside the road mark each checkpoint.
        track::TrackSample x = layout_.at(checkpointS_[i]);
        for (float side : {-1.f, 1.f}) {
            // The post's middle lies 0.35 m outside the rail and its half width is 0.18 m, which
            // leaves 0.17 m between rail and post. The posts rise along the world's up axis of the
            // track's frame, not the road's, so they stand straight on a banked road.
            Vector3 base = x.centre + x.right * (side * (x.width * 0.5f + meshSettings_.railWidth + 0.35f));
            addBox(posts, base + vec::up * 1.6f, x.right * 0.18f, vec::up * 1.6f, x.forward * 0.18f);
        }
    }
    if (!posts.triangles.empty()) {
        // The posts of all checkpoints share one mesh and one object in root_'s frame, rather than
        // two objects for each checkpoint.
        GameObject& go = world().createObject("Checkpoint Posts", &root_->transform(), false);
        drawnTriangles_ += posts.triangleCount();
        go.AddComponent<MeshFilter>().setMesh(toMesh(std::move(posts), "Checkpoint Posts"));
        auto& r = go.AddComponent<MeshRenderer>();
        r.material.color = Color{1.f, 0.78f, 0.16f, 1};
        r.material.emission = Color{0.25f, 0.18f, 0.02f, 1};
        world().awaken(go);
    }

    Transform& reps = holder("Reposition Points");
    for (size_t i = 0; i < repositionS_.size(); ++i) {
        GameObject& go = volume(reps, "Reposition" + std::to_string(i + 1), repositionS_[i]);
        auto& zone = go.AddComponent<TrackRepositionZone>();
        zone.point = &go.transform().find("Point")->gameObject();
        world().awaken(go);
    }
}

void TrackBuilder::buildFinish() {
    if (layout_.samples.empty()) return;
    track::TrackSample x = layout_.at(finish_);
    float half = x.width * 0.5f + meshSettings_.railWidth;
    GameObject& finish = world().createObject("LevelFinish", &root_->transform(), false);
    finish.setTag("LevelFinish");
    place(finish.transform(), finish_, 0, 0, 0, false);
    auto& box = finish.AddComponent<BoxCollider>();
    // Covers the same block as the board below: from 0.2 to 2.4 m above the road, as wide as road
    // and rails together, and from the finish line to 1.2 m past it. Change the two together.
    // Unlike the marker and fall volumes, this box is not set to be a trigger here.
    box.setSize(Vector3(half * 2.f, 2.2f, 1.2f));
    box.setCenter(Vector3(0, 1.3f, 0.6f));
    track::MeshData board;
    addBox(board, Vector3(0, 1.3f, 0.6f), Vector3(half, 0, 0), Vector3(0, 1.1f, 0), Vector3(0, 0, 0.6f));
    // The checker texture repeats every metre and a half across and along the board.
    for (auto& uv : board.uv) uv *= 1.f / 1.5f;
    drawnTriangles_ += board.triangleCount();
    finish.AddComponent<MeshFilter>().setMesh(toMesh(std::move(board), "Finish Board"));
    auto& r = finish.AddComponent<MeshRenderer>();
    r.material.texture = "track_checker.png";
    world().awaken(finish);

    // The arch is drawn but gets no collider. Its posts are 6 m tall and stand 0.1 m outside the
    // rails; the beam runs from 5.9 to 6.9 m, so it overlaps their tops by 0.1 m, and ends flush
    // with their outer sides.
    track::MeshData arch;
    for (float side : {-1.f, 1.f})
        addBox(arch, Vector3(side * (half + 0.5f), 3.f, 0.6f), Vector3(0.4f, 0, 0), Vector3(0, 3.f, 0),
               Vector3(0, 0, 0.4f));
    addBox(arch, Vector3(0, 6.4f, 0.6f), Vector3(half + 0.9f, 0, 0), Vector3(0, 0.5f, 0), Vector3(0, 0, 0.45f));
    GameObject& a = world().createObject("Finish Arch", &finish.transform(), false);
    drawnTriangles_ += arch.triangleCount();
    a.AddComponent<MeshFilter>().setMesh(toMesh(std::move(arch), "Finish Arch"));
    auto& ar = a.AddComponent<MeshRenderer>();
    ar.material.color = Color{0.84f, 0.27f, 0.27f, 1};
    world().awaken(a);
}

void TrackBuilder::buildProps() {
    propCount_ = 0;
    const std::vector<PropRun> runs = propRuns(layout_, true);
    if (runs.empty()) return;
    Transform& parent = holder("Props");
    for (const PropRun& run : runs) {
        const TrackProp& p = run.prop;
        // Copies go by count: a position stepped along a long road could stop moving.
        for (size_t k = 0; k < run.count; ++k) {
            const float s = run.first + run.step * static_cast<float>(k);
            nlohmann::json obj = {{"template", p.template_}};
            if (!p.name.empty()) obj["name"] = p.name;
            if (p.overrides.value.is_array()) obj["overrides"] = p.overrides.value;
            // Each copy is built from the template afresh, so the changes made to one below do not
            // carry over into the next. The text names the track and the prop for error messages.
            SceneBuilder sb(world(), "track '" + gameObject().name() + "' prop " + p.template_);
            try {
                auto roots = sb.build(nlohmann::json::array({obj}), &parent);
                for (GameObject* r : roots) {
                    // All adjustments come before awaken, so that the prop's components wake with
                    // their final pose and fields.
                    place(r->transform(), s, p.offset, p.height, p.yaw, p.upright);
                    if (p.upright) pointAlongTurn(*r, s);
                    spanRoad(*r, s, p);
                    raiseHeightFields(*r, p, roadHeight(s, p.offset));
                    world().awaken(*r);
                    // Counts root objects, so a template with two roots adds two for each copy.
                    ++propCount_;
                }
            } catch (const SceneError& e) {
                // Removes what the failed copy had made and gives up the rest of this run, which
                // uses the same template and overrides. Copies already placed stay, and the other
                // runs go on.
                sb.discard();
                log::error("{}", e.what());
                break;
            }
        }
    }
}

// A board of scrolling arrows beside the road (an upright prop with MoveArrow) points the way
// the road turns over the next 40 m (its art points left; mirrored, it points right) and its
// arrows scroll the way they point. On a straight it stays as it was made.
void TrackBuilder::pointAlongTurn(GameObject& prop, float s) const {
    // Curvature summed at 1 m steps gives the turn in radians. A steady radius of 100 m gives 40 /
    // 100 = 0.4, about 23 degrees, so the board is set; a radius of 300 m gives under 8 degrees
    // and leaves it alone. Bends in opposite directions cancel out.
    float turn = 0;
    for (float d = 0; d < 40.f; d += 1.f) turn += layout_.at(s + d).curvature;
    if (std::fabs(turn * mathf::Rad2Deg) < 10.f) return;
    for (MoveArrow* board : prop.GetComponentsInChildren<MoveArrow>(true)) {
        // The sign is forced rather than flipped, so the result does not depend on how the
        // template was set. Speed stays negative for both directions because mirroring the texture
        // mirrors the scrolling as well.
        board->speed = -std::fabs(board->speed);
        if (auto* r = board->gameObject().GetComponent<MeshRenderer>()) {
            const float x = std::fabs(r->material.textureScale.x);
            r->material.textureScale.x = turn > 0 ? -x : x;
        }
    }
}

// A prop's "Gantry" (the beam a blade hangs from, its own origin at the beam) is given a frame
// across the road: the beam from rail to rail and a post down to each rail, with the housing it
// had at the pivot. A prop turned on the road (yaw) keeps the housing alone.
void TrackBuilder::spanRoad(GameObject& prop, float s, const TrackProp& p) const {
    Transform* gantry = prop.transform().find("Gantry");
    if (!gantry || p.yaw != 0.f) return;
    auto* filter = gantry->gameObject().GetComponent<MeshFilter>();
    if (!filter) return;
    // Measured to the middle of each rail, where the posts are to stand.
    const float half = layout_.at(s).width * 0.5f + meshSettings_.railWidth * 0.5f;
    const Vector3 at = gantry->localPosition();
    const Vector3 size = gantry->localScale();
    // The rail positions as seen from the gantry, so the prop's own offset is taken off. With half
    // = 5.2, an offset of 2 and the gantry at x 0, the rails lie at -7.2 and 3.2.
    const float left = -half - p.offset - at.x, right = half - p.offset - at.x;
    const float down = at.y + p.height;  // from the beam to the road
    track::MeshData d;
    const Vector3 r(1, 0, 0), u(0, 1, 0), f(0, 0, 1);
    // The housing takes its size from the gantry's scale, which is set to 1 further down. Without
    // that reset the beam and posts, given in metres, would be stretched by it.
    addBox(d, Vector3(0), r * (size.x * 0.5f), u * (size.y * 0.5f), f * (size.z * 0.5f));  // the housing
    addBox(d, Vector3((left + right) * 0.5f, 0.15f, 0), r * ((right - left) * 0.5f + 0.2f), u * 0.22f, f * 0.2f);
    // Each post runs from the road at -down up to 0.37, the top of the beam. With down = 6 the
    // centre is at -2.815 and the half height is 3.185.
    for (float x : {left, right}) addBox(d, Vector3(x, (0.37f - down) * 0.5f, 0), r * 0.18f, u * ((down + 0.37f) * 0.5f), f * 0.18f);
    gantry->setLocalScale(Vector3(1));
    filter->setMesh(toMesh(std::move(d), "Gantry"));
}

// World height of the road surface at a sideways offset. It follows the bank, so it differs from
// the centre line's height when the road leans.
float TrackBuilder::roadHeight(float s, float offset) const {
    track::TrackSample x = layout_.at(s);
    const glm::mat4 m = root_->transform().localToWorldMatrix();
    return (m * glm::vec4(x.centre + x.right * offset, 1.f)).y;
}

void TrackBuilder::raiseHeightFields(GameObject& prop, const TrackProp& p, float road) const {
    for (const std::string& entry : p.heightFields) {
        // An entry is "Type.field" on the prop itself or "child/path/Type.field" on a child. The
        // last slash ends the path, and the dot is searched for after it, so a dot in a child's
        // name does no harm.
        const size_t slash = entry.rfind('/');
        const size_t dot = entry.find('.', slash == std::string::npos ? 0 : slash);
        GameObject* target = &prop;
        if (slash != std::string::npos) {
            Transform* t = prop.transform().find(entry.substr(0, slash));
            target = t ? &t->gameObject() : nullptr;
        }
        // Without a slash, slash is npos, the largest size_t, and dot - slash - 1 wraps round to
        // plain dot: "Saw.top" gives 3 characters, "Saw". With "Arm/Saw.top" it is 7 - 3 - 1 = 3
        // as well.
        const std::string typeName = entry.substr(slash == std::string::npos ? 0 : slash + 1,
                                                  dot == std::string::npos ? std::string::npos : dot - slash - 1);
        const TypeInfo* type = dot == std::string::npos ? nullptr : TypeRegistry::instance().find(typeName);
        const FieldInfo* field = type ? type->field(entry.substr(dot + 1)) : nullptr;
        Component* c = nullptr;
        if (target && type)
            for (const auto& own : target->components())
                if (type->isInstance(*own)) c = own.get();
        // A missing child, type, component or field, or a field that is not a float, ends up here.
        // The entry is skipped with a warning and the prop is still placed.
        if (!c || !field || field->type != "float") {
            log::warn("track '{}': prop {} has no float field '{}' to raise to the road", gameObject().name(),
                      p.template_, entry);
            continue;
        }
        // The template gives the height above the road; the field is rewritten as that plus the
        // road's world height, so 2.5 over a road at 14 becomes 16.5. This adds to the current
        // value, so it must run once per copy. The empty context is enough because a number refers
        // to no object.
        WriteContext wc;
        const nlohmann::json above = field->write(c, wc);
        BuiltObjects none;
        field->read(c, above.get<float>() + road, none);
    }
}

void TrackBuilder::placeStart() {
    // Either reference may be unset and is then skipped. Both get the same pose: on the road's
    // line at startDistance, 0.3 m above the surface.
    for (GameObject* go : {startPoint.get(), startCheckPoint.get()}) {
        if (!go) continue;
        track::TrackSample x = layout_.at(startDistance);
        Vector3 local = x.centre + x.right * x.line + x.up * 0.3f;
        Quaternion rot = quat::LookRotation(x.forward, x.up);
        // These objects need not be children of root_, so the pose is worked out in the track's
        // frame and then taken to world space.
        glm::mat4 m = root_->transform().localToWorldMatrix();
        go->transform().setPosition(Vector3(m * glm::vec4(local, 1.f)));
        go->transform().setRotation(root_->transform().rotation() * rot);
    }
}

// Every number has the range docs/tracks.md gives it, so that what one level makes stays bounded.
ZEL_RECORD(TrackPiece, "TrackPiece") {
    t.field("type", &TrackPiece::type);
    t.field("name", &TrackPiece::name);
    t.field("length", &TrackPiece::length).range(0, track::kMaxPieceLength);
    t.field("radius", &TrackPiece::radius).range(0, 5000);
    t.field("angle", &TrackPiece::angle).range(-3600, 3600);
    t.field("bank", &TrackPiece::bank).range(-45, 45);
    t.field("rise", &TrackPiece::rise).range(-200, 200);
    t.field("width", &TrackPiece::width).range(0, track::kMaxRoadWidth);
    t.field("surface", &TrackPiece::surface);
    t.field("rails", &TrackPiece::rails);
    t.field("kerbs", &TrackPiece::kerbs).range(-1, 1);
    t.field("line", &TrackPiece::line).range(-20, 20);
    t.field("maxSpeed", &TrackPiece::maxSpeed).range(0, 1000);
    t.field("boost", &TrackPiece::boost);
    t.field("hazard", &TrackPiece::hazard);
    t.field("bridged", &TrackPiece::bridged);
    t.check(track::checkPiece);
}

ZEL_RECORD(TrackMarker, "TrackMarker") {
    t.field("distance", &TrackMarker::distance).range(0, track::kMaxTrackLength);
    t.field("piece", &TrackMarker::piece);
    t.field("at", &TrackMarker::at).range(0, track::kMaxPieceLength);
}

ZEL_RECORD(TrackProp, "TrackProp") {
    t.field("name", &TrackProp::name);
    // The member has a trailing underscore because template is a C++ keyword; level files use the
    // plain word.
    t.field("template", &TrackProp::template_);
    t.field("distance", &TrackProp::distance).range(0, track::kMaxTrackLength);
    t.field("piece", &TrackProp::piece);
    t.field("at", &TrackProp::at).range(0, track::kMaxPieceLength);
    t.field("offset", &TrackProp::offset).range(-100, 100);
    t.field("height", &TrackProp::height).range(-100, 100);
    t.field("yaw", &TrackProp::yaw).range(-360, 360);
    t.field("upright", &TrackProp::upright);
    t.field("every", &TrackProp::every).range(0, track::kMaxPieceLength);
    t.field("until", &TrackProp::until).range(0, track::kMaxTrackLength);
    t.field("overrides", &TrackProp::overrides);
    t.field("heightFields", &TrackProp::heightFields);
    t.check(track::checkProp);
}

ZEL_COMPONENT(TrackBuilder, "TrackBuilder") {
    t.field("pieces", &TrackBuilder::pieces);
    t.field("width", &TrackBuilder::width).range(track::kMinRoadWidth, track::kMaxRoadWidth);
    t.field("rails", &TrackBuilder::rails);
    t.field("pillarSpacing", &TrackBuilder::pillarSpacing).range(4, 1000);
    t.field("groundHeight", &TrackBuilder::groundHeight).range(-2000, 0);
    t.field("ground", &TrackBuilder::ground);
    t.field("asphaltColor", &TrackBuilder::asphaltColor);
    t.field("deckColor", &TrackBuilder::deckColor);
    t.field("railColor", &TrackBuilder::railColor);
    t.field("pillarColor", &TrackBuilder::pillarColor);
    t.field("groundColor", &TrackBuilder::groundColor);
    t.field("checkpoints", &TrackBuilder::checkpoints);
    t.field("checkpointSpacing", &TrackBuilder::checkpointSpacing).range(0, 10000);
    t.field("repositions", &TrackBuilder::repositions);
    t.field("repositionSpacing", &TrackBuilder::repositionSpacing).range(0, 10000);
    t.field("props", &TrackBuilder::props);
    t.field("boostTemplate", &TrackBuilder::boostTemplate);
    t.field("boostSpacing", &TrackBuilder::boostSpacing).range(0, 1000);
    t.field("startPoint", &TrackBuilder::startPoint);
    t.field("startCheckPoint", &TrackBuilder::startCheckPoint);
    t.field("startDistance", &TrackBuilder::startDistance).range(0, 1000);
    t.field("finishRunOut", &TrackBuilder::finishRunOut).range(0, 1000);
    t.field("boundsMargin", &TrackBuilder::boundsMargin).range(0, 200);
    t.field("boundsClearance", &TrackBuilder::boundsClearance).range(0, 100);
    // Makes Build callable by name through the type's reflection data.
    t.method("Build", &TrackBuilder::Build);
    // The whole level, once the file has given every field.
    t.check([](const TrackBuilder& b) { b.checkedLayout(); });
}

ZEL_REPORT_SECTION("track") {
    TrackBuilder* b = TrackBuilder::current(world);
    // No section is reported when the scene has no track or its build did not reach the end, so
    // half-built figures do not get into the report.
    if (!b || !b->built()) return std::nullopt;
    // Rounds to a tenth in double: 123.456 becomes 123.5. Rounding in float would bring stray
    // digits into the JSON, which stores doubles.
    auto rounded = [](float v) { return std::round(static_cast<double>(v) * 10.0) / 10.0; };
    nlohmann::json cps = nlohmann::json::array(), reps = nlohmann::json::array();
    for (float s : b->checkpointDistances()) cps.push_back(rounded(s));
    for (float s : b->repositionDistances()) reps.push_back(rounded(s));
    // "pieces" counts the entries in the level, while "jumps" counts all gaps of the layout, the
    // bridged ones included.
    return nlohmann::json{{"length", rounded(b->layout().length)},
                          {"pieces", b->pieces.size()},
                          {"errors", b->layout().errors.size()},
                          {"finish", rounded(b->finishDistance())},
                          {"checkpoints", cps},
                          {"repositions", reps},
                          {"jumps", b->layout().gaps.size()},
                          {"world_bounds", b->worldBounds().size()},
                          {"solid_triangles", b->solidTriangles()},
                          {"drawn_triangles", b->drawnTriangles()},
                          {"props", b->propCount()}};
}

}  // namespace zel
