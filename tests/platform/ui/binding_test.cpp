/*
 * Tests event bindings, which name a target object, a method and an optional argument in JSON and
 * are called through the reflection registry. A probe component records each call as text, so a
 * test reads a binding, invokes the event and compares strings. Failures at call time are looked
 * up in the captured log, while malformed data must throw as it is read. The last test runs the
 * whole path, from scene JSON through the builder and layout to clicks on a button, a slider and a
 * dropdown.
 */
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/scene/builder.h"
#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"
#include "ui_test_util.h"

#include <fmt/format.h>

#include <map>

using namespace zel;
using namespace zel::ui;
using namespace zel::ui::test;
using nlohmann::json;

namespace {

// Notes every call made to it by name.
class UiTestProbe : public Component {
public:
    // Holds the calls in order, with argument values as text, so one comparison checks method,
    // value, order and count.
    std::vector<std::string> calls;
    void Hit() { calls.push_back("Hit()"); }
    void Flag(bool b) { calls.push_back(fmt::format("Flag({})", b)); }
    void Count(int n) { calls.push_back(fmt::format("Count({})", n)); }
    void Amount(float f) { calls.push_back(fmt::format("Amount({})", f)); }
    void Name(std::string s) { calls.push_back("Name(" + s + ")"); }
};
// Bindings find methods by these registered names, so a method left out here could not be called
// from JSON.
ZEL_COMPONENT(UiTestProbe, "UiTestProbe") {
    t.method("Hit", &UiTestProbe::Hit);
    t.method("Flag", &UiTestProbe::Flag);
    t.method("Count", &UiTestProbe::Count);
    t.method("Amount", &UiTestProbe::Amount);
    t.method("Name", &UiTestProbe::Name);
}

// Resolves {"ref": n} against a table of objects.
class RefTable : public ReadContext {
public:
    // Pointers are not owned; the world owns the objects, and a test adds the ids it needs.
    std::map<long long, GameObject*> ids;
    GameObject* resolve(const json& v) override {
        // Both failures throw FieldError, the type that the rejection test expects from every bad
        // value.
        if (!v.is_object() || !v.contains("ref")) throw FieldError("expected a reference");
        auto it = ids.find(v["ref"].get<long long>());
        if (it == ids.end()) throw FieldError("dangling reference");
        return it->second;
    }
};

class UiBindings : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Captured lines are shared by the whole process, so each test starts with an empty list
        // and TearDown turns capture off.
        log::setCapture(true);
        log::clearCaptured();
        target = &world.createObject("Target");
        target->AddComponent<Image>();  // has no such methods: the probe after it is found
        probe = &target->AddComponent<UiTestProbe>();
        // By convention of these tests, reference 1 is the object that carries the probe.
        refs.ids[1] = target;
    }
    void TearDown() override {
        log::setCapture(false);
        UiTest::TearDown();
    }
    // Takes the same reading path as a component field, with the local table standing in for the
    // references of a scene.
    template <typename... A>
    void read(UiEvent<A...>& e, const json& j) {
        FieldTraits<UiEvent<A...>>::read(e, j, refs);
    }
    // Searches for a substring, so tests need not repeat the object names or other context in a
    // message.
    bool logged(const std::string& what) {
        for (const auto& l : log::captured())
            if (l.text.find(what) != std::string::npos) return true;
        return false;
    }

    GameObject* target = nullptr;
    UiTestProbe* probe = nullptr;
    RefTable refs;
};

TEST_F(UiBindings, EachArgumentKind) {
    struct Case {
        json binding;
        const char* call;
    };
    // The first rows pair each argument kind with a method of that type. Then an int is accepted
    // for a float parameter, a component is named explicitly, and a null argument means the same
    // as none.
    const Case cases[] = {
        {{{"target", {{"ref", 1}}}, {"method", "Hit"}}, "Hit()"},
        {{{"target", {{"ref", 1}}}, {"method", "Flag"}, {"arg", {{"bool", true}}}}, "Flag(true)"},
        {{{"target", {{"ref", 1}}}, {"method", "Count"}, {"arg", {{"int", 2}}}}, "Count(2)"},
        {{{"target", {{"ref", 1}}}, {"method", "Amount"}, {"arg", {{"float", 0.5}}}}, "Amount(0.5)"},
        {{{"target", {{"ref", 1}}}, {"method", "Amount"}, {"arg", {{"int", 3}}}}, "Amount(3)"},
        {{{"target", {{"ref", 1}}}, {"method", "Name"}, {"arg", {{"string", "Garage"}}}}, "Name(Garage)"},
        {{{"target", {{"ref", 1}}}, {"component", "UiTestProbe"}, {"method", "Count"}, {"arg", {{"int", 7}}}}, "Count(7)"},
        {{{"target", {{"ref", 1}}}, {"method", "Hit"}, {"arg", nullptr}}, "Hit()"},
    };
    for (const Case& c : cases) {
        probe->calls.clear();
        // A fresh event for each row keeps bindings[0] the one under test.
        UiEvent<> e;
        read(e, json::array({c.binding}));
        e.invoke();
        EXPECT_EQ(probe->calls, std::vector<std::string>{c.call}) << c.binding.dump();
        // Written back the same way.
        WriteContext wc;
        // Writing the argument back must give the JSON it was read from. A row without "arg" has
        // to produce null, which is the fallback used in the comparison.
        json back = FieldTraits<BindingArg>::write(e.bindings[0].arg, wc);
        EXPECT_EQ(back, c.binding.value("arg", json())) << c.binding.dump();
    }
}

