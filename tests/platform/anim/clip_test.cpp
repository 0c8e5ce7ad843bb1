/*
 * Checks animation clips from curve sampling up to loading from disk. The curve tests build clips
 * from JSON text and evaluate them at chosen times. The clip tests check what the parser derives
 * from a description and which message a broken one gives. The file tests point the assets folder
 * at a temporary directory and go through the ClipRef field reader and writer, so names, caching
 * and error reports are tested the way a component field uses them.
 */
#include "platform/anim/clip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "anim_test_util.h"
#include "platform/core/assets.h"

namespace zel {
namespace {

using nlohmann::json;

// A component with the kinds of fields UI animations drive.
struct AnimTestDial : Component {
    float fillAmount = 0;
    Color color;
    std::string label;
};
// Clip targets look fields up by these registered names. The label is registered too, so that a
// test can show a text field being refused for its type and not for being unknown.
ZEL_COMPONENT(AnimTestDial, "AnimTestDial") {
    t.field("fillAmount", &AnimTestDial::fillAmount);
    t.field("color", &AnimTestDial::color);
    t.field("label", &AnimTestDial::label);
}

// curveFields is pasted inside the curve's braces, so it must be bare JSON members without braces
// of their own. The result has exactly one curve, at curves()[0].
ClipRef oneCurve(const std::string& curveFields) {
    return test::clipOf(R"({"name": "c", "curves": [{"property": "localPosition.x", )" + curveFields + "}]}");
}

TEST(AnimCurve, SamplesBetweenAndBeyondKeys) {
    struct Case {
        const char* curve;
        float t;
        float want;
    };
    // Linear example: at 1.5 the sample lies halfway from 10 at time 1 to 0 at time 2, which gives
    // 5. In the per-key rows only the first key is constant, so 1.5 is again linear, halfway from
    // 8 to 2.
    const Case cases[] = {
        // Linear: on keys, between them, and held before the first and after the last key.
        {R"("keys": [[0, 0], [1, 10], [2, 0]])", 0.f, 0.f},
        {R"("keys": [[0, 0], [1, 10], [2, 0]])", 0.25f, 2.5f},
        {R"("keys": [[0, 0], [1, 10], [2, 0]])", 1.5f, 5.f},
        {R"("keys": [[0.5, 3], [1, 10]])", 0.f, 3.f},
        {R"("keys": [[0.5, 3], [1, 10]])", 7.f, 10.f},
        // Constant: the value holds until the next key's time.
        {R"("interpolation": "constant", "keys": [[0, 1], [1, 2]])", 0.999f, 1.f},
        {R"("interpolation": "constant", "keys": [[0, 1], [1, 2]])", 1.f, 2.f},
        // Per-key choice over the curve's default.
        {R"("keys": [{"time": 0, "value": 4, "interpolation": "constant"}, [1, 8], [2, 2]])", 0.5f, 4.f},
        {R"("keys": [{"time": 0, "value": 4, "interpolation": "constant"}, [1, 8], [2, 2]])", 1.5f, 5.f},
        // Hermite: flat tangents ease in and out; h01(0.25) = 0.15625.
        {R"("interpolation": "hermite", "keys": [[0, 0], [1, 1]])", 0.25f, 0.15625f},
        // Tangents given: out-slope 2 at the first key adds h10(0.5) * 2 = 0.25.
        {R"("keys": [[0, 0, 0, 2], [1, 1, 0, 0]])", 0.5f, 0.75f},
        // Segment length scales the tangents: over 2 s, out-slope 1 adds h10(0.5) * 2 * 1 = 0.25.
        {R"("keys": [[0, 0, 0, 1], [2, 0, 0, 0]])", 1.f, 0.25f},
        // Two keys at one time make a step.
        {R"("keys": [[0, 0], [1, 0], [1, 5], [2, 5]])", 1.f, 5.f},
    };
    for (const Case& c : cases) {
        // The trace names the curve and time, since a failure in the loop would otherwise look the
        // same for every row.
        SCOPED_TRACE(std::string(c.curve) + " at " + std::to_string(c.t));
        ClipRef clip = oneCurve(c.curve);
        EXPECT_NEAR(clip->curves()[0].curve.evaluate(c.t), c.want, 1e-5f);
    }
    // Discrete properties sample as steps whatever the keys say.
    EXPECT_FLOAT_EQ(oneCurve(R"("keys": [[0, 0], [1, 1]])")->curves()[0].curve.evaluate(0.9f, true), 0.f);
}

TEST(AnimClip, ReadsTargetsLengthAndEvents) {
    ClipRef c = test::clipOf(R"({
        "name": "panel", "frameRate": 30, "wrapMode": "pingpong",
        "curves": [
            {"path": "A/B", "property": "localEulerAngles.z", "keys": [[0, 0], [0.5, 90]]},
            {"path": "A", "component": "AnimTestDial", "property": "color.a", "keys": [[0, 1]]},
            {"component": "AnimTestDial", "property": "fillAmount", "keys": [[0, 0], [0.25, 1]]},
            {"property": "active", "keys": [[0, 1]]}
        ],
        "events": [{"time": 0.75, "function": "Late", "arg": 2}, {"time": 0.1, "function": "Early"}]
    })");
    // The mode is written in lower case here and as "Loop" elsewhere, and both spellings must
    // read.
    EXPECT_EQ(c->wrapMode(), WrapMode::PingPong);
    EXPECT_FLOAT_EQ(c->frameRate(), 30.f);
    // No length is given, so it comes from the content: the last key is at 0.5 and the last event
    // at 0.75, and the later one wins.
    EXPECT_FLOAT_EQ(c->length(), 0.75f);  // the last key or event
    ASSERT_EQ(c->curves().size(), 4u);
    EXPECT_EQ(c->curves()[0].target.kind, CurveProperty::LocalEulerAngles);
    // The index is the component's place in the vector: z is 2 here, and a is 3 of the colour's 4
    // floats below.
    EXPECT_EQ(c->curves()[0].target.index, 2);
    EXPECT_EQ(c->curves()[1].target.index, 3);
    EXPECT_EQ(c->curves()[1].target.width, 4);
    EXPECT_EQ(c->curves()[2].target.fieldKind, FieldKind::Float);
    EXPECT_TRUE(c->curves()[3].target.discrete());
    ASSERT_EQ(c->events().size(), 2u);
    EXPECT_EQ(c->events()[0].function, "Early");  // in time order
    // The event listed first in the JSON is now second. std::get<int> throws if the argument was
    // stored as another type, so this checks the type as well as the value.
    EXPECT_EQ(std::get<int>(c->events()[1].arg), 2);

