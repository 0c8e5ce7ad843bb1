// Dents in the body meshes on hard hits, and their repair on request.
#include "vehicle/TorqCarControllerV2.h"

#include "platform/render/render_components.h"
#include "vehicle/CarBodyMesh.h"
#include "platform/time/time.h"

namespace zel {

namespace {
// The rest of the mesh hangs on its vertices: normals and bounds are worked out from them, so both
// must be redone after setVertices, or shading and culling would still follow the old shape.
void writeBack(MeshFilter& mf, const std::vector<Vector3>& v) {
    Mesh& m = mf.editableMesh();
    m.setVertices(v);
    m.RecalculateNormals();
    m.RecalculateBounds();
}
}  // namespace

// A list filled beforehand is kept, and only an empty one is gathered here. The rest shapes are
// read anew on each call from the meshes as they are then, so a call after a dent would take the
// dented shape as the undamaged one.
void TorqCarControllerV2::damageSetup() {
    if (deformableMeshFilters.empty()) {
        // Every mesh of the car but the wheels' and the shading it casts on the road.
        std::vector<Transform*> wheels;
        for (const Ref<GameObject>* w :
             {&FrontLeftWheelTransform, &FrontRightWheelTransform, &RearLeftWheelTransform, &RearRightWheelTransform})
            if (*w) wheels.push_back(&(*w)->transform());
        for (auto& w : ExtraRearWheelsTransform)
            if (w) wheels.push_back(&w->transform());
        for (MeshFilter* mf : gameObject().GetComponentsInChildren<MeshFilter>(true)) {
            bool wheel = false;
            for (Transform* t : wheels) wheel = wheel || &mf->transform() == t || mf->transform().isChildOf(*t);
            if (!wheel && mf->gameObject().name() != CarBodyMesh::kGroundShade) deformableMeshFilters.emplace_back(mf);
        }
    }
    originalMeshData.clear();
    for (auto& mf : deformableMeshFilters) {
        originalMeshVerts rest;
        if (mf) {
            if (auto mesh = mf->sharedMesh()) rest.meshVerts = mesh->vertices();
        }
        // Pushed even for an absent mesh, as an empty entry, because dents() and repair() pair the
        // two lists by index.
        originalMeshData.push_back(std::move(rest));
    }
}

void TorqCarControllerV2::dents(const Collision& c) {
    if (c.contacts.empty()) return;
    // The first contact's normal alone decides whether the hit dents, while every contact's point
    // is used below.
    const torq::DentImpact hit = torq::dentImpact(c.relativeVelocity, c.contacts[0].normal, transform().rotation(),
                                                  minimumCollisionForce, damageMultiplier);
    if (!hit.dents) return;
    // Marks the body as having something to repair; repair() does nothing while sleep is true.
    sleep = false;
    localVector = hit.localVector;
    // Must come before the loop, which indexes originalMeshData by k without a check of its own.
    if (originalMeshData.size() != deformableMeshFilters.size()) damageSetup();
    const torq::DentFigures f{damageRadius, randomizeVertices, maximumDamage};
    std::vector<Vector3> points;
    for (size_t k = 0; k < deformableMeshFilters.size(); ++k) {
        MeshFilter* mf = deformableMeshFilters[k].get();
        if (!mf || !mf->sharedMesh()) continue;
        points.clear();
        // Vertices are in the mesh's local space, so the world contact points are converted for
        // each mesh in turn.
        for (const ContactPoint& p : c.contacts) points.push_back(mf->transform().InverseTransformPoint(p.point));
        std::vector<Vector3> v = mf->sharedMesh()->vertices();
        if (torq::dentVertices(v, originalMeshData[k].meshVerts, points, localVector, rot, hit.c, f) > 0)
            writeBack(*mf, v);
    }
}

// Works in steps over several calls. Sleep is set first and cleared again by any mesh that is not
// yet back in shape, so the request in repairNow ends only when all have finished. A request made
// while sleep is true stays pending until a dent clears it.
void TorqCarControllerV2::repair() {
    if (!repairNow || sleep) return;
    sleep = true;
    const float dt = Time::deltaTime();
    for (size_t k = 0; k < deformableMeshFilters.size() && k < originalMeshData.size(); ++k) {
        MeshFilter* mf = deformableMeshFilters[k].get();
        if (!mf || !mf->sharedMesh()) continue;
        std::vector<Vector3> v = mf->sharedMesh()->vertices();
        if (!torq::repairVertices(v, originalMeshData[k].meshVerts, dt, minimumVertDistanceForDamagedMesh)) sleep = false;
        writeBack(*mf, v);
    }
    if (sleep) repairNow = false;
}

}  // namespace zel