TEST_F(UiBindings, FailuresAreLoggedAndTheRestStillRun) {
    GameObject& gone = world.createObject("Gone");
    refs.ids[2] = &gone;
    struct Case {
        json binding;
        const char* reason;
    };
    // The reasons fall into three groups: a method or component that cannot be found, an argument
    // that does not fit, and a binding with its target destroyed or a part left out. All of these
    // can be read without error and fail only when invoked.
    const Case cases[] = {
        {{{"target", {{"ref", 1}}}, {"method", "Missing"}}, "no component of the object has a method 'Missing'"},
        {{{"target", {{"ref", 1}}}, {"method", "Count"}, {"arg", {{"string", "x"}}}}, "takes a int argument"},
        {{{"target", {{"ref", 1}}}, {"method", "Hit"}, {"arg", {{"int", 1}}}}, "takes no argument"},
        {{{"target", {{"ref", 1}}}, {"component", "Button"}, {"method", "Hit"}}, "has no Button component"},
        {{{"target", {{"ref", 1}}}, {"component", "Image"}, {"method", "Hit"}}, "Image has no method 'Hit'"},
        {{{"target", {{"ref", 2}}}, {"method", "Hit"}}, "destroyed"},
        {{{"method", "Hit"}}, "no target object"},
        {{{"target", {{"ref", 1}}}}, "no method name"},
    };
    // Read while every target exists, then destroy one of them.
    std::vector<UiEvent<>> events(std::size(cases));
    // Each event gets the faulty binding first and a good Hit second, so the Hit is recorded only
    // if the fault did not stop the loop.
    for (size_t i = 0; i < std::size(cases); ++i)
        read(events[i], json::array({cases[i].binding, {{"target", {{"ref", 1}}}, {"method", "Hit"}}}));
    // The event still refers to this object, so invoking it must detect the destroyed target
    // instead of using it. Ending the frame lets the destruction complete first.
    world.destroy(gone);
    world.endFrame();
    for (size_t i = 0; i < std::size(cases); ++i) {
        probe->calls.clear();
        // Without this, a message from an earlier row could satisfy the check for the current one.
        log::clearCaptured();
        events[i].invoke();
        // Exactly one entry also proves that the faulty binding did not reach the probe, which
        // matters for the rows that name Hit or Count.
        EXPECT_EQ(probe->calls, std::vector<std::string>{"Hit()"}) << cases[i].binding.dump();
        EXPECT_TRUE(logged(cases[i].reason)) << cases[i].binding.dump();
    }
}

TEST_F(UiBindings, EventValueGoesToBindingsWithoutAnArgument) {
    UiEvent<float> e;
    // The bindings cover the event value passed as is, a fixed argument replacing it, a conversion
    // to int, a method that takes nothing, and a call on the object itself through the component
    // name "GameObject".
    read(e, json::array({
                {{"target", {{"ref", 1}}}, {"method", "Amount"}},
                {{"target", {{"ref", 1}}}, {"method", "Amount"}, {"arg", {{"float", 2}}}},
                {{"target", {{"ref", 1}}}, {"method", "Count"}},
                {{"target", {{"ref", 1}}}, {"method", "Hit"}},
                {{"target", {{"ref", 1}}}, {"component", "GameObject"}, {"method", "SetActive"}, {"arg", {{"bool", false}}}},
            }));
    std::vector<float> heard;
    int id = e.addListener([&](float v) { heard.push_back(v); });
    // Placed between two good listeners to show that an exception is logged and the next listener
    // still runs.
    e.addListener([](float) { throw std::runtime_error("listener fault"); });
    e.addListener([&](float v) { heard.push_back(v * 10); });
    e.invoke(0.25f);
    // The event value 0.25 reaches Amount unchanged and becomes 0 for Count. The second binding
    // ignores it and passes its own 2.
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"Amount(0.25)", "Amount(2)", "Count(0)", "Hit()"}));
    EXPECT_FALSE(target->activeSelf());
    // The first listener stores 0.25 and the third stores 0.25 * 10 = 2.5.
    EXPECT_EQ(heard, (std::vector<float>{0.25f, 2.5f}));
    EXPECT_TRUE(logged("listener fault"));

    // Copies (template instances) take the bindings, not the listeners.
    UiEvent<float> copy = e;
    EXPECT_EQ(copy.bindings.size(), 5u);
    EXPECT_EQ(copy.listenerCount(), 0u);
    e.removeListener(id);
    // Three listeners were added and one was removed by its id.
    EXPECT_EQ(e.listenerCount(), 2u);
}

