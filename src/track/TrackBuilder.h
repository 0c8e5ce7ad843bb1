#pragma once
// Builds a level's elevated road from a short list of pieces when the level starts: the drawn
// road (asphalt with its markings, grass and sand patches, ramps, kerbs, the deck, rails,
// pillars down to the far ground), the solid surfaces the car drives on, the "WorldBounds"
// volumes under it all, checkpoints and reposition points, the object tagged "LevelFinish",
// the props placed along it, and the driving line the computer driver follows.
//
// The road starts at this object's position heading along its forward axis; everything built
// becomes a child of it. A level scene puts the builder before the level controller, so the
// start point is on the road when the car is spawned on it.
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/math/math.h"
#include "track/TrackBounds.h"
#include "track/TrackDrivingLine.h"
#include "track/TrackLayout.h"
#include "track/TrackMesh.h"
#include "track/TrackPiece.h"

#include <string>
#include <vector>

namespace zel {

class TrackBuilder : public Component {
public:
    // ---- The road ----
    std::vector<TrackPiece> pieces;
    float width = 12;
    std::string rails = "both";
    float pillarSpacing = 28;
    float groundHeight = -90;  // the far ground, below the builder
    std::string ground = "sea";  // "sea", "hills" or "none"
    Color asphaltColor{1, 1, 1, 1};
    Color deckColor{0.62f, 0.6f, 0.56f, 1};
    Color railColor{0.84f, 0.85f, 0.87f, 1};
    Color pillarColor{0.73f, 0.71f, 0.67f, 1};
    Color groundColor{0.18f, 0.43f, 0.64f, 1};

    // ---- Along the road ----
    std::vector<TrackMarker> checkpoints;
    float checkpointSpacing = 0;  // also one every so many metres where the road is plain (0: none)
    std::vector<TrackMarker> repositions;
    float repositionSpacing = 0;
    std::vector<TrackProp> props;
    // Painted along every `boost` piece, one copy every `boostSpacing` metres ("": none).
    std::string boostTemplate = "props/BoostStrip";
    float boostSpacing = 24;
    // Moved onto the road at `startDistance` (the level controller spawns the car there).
    Ref<GameObject> startPoint;
    Ref<GameObject> startCheckPoint;
    float startDistance = 8;
    float finishRunOut = 25;  // road left beyond the finish
    float boundsMargin = 40;
    float boundsClearance = 10;

    void awake() override;

    // Lays out and builds everything (awake calls it once); a second call rebuilds.
    void Build();

    bool built() const { return built_; }
    const track::TrackLayout& layout() const { return layout_; }
    const track::DrivingLine& drivingLine() const { return line_; }
    float finishDistance() const { return finish_; }
    const std::vector<float>& checkpointDistances() const { return checkpointS_; }
    const std::vector<float>& repositionDistances() const { return repositionS_; }
    const std::vector<track::BoundsBox>& worldBounds() const { return bounds_; }
    size_t solidTriangles() const { return solidTriangles_; }
    size_t drawnTriangles() const { return drawnTriangles_; }
    int propCount() const { return propCount_; }

    // The builder of the current world's track (the first one), or null.
    static TrackBuilder* current(World& world);

    // The road laid out from the description once it is held to the documented ranges and the
    // level's bounds (track/TrackLimits.h); throws FieldError ("field: why") when it is not.
    track::TrackLayout checkedLayout() const;

    // A prop of the description (or a boost strip) and where its copies go: `count` of them,
    // `step` metres apart from `first`, all on the road.
    struct PropRun {
        TrackProp prop;
        float first = 0, step = 0;
        size_t count = 0;
    };
    std::vector<PropRun> propRuns(const track::TrackLayout& layout, bool warn) const;

private:
    // Both take their meshes' data over.
    void buildDrawn(track::TrackMeshes& meshes);
    void buildSolids(track::TrackMeshes& meshes);
    void buildBounds();
    void buildMarkers();
    void buildFinish();
    void buildProps();
    void placeStart();
    // Where automatic markers may go: road, not a ramp or hazard, nor near a gap.
    bool plainAt(float s) const;
    std::vector<float> markerDistances(const std::vector<TrackMarker>& list, float spacing, const char* what) const;
    Transform& holder(const char* name);
    void place(Transform& t, float s, float offset, float height, float yaw, bool upright) const;
    // The road surface's world height at `s`, `offset` metres right of the centre.
    float roadHeight(float s, float offset) const;
    void pointAlongTurn(GameObject& prop, float s) const;
    void spanRoad(GameObject& prop, float s, const TrackProp& p) const;
    void raiseHeightFields(GameObject& prop, const TrackProp& p, float road) const;

    track::TrackLayout layout_;
    track::DrivingLine line_;
    track::MeshSettings meshSettings_;
    std::vector<track::BoundsBox> bounds_;
    std::vector<float> checkpointS_, repositionS_;
    float finish_ = 0;
    size_t solidTriangles_ = 0, drawnTriangles_ = 0;
    int propCount_ = 0;
    bool built_ = false;
    Ref<GameObject> root_;
};

}  // namespace zel
