// Pixel checks of tiny scenes drawn through the offscreen driver.
#include "gl_fixture.h"

#include "platform/app/report.h"
#include "platform/render/camera.h"
#include "platform/render/render_scene.h"

#include <filesystem>
#include <unistd.h>

namespace zel {
namespace {

using test::Frame;
using test::near;
using test::Pixel;

// Draws small scenes offscreen and reads pixels back, so that a change in a component must show in
// the picture. The helpers build objects in the world `w` and return references to their
// components; a test then edits those components between calls of `draw(w)` and compares the
// returned frames. Figures in `pres_.stats()` belong to the latest draw, so they have to be copied
// before drawing again. The camera clears to pure blue, which lets a pixel tell an object from the
// background, and objects glow by emission where a test does without lights.
class RenderPixelTest : public test::GlTest {
protected:
    // The default place is five units behind the origin on z, and the unrotated camera looks along
    // +z, so an object at the origin lands in the centre of the frame.
    Camera& camera(const char* name = "Cam", Vector3 pos = {0, 0, -5}) {
        auto& go = w.createObject(name);
        go.transform().setPosition(pos);
        auto& c = go.AddComponent<Camera>();
        c.clearFlags = CameraClearFlags::SolidColor;
        c.backgroundColor = {0, 0, 1, 1};
        return c;
    }
    Light& sun() {
        auto& go = w.createObject("Sun");
        // An unrotated light shines along +z, and the pitch of 50 degrees tips it downwards. A box
        // side facing the default camera then meets it at a cosine of cos 50 = 0.64, and the top
        // is lit as well.
        go.transform().setEulerAngles({50, 0, 0});
        return go.AddComponent<Light>();
    }
    MeshRenderer& mesh(const char* primitive, Vector3 pos, Color color, Transform* parent = nullptr) {
        auto& go = w.createObject(primitive, parent);
        go.transform().setPosition(pos);
        go.AddComponent<MeshFilter>().setPrimitive(primitive);
        auto& r = go.AddComponent<MeshRenderer>();
        r.material.color = color;
        return r;
    }
    World w;
};

TEST_F(RenderPixelTest, LitRedBoxAtTheCentreIsRedThereAndTheClearColourAround) {
    camera();
    sun();
    mesh("box", {0, 0, 0}, {1, 0, 0, 1});
    Frame f = draw(w);
    const Pixel c = f.at(kWidth / 2, kHeight / 2);
    EXPECT_GT(c.r, 150);
    EXPECT_LT(c.g, 40);
    EXPECT_LT(c.b, 40);
    EXPECT_TRUE(near(f.at(5, 5), 0, 0, 255));
}

TEST_F(RenderPixelTest, UnlitSideIsDarkerThanTheLitOne) {
    Camera& c = camera();
    // Three up and three back gives a view down at 45 degrees, so the top and the front of the box
    // are both visible, one above the other.
    c.transform().setPosition({0, 3, -3});
    c.transform().LookAt({0, 0, 0});
    auto& l = sun();
    l.transform().setEulerAngles({90, 0, 0});  // straight down: the top is lit, the front is not
    mesh("box", {0, 0, 0}, {1, 1, 1, 1});
    Frame f = draw(w);
    // The box's top is above the centre of the view, its front below.
    const Pixel top = f.at(kWidth / 2, kHeight / 2 - 12), front = f.at(kWidth / 2, kHeight / 2 + 25);
    EXPECT_GT(top.r, front.r + 60);
}

TEST_F(RenderPixelTest, CamerasDrawByDepthIntoTheirViewportsAndDisabledOnesDrawNothing) {
    Camera& back = camera("Back");
    back.backgroundColor = {0, 1, 0, 1};
    // The rectangle is x, y, width and height as fractions of the frame, with y counted from the
    // bottom: it starts 14 % up and takes the remaining 86 %.
    back.rect = {0, 0.14f, 1, 0.86f};
    back.depth = 0;
    Camera& front = camera("Front");
    front.backgroundColor = {1, 0, 0, 1};
    front.rect = {0.5f, 0.5f, 0.5f, 0.5f};
    front.depth = 1;
    Camera& off = camera("Off");
    off.backgroundColor = {1, 1, 1, 1};
    off.depth = 2;
    // This camera has the highest depth and a white background. If being disabled did not stop it,
    // its white would cover the other two and fail the checks below.
    off.setEnabled(false);
    Frame f = draw(w);
    // The cast rounds down, and the count below also leaves out the row next to the border, while
    // the green sample sits two rows above it. The viewport may therefore round either way without
    // upsetting the test.
    const int edge = static_cast<int>(kHeight * 0.14f);
    // The bottom 14 % is left to the frame's clear colour (black).
    EXPECT_EQ(f.count(0, 0, kWidth, edge - 1, [](Pixel p) { return near(p, 0, 0, 0, 2); }), kWidth * (edge - 1));
    EXPECT_TRUE(near(f.atUp(10, edge + 2), 0, 255, 0, 2));
    EXPECT_TRUE(near(f.atUp(10, kHeight - 5), 0, 255, 0, 2));
    // The deeper camera draws over the shallower one in its quarter.
    EXPECT_TRUE(near(f.atUp(kWidth - 5, kHeight - 5), 255, 0, 0, 2));
    EXPECT_TRUE(near(f.atUp(kWidth / 2 - 5, kHeight - 5), 0, 255, 0, 2));
}

// Once no camera draws (the start scene's consent, a scene of interface only), the window is
// black, not the last picture a camera left in it.
TEST_F(RenderPixelTest, WithNoCameraTheWindowIsBlack) {
    Camera& cam = camera();
    cam.backgroundColor = {0, 1, 0, 1};
    Frame before = draw(w);
    ASSERT_TRUE(near(before.atUp(kWidth / 2, kHeight / 2), 0, 255, 0, 2));
    cam.setEnabled(false);
    Frame after = draw(w);
    EXPECT_EQ(after.count(0, 0, kWidth, kHeight, [](Pixel p) { return near(p, 0, 0, 0, 2); }), kWidth * kHeight);
}

TEST_F(RenderPixelTest, ACameraDrawsOnlyTheLayersOfItsCullingMask) {
    Camera& c = camera();
    auto& r = mesh("box", {0, 0, 0}, {0, 0, 0, 1});
    // White emission on a black material shows the box without any light in the scene, so the
    // layer mask alone decides between white and blue.
    r.material.emission = {1, 1, 1, 1};
    r.gameObject().setLayer(3);
    // The mask has one bit per layer. First each bit but number 3 is set, which hides the box on
    // layer 3; then only bit 3 is set, which shows it again.
    c.cullingMask = ~(1 << 3);
    EXPECT_TRUE(near(draw(w).at(kWidth / 2, kHeight / 2), 0, 0, 255, 2));
    c.cullingMask = 1 << 3;
    EXPECT_TRUE(near(draw(w).at(kWidth / 2, kHeight / 2), 255, 255, 255, 2));
}

TEST_F(RenderPixelTest, WiderFieldOfViewShowsTheBoxSmaller) {
    Camera& c = camera();
    sun();
    mesh("box", {0, 0, 0}, {1, 0, 0, 1});
    // Counts the red pixels in the middle row, which is the width of the box on screen. The upper
    // bound on blue keeps the background out of the count.
    auto redRow = [](const Frame& f) {
        int n = 0;
        for (int x = 0; x < f.width; ++x) n += f.at(x, f.height / 2).r > 120 && f.at(x, f.height / 2).b < 60 ? 1 : 0;
        return n;
    };
    // Size on screen goes with 1 / tan(half the angle): tan 45 / tan 15 is 1 / 0.268, about 3.7.
    // The factor of two asked for below therefore leaves ample room for pixel rounding.
    c.fieldOfView = 30;
    const int narrow = redRow(draw(w));
    c.fieldOfView = 90;
    const int wide = redRow(draw(w));
    EXPECT_GT(narrow, wide * 2);
    EXPECT_GT(wide, 0);
}

TEST_F(RenderPixelTest, MaterialEmissionTransparencyAndFog) {
    camera();
    // No light at all: only emission makes the box bright.
    auto& glow = mesh("box", {0, 0, 0}, {0, 0, 0, 1});
    glow.material.emission = {0, 1, 0, 1};
    Frame f = draw(w);
    EXPECT_GT(f.at(kWidth / 2, kHeight / 2).g, 200);
    // Half transparent over the blue clear colour: both show.
    glow.material.emission = {0, 0, 0, 1};
    glow.material.color = {1, 0, 0, 0.5f};
    glow.material.transparent = true;
    auto& amb = w.createObject("Settings").AddComponent<RenderSettings>();
    // Full white ambient light gives the box its plain red without a lamp. With alpha 0.5 the
    // blend is half of 255 red plus half of 255 blue, hence about 128 in both channels.
    amb.ambientLight = {1, 1, 1, 1};
    f = draw(w);
    const Pixel mixed = f.at(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(mixed.r, 128, 20);
    EXPECT_NEAR(mixed.b, 128, 20);
    // Dense fog turns the box into the fog colour.
    glow.material = Material{};
    amb.fog = true;
    amb.fogMode = FogMode::Linear;
    amb.fogStartDistance = 0;
    // The near face of the box is 4.5 units from the camera, well past the end distance of 1, so
    // the fog is complete and nothing of the material remains. The material was reset first, so
    // its earlier transparency cannot let the blue through.
    amb.fogEndDistance = 1;
    amb.fogColor = {1, 1, 0, 1};
    f = draw(w);
    EXPECT_TRUE(near(f.at(kWidth / 2, kHeight / 2), 255, 255, 0, 4));
}

TEST_F(RenderPixelTest, MeshBuiltAtRunTimeIsDrawnAndEditsShow) {
    camera();
    auto& r = mesh("box", {0, 0, 0}, {0, 0, 0, 1});
    r.material.emission = {1, 1, 1, 1};
    Mesh& m = r.gameObject().GetComponent<MeshFilter>()->editableMesh();
    // A triangle covering the left half of the view only.
    m.clear();
    m.setVertices({{-3, -2, 0}, {-3, 2, 0}, {-0.2f, 0, 0}});
    m.setTriangles({0, 1, 2});
    Frame f = draw(w);
    EXPECT_GT(f.at(kWidth / 2 - 40, kHeight / 2).r, 200);
    EXPECT_TRUE(near(f.at(kWidth / 2 + 40, kHeight / 2), 0, 0, 255));
    // Mirrored to the right half by writing the vertices again.
    m.setVertices({{3, 2, 0}, {3, -2, 0}, {0.2f, 0, 0}});
    // The index list {0, 1, 2} is still the one set before. The outer corners are now given top
    // first, because plain mirroring in x would reverse the winding and turn the triangle's back
    // to the camera.
    f = draw(w);
    EXPECT_TRUE(near(f.at(kWidth / 2 - 40, kHeight / 2), 0, 0, 255));
    EXPECT_GT(f.at(kWidth / 2 + 40, kHeight / 2).r, 200);
}

TEST_F(RenderPixelTest, StaticBatchingDrawsTheSamePictureInFewerCalls) {
    Camera& c = camera();
    c.transform().setPosition({0, 6, -10});
    c.transform().LookAt({0, 0, 0});
    sun();
    auto& root = w.createObject("Track");
    for (int i = 0; i < 24; ++i) {
        // Six columns and four rows, 1.5 units apart: i = 7 gives column 1, row 1, so x = -2.5 and
        // z = -0.5. Two shapes alternate, but the colour is the same throughout, which lets them
        // all end up in one call.
        mesh(i % 2 ? "box" : "ramp", {float(i % 6) * 1.5f - 4, 0, float(i / 6) * 1.5f - 2}, {0.8f, 0.5f, 0.2f, 1}, &root.transform());
    }
    Frame loose = draw(w);
    const int looseCalls = pres_.stats().drawCalls;
    EXPECT_EQ(StaticBatchingUtility::Combine(root), 24);
    Frame batched = draw(w);
    const int batchedCalls = pres_.stats().drawCalls;
    EXPECT_EQ(looseCalls, 24);
    EXPECT_EQ(batchedCalls, 1);
    int differing = 0;
    // Counts colour bytes, not pixels, that differ by more than 8 of 255. Fewer than 50 in the
    // whole frame are accepted, which allows for rounding along edges but not for a missing or
    // misplaced object.
    for (size_t i = 0; i < loose.rgba.size(); ++i) differing += std::abs(int(loose.rgba[i]) - int(batched.rgba[i])) > 8;
    EXPECT_LT(differing, 50);
    // A renderer switched off leaves its batch.
    const int all = pres_.stats().triangles;
    GameObject& first = root.transform().child(0)->gameObject();
    // Three indices make one triangle, so this is exactly what the picture must lose when the
    // first child goes inactive. The total was read before, since the next draw replaces the
    // statistics.
    const int own = static_cast<int>(first.GetComponent<MeshFilter>()->sharedMesh()->triangles().size() / 3);
    first.SetActive(false);
    draw(w);
    EXPECT_EQ(pres_.stats().triangles, all - own);
    // Members changed alike (a scrolled texture, a new tint) are drawn as they are now.
    auto greenish = [](const Frame& f) {
        int n = 0;
        // A pixel counts when its green exceeds its red by more than 60. The first colour has more
        // red than green (0.8 to 0.5) and gives zero; the new tint (0.1 to 0.9) is counted
        // wherever it is lit well enough.
        for (size_t i = 0; i + 3 < f.rgba.size(); i += 4) n += f.rgba[i + 1] > f.rgba[i] + 60;
        return n;
    };
    EXPECT_EQ(greenish(batched), 0);
    // Every renderer gets the same new colour, so they still match each other and a single call
    // must be enough. The combined meshes are not built again by hand.
    for (MeshRenderer* r : root.GetComponentsInChildren<MeshRenderer>(true)) r->material.color = {0.1f, 0.9f, 0.1f, 1};
    Frame tinted = draw(w);
    EXPECT_EQ(pres_.stats().drawCalls, 1);
    EXPECT_GT(greenish(tinted), 500);
}

TEST_F(RenderPixelTest, ParticlesAreDrawnAsBillboardsWhilePlaying) {
    camera();
    auto& go = w.createObject("Smoke");
    auto& ps = go.AddComponent<ParticleSystem>();
    // Without speed the particles stay near the emitter, and at size 2 they cover the centre
    // pixel. At 60 frames a second the rate of 600 makes ten of them per frame, so a few frames
    // suffice.
    ps.startSpeed = 0;
    ps.startSize = 2;
    ps.rateOverTime = 600;
    ps.startLifetime = 5;
    ps.startColor = ps.endColor = {1, 1, 1, 1};
    Frame f = draw(w, 3);
    EXPECT_GT(pres_.stats().particles, 0);
    EXPECT_GT(f.at(kWidth / 2, kHeight / 2).r, 200);
    ps.Stop();
    // Stopping only ends emission; with a lifetime of five seconds the living particles would
    // still cover the centre, so they are removed as well.
    ps.Clear();
    f = draw(w);
    EXPECT_TRUE(near(f.at(kWidth / 2, kHeight / 2), 0, 0, 255));
}

TEST_F(RenderPixelTest, AdditiveParticlesAddTheirLightToWhatIsBehind) {
    camera();  // blue background
    auto& ps = w.createObject("Glow").AddComponent<ParticleSystem>();
    ps.startSpeed = 0;
    ps.startSize = 2;
    ps.rateOverTime = 600;
    ps.startLifetime = 5;
    ps.startColor = ps.endColor = {1, 0, 0, 1};
    // Opaque red drawn the ordinary way would replace the blue behind it. Added to it, red (255,
    // 0, 0) and blue (0, 0, 255) give magenta, so the blue channel is what tells the two modes
    // apart.
    ps.additive = true;
    Frame f = draw(w, 3);
    const Pixel c = f.at(kWidth / 2, kHeight / 2);
    EXPECT_GT(c.r, 200);
    EXPECT_GT(c.b, 200);  // the blue stays under the red
}

TEST_F(RenderPixelTest, VertexColoursTintTheMaterial) {
    // Colours within 0..1 reach the driver as bytes; one beyond that range keeps its full value.
    struct Case {
        const char* what;
        Color vertex, material;
    } cases[] = {
        {"within range", {0, 1, 0, 1}, {1, 1, 1, 1}},
        {"beyond range", {0, 4, 0, 1}, {1, 0.25f, 1, 1}},
    };
    camera();
    auto& r = mesh("quad", {0, 0, 0}, {1, 1, 1, 1});
    r.material.emission = {0, 0, 0, 1};
    auto& l = sun();
    l.transform().setEulerAngles({0, 0, 0});  // facing the quad's lit side
    Mesh& m = r.gameObject().GetComponent<MeshFilter>()->editableMesh();
    int green = -1;
    // Vertex and material colour are multiplied: 1 * 1 in the first case and 4 * 0.25 in the
    // second both give a green of 1. Were the 4 cut down to 1, the second picture would have only
    // a quarter of the green. The value of -1 marks that there is no earlier result to compare
    // with yet.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        m.setColors(std::vector<Color>(m.vertices().size(), k.vertex));
        r.material.color = k.material;
        Frame f = draw(w);
        const Pixel c = f.at(kWidth / 2, kHeight / 2);
        EXPECT_LT(c.r, 40);
        EXPECT_GT(c.g, 100);
        EXPECT_LT(c.b, 40);
        if (green >= 0) {
            EXPECT_NEAR(c.g, green, 3);  // the same tint either way
        }
        green = c.g;
    }
}

TEST_F(RenderPixelTest, MotionBlurKeepsSomeOfTheLastFrameOnlyWhenEnabled) {
    Camera& c = camera();
    auto& blur = c.gameObject().AddComponent<MotionBlur>();
    blur.blurAmount = 0.5f;
    auto& r = mesh("box", {0, 0, 0}, {0, 0, 0, 1});
    r.material.emission = {1, 1, 1, 1};
    // This frame is drawn for its effect only: it leaves the white box behind as the previous
    // picture that the next draw blends in.
    draw(w);
    r.gameObject().SetActive(false);
    Frame f = draw(w);
    const Pixel ghost = f.at(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(ghost.r, 128, 12);  // half of the white box remains over the blue
    blur.setEnabled(false);
    r.gameObject().SetActive(true);
    // The white box is drawn once more with the blur off, so that there is again something to leak
    // into the next frame. Without this step the last check would pass even if old frames were
    // still kept.
    draw(w);
    r.gameObject().SetActive(false);
    f = draw(w);
    EXPECT_TRUE(near(f.at(kWidth / 2, kHeight / 2), 0, 0, 255, 2));
}

TEST_F(RenderPixelTest, TheSkyFillsOnlyWhatNoOpaqueMeshCoversAndShowsThroughTransparentOnes) {
    Camera& c = camera();
    c.clearFlags = CameraClearFlags::Skybox;
    auto& rs = w.createObject("Settings").AddComponent<RenderSettings>();
    // One colour for all three parts makes the sky a flat blue, so the expected pixel does not
    // depend on the direction of view.
    rs.skyTopColor = rs.skyHorizonColor = rs.skyGroundColor = {0, 0, 1, 1};
    rs.ambientLight = {1, 1, 1, 1};
    auto& solid = mesh("box", {-1.5f, 0, 0}, {0, 0, 0, 1});
    solid.material.emission = {1, 1, 1, 1};
    auto& glass = mesh("box", {1.5f, 0, 0}, {1, 0, 0, 0.5f});
    glass.material.transparent = true;
    Frame f = draw(w);
    // Half a view is 5 * tan(30 deg) * 16/9 = 5.13 units wide at the boxes.
    const int left = kWidth / 2 - static_cast<int>(1.5f / 5.13f * kWidth / 2), right = kWidth - left;
    EXPECT_TRUE(near(f.at(left, kHeight / 2), 255, 255, 255, 2));
    const Pixel mixed = f.at(right, kHeight / 2);
    EXPECT_NEAR(mixed.r, 128, 20);
    EXPECT_NEAR(mixed.b, 128, 20);
    EXPECT_TRUE(near(f.at(kWidth / 2, 5), 0, 0, 255, 2));
}

// Handing the triangles over in runs, waiting for the run before each, draws the same picture to
// the bit as handing the whole frame over at once: opaque, blended and overlapping meshes alike.
TEST_F(RenderPixelTest, TrianglesHandedOverInRunsDrawTheSamePicture) {
    Camera& c = camera();
    c.transform().setPosition({0, 2, -7});
    c.transform().LookAt({0, 0, 0});
    sun();
    for (int i = 0; i < 24; ++i) {
        const float x = static_cast<float>(i % 6) - 2.5f, z = static_cast<float>(i / 6) - 1.5f;
        auto& r = mesh(i % 3 ? "sphere" : "box", {x * 0.9f, 0, z * 0.9f}, {0.2f + 0.03f * i, 0.5f, 1.f - 0.04f * i, i % 4 ? 1.f : 0.5f});
        r.transform().setLocalScale({1.3f, 1.3f, 1.3f});  // neighbours overlap: the depth test decides
    }
    struct Case {
        int triangles;  // in flight
        bool waits;
    };
    pres_.renderer().setTrianglesInFlight(0);
    const Frame whole = draw(w);
    EXPECT_EQ(pres_.stats().driverWaits, 0);
    for (Case k : {Case{50, true}, Case{700, true}, Case{1000000, false}}) {
        SCOPED_TRACE(k.triangles);
        pres_.renderer().setTrianglesInFlight(k.triangles);
        const Frame runs = draw(w);
        EXPECT_EQ(pres_.stats().driverWaits > 0, k.waits);
        EXPECT_TRUE(runs.rgba == whole.rgba) << "the picture changed";
    }
}

// Each part of the mesh shader is built in only when a draw needs it: a point light, either fog
// curve and a texture must still show, and meshes of two variants in one view keep their own.
TEST_F(RenderPixelTest, LightsFogAndTexturesShowInEveryCombination) {
    // The process id in the name keeps test processes running at the same time from using each
    // other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("zel-render-tex-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string png = (dir / "green.png").string();
    std::vector<uint8_t> green;
    for (int i = 0; i < 16; ++i) green.insert(green.end(), {0, 255, 0, 255});
    std::string why;
    ASSERT_TRUE(writePng(png, green, 4, 4, why)) << why;

    camera();
    auto& rs = w.createObject("Settings").AddComponent<RenderSettings>();
    rs.ambientLight = {0.3f, 0.3f, 0.3f, 1};
    auto& centre = mesh("box", {0, 0, 0}, {1, 1, 1, 1});
    mesh("box", {-1.5f, 0, 0}, {1, 0, 0, 1});
    const int sideX = kWidth / 2 - static_cast<int>(1.5f / 5.13f * kWidth / 2);
    // One unit in front of the centre box, out of reach of the side one.
    auto& lamp = w.createObject("Lamp");
    lamp.transform().setPosition({0, 0, -1.5f});
    auto& light = lamp.AddComponent<Light>();
    light.type = LightType::Point;
    light.range = 2;
    light.color = {1, 1, 1, 1};

    struct Case {
        const char* what;
        bool textured, lamp, fog;
        FogMode mode;
        Pixel centre, side;  // expected colours
    };
    // The expected values follow from the ambient light: 0.3 * 255 is about 77. A green texture on
    // the white box leaves only the green channel, the lamp at intensity 3 drives that to its
    // maximum of 255, and full fog replaces both boxes with yellow.
    const Case cases[] = {
        {"plain", false, false, false, FogMode::Linear, {77, 77, 77}, {77, 0, 0}},
        {"textured beside plain", true, false, false, FogMode::Linear, {0, 77, 0}, {77, 0, 0}},
        {"textured and lit", true, true, false, FogMode::Linear, {0, 255, 0}, {77, 0, 0}},
        {"linear fog", true, true, true, FogMode::Linear, {255, 255, 0}, {255, 255, 0}},
        {"exponential fog", false, false, true, FogMode::Exponential, {255, 255, 0}, {255, 255, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        centre.material.texture = k.textured ? png : "";
        // The lamp stays in the scene and only its strength changes. Each setting a case depends
        // on is written anew in every round, so no case inherits anything from the one before.
        light.intensity = k.lamp ? 3.f : 0.f;
        rs.fog = k.fog;
        rs.fogMode = k.mode;
        rs.fogColor = {1, 1, 0, 1};
        rs.fogStartDistance = 0;
        rs.fogEndDistance = 1;
        // With exponential fog the share of the surface that remains at 4.5 units is exp(-5 *
        // 4.5), practically zero, so this case expects the same yellow as the linear one.
        rs.fogDensity = 5;
        Frame f = draw(w);
        const Pixel c = f.at(kWidth / 2, kHeight / 2), s = f.at(sideX, kHeight / 2);
        EXPECT_TRUE(near(c, k.centre.r, k.centre.g, k.centre.b, 20)) << c.r << "," << c.g << "," << c.b;
        EXPECT_TRUE(near(s, k.side.r, k.side.g, k.side.b, 20)) << s.r << "," << s.g << "," << s.b;
    }
    std::filesystem::remove_all(dir);
}

// A glossy surface shows the sun's highlight where the sun's mirror image is (only on the lit
// side) and a reflective one mirrors the sky in its highlight's colour in place of its own light.
TEST_F(RenderPixelTest, GlossySurfacesShowTheSunsHighlightAndMirrorTheSky) {
    camera();  // at z = -5, looking at the box's front face head on
    auto& rs = w.createObject("Settings").AddComponent<RenderSettings>();
    rs.ambientLight = {0.2f, 0.2f, 0.2f, 1};
    rs.fog = false;
    Light& light = sun();
    auto& box = mesh("box", {0, 0, 0}, {0.4f, 0.4f, 0.4f, 1});
    struct Case {
        const char* what;  // the checks below compare the cases by their place in the table
        Color specular;
        float reflection;
        float sunPitch;  // 0: from behind the camera, straight at the face; 90: from above
        Color horizon;
    };
    const Color none{0, 0, 0, 1}, white{1, 1, 1, 1}, gold{1, 0.8f, 0.3f, 1};
    const Case cases[] = {
        {"matt, sun behind the camera", none, 0, 0, white},
        {"glossy, sun behind the camera", white, 0, 0, white},
        {"matt, sun from above", none, 0, 90, white},
        {"glossy, sun from above: the face is not lit", white, 0, 90, white},
        {"mirror of a bright sky", gold, 1, 90, white},
        {"mirror of a dark sky", gold, 1, 90, Color{0.05f, 0.05f, 0.05f, 1}},
    };
    std::vector<Pixel> seen;
    for (const Case& k : cases) {
        box.material.specular = k.specular;
        box.material.shininess = 16;
        box.material.reflection = k.reflection;
        light.transform().setEulerAngles({k.sunPitch, 0, 0});
        rs.skyHorizonColor = k.horizon;
        seen.push_back(draw(w).at(kWidth / 2, kHeight / 2));
    }
    EXPECT_GT(seen[1].r, seen[0].r + 80) << "the highlight";
    EXPECT_TRUE(near(seen[3], seen[2].r, seen[2].g, seen[2].b, 3)) << "no highlight on the side the sun does not light";
    EXPECT_GT(seen[4].r, seen[5].r + 100) << "the sky it mirrors";
    EXPECT_GT(seen[4].r, seen[4].b + 80) << "in the highlight's colour";
}

// The report's memory section counts what was handed to the driver, and only while a window is open.
TEST_F(RenderPixelTest, TheMemoryReportCountsWhatTheDriverHolds) {
    const auto dir = std::filesystem::temp_directory_path() / ("zel-render-mem-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string png = (dir / "grey.png").string();
    std::string why;
    ASSERT_TRUE(writePng(png, std::vector<uint8_t>(8 * 8 * 4, 128), 8, 8, why)) << why;
    camera();
    mesh("box", {0, 0, 0}, {1, 1, 1, 1}).material.texture = png;
    // Textures and meshes are counted once they have been handed over, so a frame has to be drawn
    // before the report is read.
    draw(w);
    nlohmann::json m = buildReport(w)["memory"];
    // 8 * 8 pixels of 4 bytes are 256 bytes; the extra third, the usual allowance for a mipmap
    // chain, makes 341 in integer arithmetic.
    EXPECT_EQ(m["textures_bytes"], 8 * 8 * 4 * 4 / 3);
    EXPECT_EQ(m["meshes_bytes"], 24 * 24 + 36 * 2);  // a box: 24 packed corners, 36 16-bit indices
    EXPECT_EQ(m["targets_bytes"], kWidth * kHeight * 8);  // colour and depth at full size
    // The textured mesh's program, and the UI's: no shadow, particle or start-up check program.
    EXPECT_EQ(m["programs"], 2);
    EXPECT_GT(m["ui_atlas_bytes"], 0);
    EXPECT_GE(m["peak_rss_kb"], m["rss_kb"]);
    EXPECT_GT(m["rss_kb"], 0);
    // No draw may come between this and the next check, since the material still names its
    // texture. The window stays open until afterwards, because closing it takes the whole section
    // out of the report.
    pres_.renderer().dropCaches();
    EXPECT_EQ(buildReport(w)["memory"]["textures_bytes"], 0);
    pres_.close();
    EXPECT_FALSE(buildReport(w).contains("memory"));
    std::filesystem::remove_all(dir);
}

TEST_F(RenderPixelTest, QualityLevelsChangeShadowsAndResolution) {
    Camera& c = camera();
    c.transform().setPosition({0, 4, -6});
    c.transform().LookAt({0, 0, 0});
    sun().transform().setEulerAngles({60, 30, 0});
    mesh("plane", {0, -0.5f, 0}, {1, 1, 1, 1});
    // The plane lies half a unit down, level with the underside of the box, so the shadow starts
    // right at the box.
    mesh("box", {0, 0, 0}, {1, 1, 1, 1});
    struct Case {
        int level;
        bool shadowPass;
    };
    for (Case k : {Case{0, false}, Case{2, true}, Case{5, true}}) {
        QualitySettings::SetQualityLevel(k.level);
        draw(w);
        EXPECT_EQ(pres_.stats().shadowDrawCalls > 0, k.shadowPass) << "level " << k.level;
    }
    // A shadow darkens the ground behind the box, away from the light.
    QualitySettings::SetQualityLevel(4);
    Frame shadowed = draw(w);
    QualitySettings::SetQualityLevel(0);
    Frame plain = draw(w);
    // Both objects are white, so the red channel alone serves as brightness. A pixel has to lose
    // more than 40 to count, and over 100 such pixels are needed, so small differences along edges
    // between the two levels do not pass for a shadow.
    int darker = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) darker += shadowed.at(x, y).r + 40 < plain.at(x, y).r ? 1 : 0;
    EXPECT_GT(darker, 100);
}

}  // namespace
}  // namespace zel