TEST_F(UiBindings, BadValuesInFilesAreRejected) {
    // Constructed directly, without a world or an owner, because only their fields are written
    // here.
    Button button;
    Image image;
    struct Case {
        const char* type;
        // The pointer is untyped, so each row must pair it with the matching type name; readField
        // has no other way to know the object.
        void* obj;
        const char* field;
        json value;
    };
    // The onClick rows fail for a fractional int, an unknown argument kind, two kinds at once, a
    // misspelled key, an unknown reference and an object where an array is needed. The Image rows
    // give an unknown name and two numbers that are no valid enum value.
    const Case cases[] = {
        {"Button", &button, "onClick", json::array({{{"target", {{"ref", 1}}}, {"method", "Hit"}, {"arg", {{"int", 1.5}}}}})},
        {"Button", &button, "onClick", json::array({{{"target", {{"ref", 1}}}, {"method", "Hit"}, {"arg", {{"colour", 1}}}}})},
        {"Button", &button, "onClick",
         json::array({{{"target", {{"ref", 1}}}, {"method", "Hit"}, {"arg", {{"int", 1}, {"bool", true}}}}})},
        {"Button", &button, "onClick", json::array({{{"target", {{"ref", 1}}}, {"methd", "Hit"}}})},
        {"Button", &button, "onClick", json::array({{{"target", {{"ref", 9}}}, {"method", "Hit"}}})},
        {"Button", &button, "onClick", {{"target", {{"ref", 1}}}, {"method", "Hit"}}},
        {"Image", &image, "type", "Fancy"},
        {"Image", &image, "type", 7},
        {"Image", &image, "fillMethod", -1},
    };
    for (const Case& c : cases) {
        const TypeInfo* t = TypeRegistry::instance().find(c.type);
        ASSERT_NE(t, nullptr);
        EXPECT_THROW(readField(*t, c.obj, c.field, c.value, refs), FieldError) << c.field << " = " << c.value.dump();
    }
    // The same field accepts a known name, so the failures above come from the values and not from
    // the field.
    readField(*TypeRegistry::instance().find("Image"), &image, "fillMethod", "Vertical", refs);
    EXPECT_EQ(image.fillMethod, FillMethod::Vertical);
}

