/*
 * Checks the camera's conversions between world, viewport and screen space, its matrices and rays,
 * how cameras are found and ordered, and how scene values are read into its fields. The geometry
 * tests mostly start from one known pose on a 1000 x 500 screen, so expected points can be worked
 * out by hand, and conversions are run in both directions and against the matrices. Screen size is
 * shared state outside the fixture, so it is set before each test and put back afterwards.
 */
#include "platform/render/camera.h"

#include <gtest/gtest.h>

#include "platform/core/screen.h"
#include "platform/core/world.h"
#include "platform/reflect/registry.h"

namespace zel {
namespace {

using nlohmann::json;

void expectNear(const Vector3& got, const Vector3& want, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// GoogleTest builds a new fixture for each test, so objects made in one test are not there in the
// next; only the screen size has to be saved and restored by hand.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedW_ = Screen::width();
        savedH_ = Screen::height();
        // With the default full-screen rect this gives an aspect of 2, which the expected points
        // below rely on.
        Screen::setSize(1000, 500);
    }
    void TearDown() override { Screen::setSize(savedW_, savedH_); }

    // At (1, 2, 3) turned 90 degrees to the right: forward +X, right -Z, up +Y.
    Camera& posedCamera() {
        GameObject& go = w.createObject("Cam");
        go.transform().setPosition({1, 2, 3});
        go.transform().setEulerAngles({0, 90, 0});
        Camera& c = go.AddComponent<Camera>();
        c.fieldOfView = 90.f;  // tan(45) = 1: at distance z the view is 2z high
        return c;
    }