    // The written form reads back to the same clip.
    EXPECT_EQ(AnimationClip::fromJson(c->toJson())->toJson(), c->toJson());
}

// Each row is meant to break one rule, and the message must contain the given text, so a clip
// refused for some other reason still fails the test.
TEST(AnimClip, RejectsBrokenClipsNamingTheProblem) {
    struct Case {
        const char* clip;
        const char* says;
    };
    const Case cases[] = {
        {R"({"curves": []})", "'name' is missing"},
        {R"({"name": "x", "lenght": 1})", "unknown key 'lenght'"},
        {R"({"name": "x", "wrapMode": "Forever"})", "wrapMode"},
        {R"({"name": "x", "curves": [{"property": "position.x", "keys": [[0, 0]]}]})", "unknown property 'position.x'"},
        {R"({"name": "x", "curves": [{"property": "localScale.w", "keys": [[0, 0]]}]})", ".x, .y or .z"},
        {R"({"name": "x", "curves": [{"component": "Nope", "property": "a", "keys": [[0, 0]]}]})", "unknown component type 'Nope'"},
        {R"({"name": "x", "curves": [{"component": "AnimTestDial", "property": "fill", "keys": [[0, 0]]}]})", "no field 'fill'"},
        {R"({"name": "x", "curves": [{"component": "AnimTestDial", "property": "label", "keys": [[0, 0]]}]})", "cannot be animated"},
        {R"({"name": "x", "curves": [{"component": "AnimTestDial", "property": "color.x", "keys": [[0, 0]]}]})", ".r, .g, .b or .a"},
        {R"({"name": "x", "curves": [{"component": "AnimTestDial", "property": "fillAmount.x", "keys": [[0, 0]]}]})", "has no '.x'"},
        {R"({"name": "x", "curves": [{"property": "active", "keys": []}]})", "non-empty list"},
        {R"({"name": "x", "curves": [{"property": "active", "keys": [[1, 0], [0.5, 1]]}]})", "must not decrease"},
        {R"({"name": "x", "curves": [{"property": "active", "keys": [[0, "1"]]}]})", "value must be a number"},
        {R"({"name": "x", "curves": [{"property": "active", "keys": [[0, 1, 2]]}]})", "a key is [time, value]"},
        {R"({"name": "x", "length": 1, "events": [{"time": 2, "function": "F"}]})", "past the clip's length"},
        {R"({"name": "x", "events": [{"time": 0, "function": ""}]})", "'function' is empty"},
        {R"({"name": "x", "events": [{"time": 0, "function": "F", "arg": [1]}]})", "arg must be"},
        {R"({"name": "x", "length": -1})", "must not be negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        try {
            test::clipOf(c.clip);
            // Reached only when the clip was accepted, because a rejection jumps to the handler.
            // An exception that is not a ClipError is not caught here and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const ClipError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// Gives each test an empty assets folder of its own, with anim/ and anim/menus/ ready, and puts
// the previous folder back afterwards.
class AnimClipFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zel-anim-XXXXXX").string();
        // mkdtemp replaces the X characters inside tmpl itself, so tmpl holds the real directory
        // name only after this call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ / "anim" / "menus");
        saved_ = assetsDir();
        setAssetsDir(dir_);
        // Loaded clips are shared through a cache. It is emptied here and again in TearDown so
        // that clips from one assets folder do not carry over into another.
        AnimationClip::clearCache();
    }
    void TearDown() override {
        // The old folder is put back before the temporary one is deleted, so the assets setting
        // does not point at a removed directory.
        setAssetsDir(saved_);
        AnimationClip::clearCache();
        std::error_code ec;
        // The error_code overload reports a failed removal through ec and does not throw out of
        // the teardown.
        std::filesystem::remove_all(dir_, ec);
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be loaded at once. It does not create folders: rel must lie in anim/ or anim/menus/.
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir_ / "anim" / rel) << text; }

    std::filesystem::path dir_, saved_;
};

TEST_F(AnimClipFiles, FieldLoadsByNameOnceAndWritesTheName) {
    // This file has no "name", so the clip takes the name it was loaded by. The next one states
    // its name, which has to include the sub-folder.
    write("fade.json", R"({"wrapMode": "Loop", "curves": [{"property": "localScale.x", "keys": [[0, 1], [1, 2]]}]})");
    write("menus/slide.json", R"({"name": "menus/slide", "curves": [{"property": "active", "keys": [[0, 1]]}]})");
    test::NoRefs ctx;
    WriteContext wctx;

    ClipRef field;
    FieldTraits<ClipRef>::read(field, "fade", ctx);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->name(), "fade");
    EXPECT_EQ(field->wrapMode(), WrapMode::Loop);
    EXPECT_EQ(field, AnimationClip::load("fade")) << "loaded once, then shared";
    // A clip that came from a file is written back as just its name, not as its content.
    EXPECT_EQ(FieldTraits<ClipRef>::write(field, wctx), json("fade"));
    EXPECT_EQ(AnimationClip::load("menus/slide")->name(), "menus/slide");