// A whole UI read from a scene file, then used through the UI system.
TEST_F(UiBindings, SceneFileToClicks) {
    // The button refers to object 9, which appears later in the file, and the dropdown refers to
    // its own child. References therefore cannot depend on the order of objects. Several values
    // are out of range on purpose: a fill amount of 1.5 and a slider value of 30 with a maximum of
    // 10.
    const json scene = json::parse(R"({ "objects": [
      { "id": 1, "name": "Canvas",
        "components": [ { "type": "Canvas", "fields": { "referenceResolution": [400, 300], "sortingOrder": 2 } },
                        { "type": "RectTransform" } ],
        "children": [
          { "id": 2, "name": "Play",
            "components": [
              { "type": "RectTransform", "fields": { "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
                                                     "pivot": [0.5, 0.5], "anchoredPosition": [0, 50], "sizeDelta": [100, 40] } },
              { "type": "Image", "fields": { "sprite": "button", "type": "Filled", "fillMethod": "Radial360",
                                             "fillAmount": 1.5, "fillOrigin": 2, "color": [1, 0, 0] } },
              { "type": "Button", "fields": { "onClick": [
                  { "target": { "ref": 9 }, "method": "Hit" },
                  { "target": { "ref": 9 }, "component": "UiTestProbe", "method": "Count", "arg": { "int": 2 } } ] } } ],
            "children": [
              { "id": 3, "name": "Label",
                "components": [ { "type": "RectTransform", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
                                { "type": "Text", "fields": { "text": "Play", "fontSize": 24, "alignment": "MiddleCenter",
                                                              "fontStyle": "Bold" } } ] } ] },
          { "id": 4, "name": "Volume",
            "components": [ { "type": "RectTransform", "fields": { "anchoredPosition": [0, -50], "sizeDelta": [200, 20] } },
                            { "type": "Image" },
                            { "type": "Slider", "fields": { "minValue": 0, "maxValue": 10, "wholeNumbers": true, "value": 30,
                                "onValueChanged": [ { "target": { "ref": 9 }, "method": "Amount" } ] } } ] },
          { "id": 5, "name": "Quality",
            "components": [ { "type": "RectTransform", "fields": { "anchoredPosition": [0, -100], "sizeDelta": [120, 30] } },
                            { "type": "Image" },
                            { "type": "Dropdown", "fields": { "options": ["Low", "High"], "value": 1, "captionText": { "ref": 6 },
                                "onValueChanged": [ { "target": { "ref": 9 }, "method": "Count" } ] } } ],
            "children": [ { "id": 6, "name": "Caption", "components": [ { "type": "RectTransform" }, { "type": "Text",
                            "fields": { "raycastTarget": false } } ] } ] } ] },
      { "id": 9, "name": "Probe", "components": [ { "type": "UiTestProbe" } ] } ] })");
    SceneBuilder builder(world, "menu.json");
    // Building attaches components and references; awaken then starts each root. Canvas and Probe
    // are separate roots, so both need it.
    for (GameObject* root : builder.build(scene["objects"])) world.awaken(*root);
    UiTestProbe* p = world.find("Probe")->GetComponent<UiTestProbe>();
    GameObject& play = *world.find("Canvas/Play");

    // 800x600 screen, 400x300 reference: two pixels a unit.
    expectRect(play.GetComponent<RectTransform>()->screenRect(), {300, 360, 200, 80}, "Play");
    auto* img = play.GetComponent<Image>();
    EXPECT_EQ(img->type, ImageType::Filled);
    // The 1.5 from the file is clamped to 1.
    EXPECT_EQ(img->fillAmount(), 1.f);
    EXPECT_EQ(img->radialFill().startDegrees, 90.f);
    // A full fill sweeps the whole circle, and the negative sign gives its direction.
    EXPECT_EQ(img->radialFill().sweepDegrees, -360.f);
    // The file lists three colour components, so alpha falls back to 1.
    EXPECT_EQ(img->color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(world.find("Canvas/Play/Label")->GetComponent<Text>()->alignment, TextAlignment::MiddleCenter);

    auto& ui = world.service<UiSystem>();
    EXPECT_TRUE(ui.click(*world.find("Canvas/Play/Label")));  // the label's click goes to the button
    // Both bindings run in file order, the second with its fixed argument.
    EXPECT_EQ(p->calls, (std::vector<std::string>{"Hit()", "Count(2)"}));

    auto* slider = world.find("Canvas/Volume")->GetComponent<Slider>();
    EXPECT_EQ(slider->value(), 10.f);  // 30 from the file, kept in range
    // Drops the button's calls so that the next comparison sees the slider alone.
    p->calls.clear();
    EXPECT_TRUE(ui.click(*world.find("Canvas/Volume")));  // pressing the middle of the track
    // The middle of a track from 0 to 10 is 5, already a whole number, so wholeNumbers does not
    // move it.
    EXPECT_EQ(slider->value(), 5.f);
    // The binding has no argument of its own, so the slider's new value is passed on, and one
    // click reports one change.
    EXPECT_EQ(p->calls, std::vector<std::string>{"Amount(5)"});

    auto* dd = world.find("Canvas/Quality")->GetComponent<Dropdown>();
    auto* caption = world.find("Canvas/Quality/Caption")->GetComponent<Text>();
    // The value 1 is a zero-based index, so the caption shows the second option before any input.
    EXPECT_EQ(caption->text, "High");
    // The caption lies over the dropdown but is no raycast target, so it does not intercept the
    // click.
    EXPECT_TRUE(ui.click(*world.find("Canvas/Quality")));
    EXPECT_TRUE(dd->isExpanded());
    p->calls.clear();
    // Choosing an option closes the list, updates the caption and raises the change event with the
    // new index, 0.
    EXPECT_TRUE(dd->select(0));
    EXPECT_FALSE(dd->isExpanded());
    EXPECT_EQ(caption->text, "Low");
    EXPECT_EQ(p->calls, std::vector<std::string>{"Count(0)"});
}

}  // namespace
