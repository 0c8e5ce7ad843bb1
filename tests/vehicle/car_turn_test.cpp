// Every car of the line-up stays on its wheels when the driver throws it into a turn at its top
// speed, either way, on flat asphalt: it may slide, it must not roll over.
#include "platform/app/frame.h"
#include "platform/core/assets.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/templates.h"
#include "vehicle/TorqCarControllerV2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zel {
namespace {

float tiltDegrees(const Transform& t) {
    return std::acos(mathf::Clamp(glm::dot(t.up(), vec::up), -1.f, 1.f)) * mathf::Rad2Deg;
}

class CarTurns : public ::testing::TestWithParam<int> {};

TEST_P(CarTurns, NoCarRollsOverWhenTurnedHardAtTopSpeed) {
    setAssetsDir(ZEL_SOURCE_ASSETS);
    const int index = GetParam();
    {
        for (float side : {1.f, -1.f}) {
            SCOPED_TRACE("car " + std::to_string(index) + (side > 0 ? " turning right" : " turning left"));
            World w;
            World::Scope scope(w);
            GameObject& floor = w.createObject("Floor");
            floor.transform().setPosition({0, -0.5f, 1500});
            floor.AddComponent<BoxCollider>().setSize(Vector3(4000, 1, 4000));
            GameObject* tpl = LoadTemplate("cars/Car" + std::to_string(index));
            ASSERT_TRUE(tpl);
            GameObject& go = Instantiate(*tpl, Vector3(0, 0.1f, 0), quat::identity());
            go.SetActive(true);
            auto* car = go.GetComponent<TorqCarControllerV2>();
            ASSERT_TRUE(car);
            car->AIController = true;  // the test holds the pedals
            float worst = 0, fastest = 0;
            for (int f = 0; f < 60 * 34; ++f) {
                car->gasInput = 1;
                // Straight to top speed, then the wheel hard over and held there.
                car->steerInput = f < 60 * 28 ? 0.f : side;
                runHeadlessFrames(w, 1);
                if (f < 60 * 28) fastest = std::max(fastest, car->speed);
                else worst = std::max(worst, tiltDegrees(go.transform()));
            }
            EXPECT_GT(fastest, 0.85f * std::min(car->maxspeed, car->gearSpeed.back()));
            EXPECT_LT(worst, 35.f) << "the car leaned over by " << worst << " degrees";
            EXPECT_LT(tiltDegrees(go.transform()), 15.f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LineUp, CarTurns, ::testing::Range(0, 10));

}  // namespace
}  // namespace zel
