// The ten cars of the line-up (templates cars/Car0 … cars/Car9): each is dressed with its own
// body, stands on its wheels, and drives straight and upright on a flat road.
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/physics/physics.h"
#include "platform/render/render_components.h"
#include "platform/scene/templates.h"
#include "vehicle/CarBodyMesh.h"
#include "vehicle/TorqCarControllerV2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>

namespace zel {
namespace {

// One line-up car on its own road, with an on-screen gas pedal the test can press. If the template
// does not load, the constructor returns early and the pointers stay null, so tests assert on them
// before use.
struct LineupCar {
    World w;
    GameObject* go = nullptr;
    TorqCarControllerV2* car = nullptr;
    CarBodyMesh* body = nullptr;
    TorqUIController* gas = nullptr;

    explicit LineupCar(int index) {
        setAssetsDir(ZEL_SOURCE_ASSETS);
        // A flat road of two triangles.
        auto& road = w.createObject("Road").AddComponent<MeshCollider>();
        road.setVertices({{-30, 0, -100}, {30, 0, -100}, {-30, 0, 500}, {30, 0, 500}});
        // This vertex order makes both triangles face up: for 0, 2, 1 the cross product of (0, 0,
        // 600) and (60, 0, 0) points along +y. Another order could turn the road's face away from
        // the car.
        road.setTriangles({0, 2, 1, 1, 2, 3});
        GameObject* tpl = w.service<TemplateLibrary>().load("cars/Car" + std::to_string(index));
        if (!tpl) return;
        go = &Instantiate(*tpl, Vector3(0, 0.05f, 0), quat::identity());
        car = go->GetComponent<TorqCarControllerV2>();
        body = go->GetComponent<CarBodyMesh>();
        car->mobileController = true;
        gas = &w.createObject("Gas").AddComponent<TorqUIController>();
        // The test writes the pedal's input itself before each frame, so the pedal is given no
        // sensitivity of its own.
        gas->sensitivity = 0;
        car->gasPedalUI = gas;
        // Activation comes last, once the pedal is connected and mobile control is chosen.
        go->SetActive(true);
    }
    // True only if all four wheels touch something; the first wheel in the air ends the search.
    // The hit details are not kept.
    bool grounded() const {
        WheelHit h;
        for (auto* wc : {&car->FrontLeftWheelCollider, &car->FrontRightWheelCollider, &car->RearLeftWheelCollider,
                         &car->RearRightWheelCollider}) {
            if (!(*wc)->GetGroundHit(h)) return false;
        }
        return true;
    }
    // Gives null both for a part that is absent and for one that is switched off, so a test can
    // treat the two alike. The mesh is borrowed from the part's MeshFilter.
    const Mesh* mesh(const std::string& part) const {
        Transform* t = car->chassis->transform().find(part);
        if (!t || !t->gameObject().activeSelf()) return nullptr;
        auto m = t->gameObject().GetComponent<MeshFilter>()->sharedMesh();
        return m.get();
    }
};

TEST(CarLineup, EveryCarStandsOnItsWheelsAndDrivesStraight) {
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("car " + std::to_string(i));
        LineupCar c(i);
        ASSERT_TRUE(c.car && c.body);
        EXPECT_EQ(c.go->name(), "Car" + std::to_string(i));
        EXPECT_EQ(c.car->dataError(), "");
        runHeadlessFrames(c.w, 130);  // the engine starts
        EXPECT_TRUE(c.grounded());
        EXPECT_NEAR(c.go->transform().position().y, 0.f, 0.2f);
        // An up.y of 0.995 allows a lean of about 5.7 degrees at rest; the limit of 0.98 after the
        // drive allows about 11.5.
        EXPECT_GT(c.go->transform().up().y, 0.995f);
        float top = 0;
        for (int f = 0; f < 60 * 8; ++f) {
            // The pedal is pressed anew for each of the 480 frames, which make eight seconds.
            // Nothing steers, so the sideways limit of 2 m measures how straight the car runs by
            // itself.
            c.gas->input = 1;
            runHeadlessFrames(c.w, 1);
            top = std::max(top, c.car->speed);
        }
        EXPECT_GT(top, 45.f);
        EXPECT_GT(c.go->transform().up().y, 0.98f);
        EXPECT_NEAR(c.go->transform().position().x, 0.f, 2.f);
        EXPECT_TRUE(c.grounded());
    }
}

TEST(CarLineup, BodiesFollowTheirFiguresAndDifferFromEachOther) {
    // A set drops duplicates, so ten entries at the end prove that no two cars share a colour.
    std::set<std::tuple<float, float, float>> colours;
    float tallest[2] = {0, 0}, biggestWheel[2] = {0, 0};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("car " + std::to_string(i));
        LineupCar c(i);
        ASSERT_TRUE(c.body);
        // Compares the mesh with the corrected figures rather than the raw ones, since a body may
        // be built from values that had to be brought into range.
        CarBodyFigures f = c.body->sane();
        const Mesh* paint = c.mesh("BodyMesh");
        ASSERT_TRUE(paint);
        Vector3 size = paint->bounds().size();
        EXPECT_NEAR(size.z, f.length, 0.05f);
        EXPECT_NEAR(size.x, f.width, 0.05f);
        EXPECT_NEAR(paint->bounds().max().y, f.roofHeight, 0.02f);  // car-local: the part shares the root frame
        EXPECT_TRUE(c.mesh("Cabin") && c.mesh("HeadLights") && c.mesh("TailLights"));
        // Only cars 8 and 9 wear a stripe; on the others the part must be absent or inactive.
        EXPECT_EQ(c.mesh("Stripe") != nullptr, i == 8 || i == 9);
        // No paint inside the wheels: the arches clear every tyre.
        for (auto* wc : {&c.car->FrontLeftWheelCollider, &c.car->RearRightWheelCollider}) {
            EXPECT_NEAR((*wc)->radius, f.wheelRadius, 1e-4f);
            Vector3 centre = c.car->FrontLeftWheelTransform->transform().position();
            // The loop variable points at the car's own wheel fields, so comparing addresses tells
            // which of the two wheels is being checked.
            if (wc == &c.car->RearRightWheelCollider) centre = c.car->RearRightWheelTransform->transform().position();
            Transform& part = *c.car->chassis->transform().find("BodyMesh");
            for (const Vector3& v : paint->vertices()) {
                Vector3 p = part.TransformPoint(v);
                // Only paint within the tyre's width can hit it: at a width of 0.3 m, vertices
                // more than 0.15 m to either side of the wheel's centre are skipped. For the rest,
                // the distance is measured in the side view, from y and z alone.
                if (std::fabs(p.x - centre.x) > f.wheelWidth * 0.5f) continue;
                Vector2 d(p.y - centre.y, p.z - centre.z);
                EXPECT_GT(glm::length(d), f.wheelRadius) << "paint inside the tyre at " << p.y << ", " << p.z;
            }
        }
        // Lamps on the end faces and the driver's eye inside the cabin, whatever the body.
        Transform& root = c.go->transform();
        // Lamps and camera are checked only where the template has them. Their positions are
        // turned into the car's own frame, so where the car stands does not matter.
        if (Transform* lamp = root.find("Lights/HeadLightL")) {
            EXPECT_NEAR(root.InverseTransformPoint(lamp->position()).z, f.length * 0.5f, 0.05f);
        }
        if (Transform* lamp = root.find("Lights/BrakeLightR")) {
            EXPECT_NEAR(root.InverseTransformPoint(lamp->position()).z, -f.length * 0.5f, 0.05f);
        }
        if (Transform* eye = root.find("Cameras/CockpitCamera")) {
            Vector3 e = root.InverseTransformPoint(eye->position());
            EXPECT_GT(e.y, f.beltHeight);
            EXPECT_LT(e.y, f.roofHeight);
            EXPECT_GT(e.z, f.cabinRear);
            EXPECT_LT(e.z, f.cabinFront);
        }
        colours.insert({c.body->bodyColor.r, c.body->bodyColor.g, c.body->bodyColor.b});
        if (i == 4 || i == 5) {
            // Cars 4 and 5 go into places 0 and 1.
            tallest[i - 4] = f.roofHeight;
            biggestWheel[i - 4] = f.wheelRadius;
        }
    }
    EXPECT_EQ(colours.size(), 10u);
    // The two hammers stand above every other car on bigger wheels.
    for (int i : {0, 1, 2, 3, 6, 7, 8, 9}) {
        LineupCar c(i);
        // A second pass is needed because cars 0 to 3 were visited before the figures of 4 and 5
        // were known. The margin is taken from the lower of the two: with roofs of 2.5 and 2.6 m,
        // every other car must stay under 2.2 m.
        EXPECT_LT(c.body->sane().roofHeight + 0.3f, std::min(tallest[0], tallest[1])) << i;
        EXPECT_LT(c.body->sane().wheelRadius + 0.1f, std::min(biggestWheel[0], biggestWheel[1])) << i;
    }
}