    World w;
    int savedW_ = 0, savedH_ = 0;
};

TEST_F(CameraTest, ViewportToWorldAtCentreAndCorners) {
    Camera& cam = posedCamera();
    ASSERT_FLOAT_EQ(cam.aspect(), 2.f);
    struct Case {
        bool ortho;
        Vector3 viewport, world;
    };
    // Viewport (1, 0, 2) in perspective: at distance 2 the view is 4 high and 8 wide, so the point
    // is 2 ahead, 4 right and 2 down. From (1, 2, 3), with right being -Z, that is (1 + 2, 2 - 2,
    // 3 - 4) = (3, 0, -1). In orthographic rows the half height is 2 and the half width 4 whatever
    // the distance.
    const Case cases[] = {
        {false, {0.5f, 0.5f, 1}, {2, 2, 3}},  // straight ahead
        {false, {0, 0, 1}, {2, 1, 5}},        // bottom-left: 2 left (+Z), 1 down
        {false, {1, 1, 1}, {2, 3, 1}},
        {false, {1, 0, 2}, {3, 0, -1}},  // twice as far, twice as wide
        {false, {0, 1, 2}, {3, 4, 7}},
        {true, {0, 0, 5}, {6, 0, 7}},    // orthographic size 2: 8 x 4 at any distance
        {true, {1, 1, 0.5f}, {1.5f, 4, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.ortho ? "ortho " : "persp ") << c.viewport.x << "," << c.viewport.y << ","
                                          << c.viewport.z);
        cam.orthographic = c.ortho;
        cam.orthographicSize = 2.f;
        expectNear(cam.ViewportToWorldPoint(c.viewport), c.world);
        expectNear(cam.WorldToViewportPoint(c.world), c.viewport);
    }
}

TEST_F(CameraTest, RoundTripsAndAgreesWithItsMatrices) {
    Camera& cam = posedCamera();
    cam.transform().setEulerAngles({20, 130, -10});
    // A rect away from the origin, 800 x 430 pixels here, exposes code that mixes up the whole
    // screen with the camera's part of it.
    cam.rect = {0.1f, 0.14f, 0.8f, 0.86f};
    cam.nearClipPlane = 0.5f;
    cam.farClipPlane = 200.f;
    const Vector3 points[] = {{4, 1, -2}, {-3, 5, 8}, {10, -2, 0.5f}, {1.5f, 2.5f, 2}};
    for (bool ortho : {false, true}) {
        cam.orthographic = ortho;
        // Applied right to left: world to camera space first, then the projection to clip space.
        const glm::mat4 clipFromWorld = cam.projectionMatrix() * cam.worldToCameraMatrix();
        for (const Vector3& p : points) {
            SCOPED_TRACE(::testing::Message() << (ortho ? "ortho " : "persp ") << p.x << "," << p.y << "," << p.z);
            const Vector3 v = cam.WorldToViewportPoint(p);
            expectNear(cam.ViewportToWorldPoint(v), p, 2e-4f);
            expectNear(cam.ScreenToWorldPoint(cam.WorldToScreenPoint(p)), p, 2e-4f);
            // The matrices the renderer draws with put the point where the conversions do.
            const glm::vec4 clip = clipFromWorld * glm::vec4(p, 1.f);
            // Dividing by w gives -1..1 across the view while viewport coordinates run 0..1, hence
            // 2v - 1: viewport 0.5 is clip 0.
            EXPECT_NEAR(clip.x / clip.w, 2.f * v.x - 1.f, 1e-4f);
            EXPECT_NEAR(clip.y / clip.w, 2.f * v.y - 1.f, 1e-4f);
            // Camera space here has +z pointing forward, so the value is compared without a change
            // of sign.
            EXPECT_NEAR(v.z, (cam.worldToCameraMatrix() * glm::vec4(p, 1.f)).z, 1e-4f) << "z is the distance ahead";
        }
        // Depth -1 on the near plane, +1 on the far plane.
        for (auto [dist, depth] : {std::pair{0.5f, -1.f}, std::pair{200.f, 1.f}}) {
            // An off-centre point shows that distance is measured along the forward axis, not
            // along the slanted ray to the point.
            const glm::vec4 c = clipFromWorld * glm::vec4(cam.ViewportToWorldPoint({0.3f, 0.8f, dist}), 1.f);
            EXPECT_NEAR(c.z / c.w, depth, 1e-3f);
        }
    }
    // Screen pixels are measured from the bottom-left of the screen, across the camera's rect.
    expectNear(cam.ViewportToScreenPoint({0, 0, 3}), {100, 70, 3});
    // Right edge (0.1 + 0.8) * 1000 = 900, top edge (0.14 + 0.86) * 500 = 500; the distance passes
    // through unchanged.
    expectNear(cam.ViewportToScreenPoint({1, 1, 3}), {900, 500, 3});
}

TEST_F(CameraTest, AspectComesFromThePixelRect) {
    Screen::setSize(1280, 720);
    struct Case {
        ViewRect rect;
        float aspect;
        ViewRect pixels;
    };
    // In the third row x runs from 640 to 1920 and is cut at 1280, leaving 640; y runs from -360
    // to 360 and is cut at 0, leaving 360. The aspect follows the clipped size, not the rect as
    // written.
    const Case cases[] = {
        {{0, 0.14f, 1, 0.86f}, 1280.f / (0.86f * 720.f), {0, 0.14f * 720.f, 1280, 0.86f * 720.f}},
        {{0, 0, 1, 1}, 1280.f / 720.f, {0, 0, 1280, 720}},
        {{0.5f, -0.5f, 1, 1}, 640.f / 360.f, {640, 0, 640, 360}},  // clipped to the screen
        {{0, 0, 0, 1}, 1.f, {0, 0, 0, 720}},                       // empty: no division by zero
    };
    GameObject& go = w.createObject("Cam");
    Camera& cam = go.AddComponent<Camera>();
    for (const Case& c : cases) {
        cam.rect = c.rect;
        EXPECT_NEAR(cam.aspect(), c.aspect, 1e-5f);
        const ViewRect p = cam.pixelRect();
        EXPECT_NEAR(p.x, c.pixels.x, 1e-3f);
        EXPECT_NEAR(p.y, c.pixels.y, 1e-3f);
        EXPECT_NEAR(p.width, c.pixels.width, 1e-3f);
        EXPECT_NEAR(p.height, c.pixels.height, 1e-3f);
    }
}

TEST_F(CameraTest, RaysStartOnTheNearPlane) {
    Camera& cam = posedCamera();
    cam.rect = {0.5f, 0.f, 0.5f, 1.f};  // right half of the screen
    // The rect covers pixels 500 to 1000 across, so its middle is x = 750, not the screen's 500.
    // The origin expected next is 1 + 0.3 along +X, the 0.3 being the near distance the camera
    // starts with.
    const Ray centre = cam.ScreenPointToRay({750, 250, 0});
    expectNear(centre.origin, {1.3f, 2, 3});
    expectNear(centre.direction, {1, 0, 0});
    const Ray corner = cam.ViewportPointToRay({0, 0, 0});
    const Vector3 far = cam.ViewportToWorldPoint({0, 0, 10});
    EXPECT_NEAR(glm::length(corner.direction), 1.f, 1e-5f);
    // The direction has length 1, so the parameter of GetPoint is a distance; walking the distance
    // to the far point must land on it, which proves the ray passes through it.
    expectNear(corner.GetPoint(glm::length(far - corner.origin)), far, 1e-3f);

    cam.orthographic = true;
    const Ray flat = cam.ViewportPointToRay({0, 0, 0});
    expectNear(flat.direction, {1, 0, 0});
    // Orthographic rays are parallel, so the viewport position moves the origin instead of the
    // direction.
    expectNear(flat.origin, cam.ViewportToWorldPoint({0, 0, cam.nearClipPlane}));
}

TEST_F(CameraTest, DegenerateSettingsStayFinite) {
    Camera& cam = posedCamera();
    // Zero near distance, a far plane behind the near one and a zero angle would each upset a
    // plain projection formula, so the camera must cope with them itself.
    cam.nearClipPlane = 0.f;
    cam.farClipPlane = -5.f;
    cam.fieldOfView = 0.f;
    const glm::mat4 m = cam.projectionMatrix();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(m[c][r]));
    // The distance ahead is 0 here, where a bare perspective divide would give infinity or NaN.
    const Vector3 v = cam.WorldToViewportPoint(cam.transform().position());  // in the camera's own plane
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

TEST_F(CameraTest, MainIsTheFirstEnabledCameraTaggedMainCamera) {
    auto camera = [&](const char* name, const char* tag, Transform* parent = nullptr) -> Camera& {
        GameObject& go = w.createObject(name, parent);
        go.setTag(tag);
        return go.AddComponent<Camera>();
    };
    EXPECT_EQ(Camera::main(), nullptr);
    camera("Untagged", "Untagged");
    camera("Disabled", "MainCamera").setEnabled(false);
    camera("Inactive", "MainCamera").gameObject().SetActive(false);
    GameObject& off = w.createObject("Off");
    off.SetActive(false);
    // This camera and its own object are both active; only the parent rules it out.
    camera("UnderInactive", "MainCamera", &off.transform());
    EXPECT_EQ(Camera::main(), nullptr);

    Camera& first = camera("First", "MainCamera");
    Camera& second = camera("Second", "MainCamera");
    EXPECT_EQ(Camera::main(), &first);
    first.setEnabled(false);
    EXPECT_EQ(Camera::main(), &second);
    // Enabling again puts First behind Second, so the order goes from First, Second to Second,
    // First.
    first.setEnabled(true);
    EXPECT_EQ(Camera::main(), &second) << "in the order they were enabled";
    second.gameObject().setTag("Untagged");
    EXPECT_EQ(Camera::main(), &first) << "the tag is read when asked";
    w.destroy(first.gameObject());
    EXPECT_EQ(Camera::main(), nullptr) << "a destroyed camera is gone at once";
    w.endFrame();
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(CameraTest, AllCamerasByDepth) {
    auto camera = [&](const char* name, float depth) -> Camera& {
        Camera& c = w.createObject(name).AddComponent<Camera>();
        c.depth = depth;
        return c;
    };
    // Sky and Mirror share depth -1 and must stay in the order they were created. Off has the
    // lowest depth and would come first if disabled cameras were listed.
    Camera& ui = camera("UI", 2);
    Camera& sky = camera("Sky", -1);
    Camera& world = camera("World", 0);
    Camera& mirror = camera("Mirror", -1);
    camera("Off", -5).setEnabled(false);
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{&sky, &mirror, &world, &ui}));
}