    // Inline clips are written out whole; null clears the field.
    FieldTraits<ClipRef>::read(field, json::parse(R"({"name": "inline", "curves": []})"), ctx);
    EXPECT_FALSE(field->fromFile());
    EXPECT_EQ(FieldTraits<ClipRef>::write(field, wctx)["name"], "inline");
    FieldTraits<ClipRef>::read(field, nullptr, ctx);
    EXPECT_FALSE(field);
}

TEST_F(AnimClipFiles, FieldErrorsNameTheClip) {
    write("broken.json", R"({"curves": [)");
    write("renamed.json", R"({"name": "other"})");
    write("badkey.json", R"({"name": "badkey", "curves": [{"property": "nope", "keys": [[0, 0]]}]})");
    // This file really exists one level above anim/, so "../secret/x" is refused because of its
    // name and not because nothing is there.
    std::filesystem::create_directories(dir_ / "secret");
    std::ofstream(dir_ / "secret" / "x.json") << R"({"name": "x"})";
    const char* names[] = {"missing_clip", "broken", "renamed", "badkey", "../secret/x", "/etc/passwd", "a//b", "", "fade\\x"};
    test::NoRefs ctx;
    for (const char* n : names) {
        SCOPED_TRACE(n);
        ClipRef field;
        try {
            FieldTraits<ClipRef>::read(field, n, ctx);
            ADD_FAILURE() << "accepted";
        } catch (const FieldError& e) {
            // The message must quote the name as it was given, so that someone reading a scene
            // error can find the field at fault.
            EXPECT_NE(std::string(e.what()).find(std::string("'") + n + "'"), std::string::npos) << e.what();
        }
        // A failed read must leave the field empty, not holding a half-read clip.
        EXPECT_FALSE(field);
    }
    ClipRef field;
    // A number is none of the accepted forms, which are a name, an inline object or null.
    EXPECT_THROW(FieldTraits<ClipRef>::read(field, 3, ctx), FieldError);
    EXPECT_THROW(FieldTraits<ClipRef>::read(field, json::parse(R"({"curves": []})"), ctx), FieldError) << "inline clips need a name";
}

}  // namespace
}  // namespace zel