// Where no shadow map is drawn the car keeps a soft shade on the road under it; it faces up, fades
// out at its rim, stays level with the car rather than the leaning chassis, and is no bodywork to dent.
TEST(CarLineup, AShadeUnderTheCarWhereNoShadowMapIsDrawn) {
    // The quality level is global, so it is kept here and put back after the loop for the tests
    // that follow.
    const int saved = QualitySettings::GetQualityLevel();
    for (int quality : {0, 1, 2, 5}) {
        SCOPED_TRACE(quality);
        QualitySettings::SetQualityLevel(quality);
        LineupCar c(4);
        ASSERT_TRUE(c.go);
        Transform* shade = c.go->transform().find(CarBodyMesh::kGroundShade);
        // Whether a shade is due is read from the current settings rather than fixed for each
        // level, so the test follows a change to the quality table.
        const bool expected = QualitySettings::current().shadowResolution == 0;
        EXPECT_EQ(shade && shade->gameObject().activeSelf(), expected);
        if (!expected) continue;
        const Mesh& m = *shade->gameObject().GetComponent<MeshFilter>()->sharedMesh();
        ASSERT_EQ(m.colors().size(), m.vertices().size());
        EXPECT_GT(m.colors().front().a, 0.4f);
        // The first vertex carries the dark middle and the last one lies on the rim, so this check
        // relies on the order in which the mesh is built.
        EXPECT_EQ(m.colors().back().a, 0.f);
        const auto& v = m.vertices();
        const auto& t = m.triangles();
        for (size_t i = 0; i < t.size(); i += 3) {
            // The cross product of two edges gives the side a triangle faces; a positive y means
            // it can be seen from above.
            const Vector3 n = glm::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
            EXPECT_GT(n.y, 0.f) << "triangle " << i / 3;
        }
        EXPECT_TRUE(shade->gameObject().GetComponent<MeshRenderer>()->material.isBlended());
        // Hanging from the root and not from the chassis is what keeps the shade level when the
        // body leans.
        EXPECT_EQ(shade->parent(), &c.go->transform());
        // Damage must be on before the first frame, because the list of dentable meshes is filled
        // during start-up. The assertion that it is not empty keeps the loop below from passing
        // without checking anything.
        c.car->useDamage = true;
        runHeadlessFrames(c.w, 1);  // the car lists its dentable meshes as it starts
        ASSERT_FALSE(c.car->deformableMeshFilters.empty());
        for (auto& mf : c.car->deformableMeshFilters) EXPECT_NE(mf->gameObject().name(), CarBodyMesh::kGroundShade);
    }
    QualitySettings::SetQualityLevel(saved);
}

TEST(CarLineup, FiguresOutOfRangeStillMakeABody) {
    CarBodyFigures f;
    f.roofHeight = 0.2f;  // under the belt
    f.wheelRadius = 0.7f;
    f.wheelBase = 9.f;    // longer than the car
    f.cabinFront = -5.f;
    CarBodyFigures s = f.sane();
    EXPECT_GT(s.roofHeight, s.beltHeight);
    // The axles and a wheel radius at each end must fit within the body. The raw figures ask for 9
    // + 2 * 0.7 = 10.4 m.
    EXPECT_LT(s.wheelBase + 2 * s.wheelRadius, s.length);
    EXPECT_LT(s.cabinRear, s.cabinFront);
    // Receives the raw figures and not `s`, so the builder has to cope with bad values by itself.
    CarBodyParts parts = buildCarBody(f);
    ASSERT_TRUE(parts.paint);
    EXPECT_GT(parts.paint->triangles().size(), 100u);
    // A collapsed triangle could leave a normal of zero length or one that is not a number; either
    // would fail this check.
    for (const Vector3& n : parts.paint->normals()) EXPECT_NEAR(glm::length(n), 1.f, 1e-3f);
}

}  // namespace
}  // namespace zel