TEST_F(CameraTest, FieldsReadFromSceneValues) {
    struct NoRefs : ReadContext {
        GameObject* resolve(const json&) override { throw FieldError("none"); }
    } ctx;
    GameObject& go = w.createObject("Cam");
    Camera& cam = go.AddComponent<Camera>();
    const TypeInfo& type = *TypeRegistry::instance().find("Camera");
    readField(type, &cam, "rect", json::parse("[0, 0.14, 1, 0.86]"), ctx);
    EXPECT_EQ(cam.rect, (ViewRect{0, 0.14f, 1, 0.86f}));
    // Builds on the read above: x, width and height keep their values, so the order of these reads
    // matters.
    readField(type, &cam, "rect", json::parse(R"({"y": 0.5})"), ctx);
    EXPECT_EQ(cam.rect, (ViewRect{0, 0.5f, 1, 0.86f})) << "an object sets only what it names";
    readField(type, &cam, "clearFlags", "SolidColor", ctx);
    EXPECT_EQ(cam.clearFlags, CameraClearFlags::SolidColor);
    readField(type, &cam, "clearFlags", 3, ctx);
    EXPECT_EQ(cam.clearFlags, CameraClearFlags::Depth);
    // Three numbers are enough for a colour; alpha then becomes 1.
    readField(type, &cam, "backgroundColor", json::parse("[0, 0, 0]"), ctx);
    EXPECT_EQ(cam.backgroundColor, (Color{0, 0, 0, 1}));

    // In turn: too few numbers, an unknown key, a string for a rect, an unknown enum name, a
    // number that is no enum value although 3 is accepted above, and a string for a number.
    const std::pair<const char*, json> bad[] = {
        {"rect", json::parse("[0, 0, 1]")},        {"rect", json::parse(R"({"w": 1})")},
        {"rect", "full"},                          {"clearFlags", "Sky"},
        {"clearFlags", 0},                         {"fieldOfView", "wide"},
    };
    for (const auto& [field, value] : bad) {
        SCOPED_TRACE(std::string(field) + " = " + value.dump());
        EXPECT_THROW(readField(type, &cam, field, value, ctx), FieldError);
    }
    EXPECT_EQ(cam.rect, (ViewRect{0, 0.5f, 1, 0.86f})) << "a bad value leaves the field as it was";
    WriteContext wctx;
    // The flag was read as the number 3 but is written by name.
    EXPECT_EQ(type.field("clearFlags")->write(&cam, wctx), json("Depth"));
}

}  // namespace
}  // namespace zel
