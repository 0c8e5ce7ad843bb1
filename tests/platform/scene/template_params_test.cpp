// Uses of templates set parameters, name objects inside the copy and add children to its slot;
// field values may refer to the style sheet.
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/scene/builder.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/style.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "support/temp_assets.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// Each test writes its own scene A, using a style sheet and a button template shared by the whole
// fixture, and then inspects the objects that were built.
struct TemplateParams : ::testing::Test {
    test::TempAssets assets;
    World world;
    // Declared after the world because it is built from it, and therefore also released before the
    // world is destroyed.
    World::Scope scope{world};

    void SetUp() override {
        log::setPrint(false);
        // The style cache is global and outlives a test's world. Without clearing, values read
        // from another test's sheet could be used here; TearDown clears it again for whatever runs
        // next.
        style::clearCache();
        // "panel" is both a palette colour and a section, "alias" leads to another entry and
        // "loop" leads to itself, which gives the resolver an ambiguity, a chain and a cycle.
        assets.write("style/ui.json", R"({
            "palette": {"primary": "#2FA84F", "panel": "#1F2A48", "alias": "$primary", "loop": "$loop"},
            "panel": {"radius": 24},
            "button": {"height": 84, "size": [320, 84]}})");
        // A parameter writes to one place or to a list of places. Without "path" the place is the
        // root, and without "type" the field belongs to the object itself. "activate" also
        // switches the target on, and an entry with "value" writes that instead of what the use
        // passes.
        assets.write("templates/ui/Button.json", R"({
            "about": "a test button",
            "params": {
                "label": {"path": "Face/Label", "type": "Text", "field": "text"},
                "icon":  [{"path": "Face/Icon", "type": "Image", "field": "sprite", "activate": true},
                          {"path": "Face/Label", "type": "Text", "field": "fontSize", "value": 20}],
                "onClick": {"type": "Button", "field": "onClick"},
                "hidden": {"path": "Face", "field": "active"},
                "tint": [{"path": "Face", "type": "Image", "field": "color"}, {"path": "Face/Icon", "type": "Image", "field": "color"}]},
            "slot": "Face",
            "objects": [{"name": "Button", "components": [{"type": "RectTransform"}, {"type": "Button"}], "children": [
                {"name": "Face", "components": [{"type": "RectTransform"}, {"type": "Image", "fields": {"color": "$panel"}}], "children": [
                    {"name": "Icon", "active": false, "components": [{"type": "RectTransform"}, {"type": "Image"}]},
                    {"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {"text": "Button"}}]}]}]}]})");
        assets.write("scenes/build.json", R"({"scenes": ["A"]})");
        world.service<SceneManager>().loadBuildTable();
    }
    void TearDown() override {
        style::clearCache();
        log::setPrint(true);
    }
    // Takes the objects as comma-separated JSON without the enclosing list, and replaces scene A
    // with them.
    void load(const std::string& objects) {
        assets.write("scenes/A.json", "{\"objects\": [" + objects + "]}");
        world.service<SceneManager>().loadNow("A");
    }
    // Returns the message of a failed load, or an empty string when the scene loaded. Exceptions
    // other than SceneError pass through to the test.
    std::string loadError(const std::string& objects) {
        try {
            load(objects);
        } catch (const SceneError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(TemplateParams, ParametersReachTheirTargetsAndChildrenGoToTheSlot) {
    // "ids" gives the label inside the copy the id 7, so that "Linked", outside the copy, can
    // refer to it. "Play" sets every parameter but "hidden"; "Quiet" sets "hidden" alone.
    load(R"({"id": 1, "name": "Target"},
            {"template": "ui/Button", "name": "Play", "ids": {"Face/Label": 7},
             "params": {"label": "Play", "icon": "ui/icons/play", "tint": "#FF0000",
                        "onClick": [{"target": {"ref": 1}, "component": "GameObject", "method": "SetActive", "arg": {"bool": false}}]},
             "children": [{"name": "Badge"}]},
            {"name": "Reader", "components": [{"type": "Text", "fields": {"text": "x"}}],
             "children": [{"template": "ui/Button", "name": "Quiet", "params": {"hidden": false}}]},
            {"name": "Linked", "components": [{"type": "Button", "fields": {"targetGraphic": {"ref": 7}}}]})");
    GameObject* play = world.find("Play");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(world.find("Play/Face/Label")->GetComponent<ui::Text>()->text, "Play");
    GameObject* icon = world.find("Play/Face/Icon");
    // The icon is inactive in the template, so world.find could not return it unless the parameter
    // had switched it on.
    ASSERT_NE(icon, nullptr) << "the icon parameter switches its object on";
    EXPECT_EQ(icon->GetComponent<ui::Image>()->sprite, "ui/icons/play");
    // One parameter, two targets; a target with a value of its own.
    EXPECT_EQ(icon->GetComponent<ui::Image>()->color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(world.find("Play/Face")->GetComponent<ui::Image>()->color, (Color{1, 0, 0, 1}));
    // The 20 comes from the template's own "value"; the icon name passed by the use does not reach
    // this target.
    EXPECT_EQ(world.find("Play/Face/Label")->GetComponent<ui::Text>()->fontSize, 20);
    // Children of the use went below the slot; ids reach inside the copy.
    EXPECT_NE(world.find("Play/Face/Badge"), nullptr);
    auto* linked = world.find("Linked")->GetComponent<ui::Button>();
    // The reference names an object while the field holds a graphic, so the comparison goes
    // through the graphic's object.
    EXPECT_EQ(&linked->targetGraphic->gameObject(), world.find("Play/Face/Label"));
    // The binding was read in the scene's context.
    play->GetComponent<ui::Button>()->press();
    // Pressing ran SetActive(false) on the object with id 1, and an inactive object is no longer
    // found.
    EXPECT_EQ(world.find("Target"), nullptr);
    // An "active" parameter; a use without parameters keeps the template's values.
    EXPECT_EQ(world.find("Reader/Quiet/Face"), nullptr);
    // A parameter that is not passed writes nothing, so the list of click bindings stays empty.
    EXPECT_EQ(world.find("Quiet")->GetComponent<ui::Button>()->onClick.bindings.size(), 0u);
}

TEST_F(TemplateParams, StyleReferencesResolveInScenesAndTemplates) {
    // A reference can stand for a whole value, as "$button.size" does, or for a single element of
    // an array. A doubled dollar sign at the start of a text yields one literal dollar sign and no
    // lookup.
    load(R"({"template": "ui/Button", "name": "B"},
            {"name": "Styled", "components": [
                {"type": "RectTransform", "fields": {"sizeDelta": "$button.size", "anchoredPosition": ["$panel.radius", "$button.height"]}},
                {"type": "Image", "fields": {"color": "$alias"}},
                {"type": "Text", "fields": {"text": "$$5 off", "color": "#FFFFFF80"}}]})");
    // "$panel" is the palette's colour, "$panel.radius" the section's number.
    EXPECT_EQ(world.find("B/Face")->GetComponent<ui::Image>()->color, (Color{0x1F / 255.f, 0x2A / 255.f, 0x48 / 255.f, 1}));
    GameObject* s = world.find("Styled");
    auto* rt = s->GetComponent<ui::RectTransform>();
    EXPECT_EQ(rt->sizeDelta(), Vector2(320, 84));
    EXPECT_EQ(rt->anchoredPosition(), Vector2(24, 84));
    // The colour is reached in two steps: "$alias" gives "$primary", which gives #2FA84F.
    EXPECT_EQ(s->GetComponent<ui::Image>()->color, (Color{0x2F / 255.f, 0xA8 / 255.f, 0x4F / 255.f, 1}));
    EXPECT_EQ(s->GetComponent<ui::Text>()->text, "$5 off");
    // The fourth pair of digits is the alpha: 0x80 is 128, so 128 / 255 or about 0.502.
    EXPECT_NEAR(s->GetComponent<ui::Text>()->color.a, 128 / 255.f, 1e-6);
}

TEST_F(TemplateParams, MistakesNameTheirPlace) {
    struct Case {
        const char* objects;
        std::vector<std::string> mentions;
    };
    // A misspelt parameter must be answered with the valid names. A value of the wrong kind is
    // reported at the object it was meant for, "B/Face", not at the use. The self-referring colour
    // must end in an error and not in endless lookup.
    const Case cases[] = {
        {R"({"template": "ui/Button", "name": "B", "params": {"lable": "x"}})", {"B", "no parameter 'lable'", "label", "onClick"}},
        {R"({"template": "ui/Button", "name": "B", "params": {"hidden": 3}})", {"B/Face", "expected a bool"}},
        {R"({"template": "ui/Button", "name": "B", "ids": {"Face/Nope": 3}})", {"B", "Face/Nope"}},
        {R"({"name": "P", "params": {"label": "x"}})", {"P", "belong to uses of a template"}},
        {R"({"name": "S", "components": [{"type": "Image", "fields": {"color": "$nothing"}}]})", {"S", "Image.color", "nothing"}},
        {R"({"name": "S", "components": [{"type": "Image", "fields": {"color": "$loop"}}]})", {"S", "loop"}},
        {R"({"name": "S", "components": [{"type": "Image", "fields": {"color": "#12345"}}]})", {"S", "#RRGGBB"}},
    };
    for (const Case& c : cases) {
        const std::string msg = loadError(c.objects);
        // An empty message means that the bad scene loaded. The assertion ends the test there, as
        // there is no text to search.
        ASSERT_FALSE(msg.empty()) << c.objects;
        for (const std::string& m : c.mentions) EXPECT_NE(msg.find(m), std::string::npos) << msg << " lacks " << m;
    }
    // The use passes no parameters, yet the load must fail: the template's declaration is checked
    // even when nobody uses it.
    assets.write("templates/ui/Bad.json", R"({"params": {"x": {"path": "A"}}, "objects": [{"name": "Bad"}]})");
    EXPECT_NE(loadError(R"({"template": "ui/Bad"})").find("needs a \"field\""), std::string::npos);
    assets.write("templates/ui/Slotless.json", R"({"slot": "Nowhere", "objects": [{"name": "S"}]})");
    // Likewise, a slot that names no object is an error although this use adds no children.
    EXPECT_NE(loadError(R"({"template": "ui/Slotless"})").find("slot 'Nowhere'"), std::string::npos);
}

}  // namespace
