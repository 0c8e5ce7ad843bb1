/*
 * Drives scene loading from JSON text to live objects, with small components registered here under
 * names that the files can use. The fixture writes a build table and two scenes into temporary
 * assets; a test then loads at once with loadNow, or asks through LoadScene and runs a frame so
 * that the change takes place. Files are replaced between loads to try errors, templates,
 * overrides and references. A file that cannot be read leaves the running scene alone, while a
 * component that stops the load as it wakes leaves no scene at all. Two components keep a static
 * instance shared by all worlds, so the fixture clears both before each test.
 */
#include "platform/app/frame.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/scene/builder.h"
#include "platform/scene/scene_manager.h"
#include "platform/scene/templates.h"
#include "support/recorder.h"
#include "support/temp_assets.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// Has a field of each shape the tests read: references to an object and to a component, numbers, a
// vector and a list of texts.
class TestLinks : public Component {
public:
    Ref<GameObject> target;
    Ref<test::Recorder> recorder;
    int count = 0;
    float speed = 0;
    Vector3 offset{0.f};
    std::vector<std::string> names;
    void Boom() { throw std::runtime_error("boom"); }
};
// The names given here are the keys a scene file may use under "fields"; another key, such as
// "nope" in a case below, is refused as an unknown field.
ZEL_COMPONENT(TestLinks, "TestLinks") {
    t.field("target", &TestLinks::target);
    t.field("recorder", &TestLinks::recorder);
    t.field("count", &TestLinks::count);
    t.field("speed", &TestLinks::speed);
    t.field("offset", &TestLinks::offset);
    t.field("names", &TestLinks::names);
}

// Keeps the first instance (survives loads) or takes the newest, like the game's singletons.
class KeepFirst : public Component {
public:
    static inline Ref<KeepFirst> instance;
    int value = 0;
    void awake() override {
        // The reference turns false once its object is gone, so a later instance can take over
        // then. While the first one lives, a newcomer removes its whole object and must return, or
        // it would put itself in the first one's place.
        if (instance && instance.get() != this) {
            world().destroy(gameObject());
            return;
        }
        instance = this;
        // Without this the object would go with its scene, and the copy in the next scene would
        // become the first.
        world().dontDestroyOnLoad(gameObject());
    }
};
ZEL_COMPONENT(KeepFirst, "TestKeepFirst") { t.field("value", &KeepFirst::value); }

class TakeNewest : public Component {
public:
    static inline Ref<TakeNewest> instance;
    int value = 0;
    // Replaces whatever was there without asking. The object is not kept across loads, so an
    // instance ends with the scene that made it.
    void awake() override { instance = this; }
};
ZEL_COMPONENT(TakeNewest, "TestTakeNewest") { t.field("value", &TakeNewest::value); }

// Two numbers with a rule between them, checked once a file has set them.
class Ruled : public Component {
public:
    // The defaults satisfy the rule themselves, so a file may give just one of the two: {"hi": 5}
    // is checked as 0 and 5.
    int lo = 0, hi = 10;
};
ZEL_COMPONENT(Ruled, "TestRuled") {
    t.field("lo", &Ruled::lo);
    t.field("hi", &Ruled::hi);
    t.check([](const Ruled& r) {
        // Equal values pass. The text begins with the field's name because the type's name and a
        // dot are put in front of it, giving "TestRuled.hi: 1 is below lo 2".
        if (r.hi < r.lo) throw FieldError("hi: " + std::to_string(r.hi) + " is below lo " + std::to_string(r.lo));
    });
}

// Fails in its awake: a LoadFailure, an allocation failure or any other error.
class FailsToWake : public Component {
public:
    std::string how;
    // Reads a field set by the file, so the values have to be in place before a loaded component
    // wakes. A text other than these three lets it wake normally.
    void awake() override {
        if (how == "load") throw LoadFailure("the road cannot be built");
        if (how == "memory") throw std::bad_alloc();
        if (how == "other") throw std::runtime_error("a plain error");
    }
};
ZEL_COMPONENT(FailsToWake, "TestFailsToWake") { t.field("how", &FailsToWake::how); }

// Loads scene B from its update.
class Loader : public Component {
public:
    std::string target;
    bool fired = false;
    void update() override {
        // Update runs every frame, and the flag is set before the request so that one loader asks
        // just once, whatever becomes of the load.
        if (fired) return;
        fired = true;
        SceneManager::get().LoadScene(target);
    }
};
ZEL_COMPONENT(Loader, "TestLoader") { t.field("target", &Loader::target); }

// The members are destroyed in reverse order, so the world ends while its asset files still exist.
struct SceneTest : ::testing::Test {
    test::TempAssets assets;
    World world;
    void SetUp() override {
        log::setPrint(false);
        // The instances are static and may still refer to a world of an earlier test. Left alone,
        // they could decide which object KeepFirst takes for the first.
        KeepFirst::instance.reset();
        TakeNewest::instance.reset();
        assets.write("scenes/build.json", R"({"scenes": ["A", "B"]})");
        // Object 3 refers to object 4, which comes later in the file and is inactive, so
        // references cannot be resolved while the objects are still being read in order. The
        // loader on object 2 asks for B in the first frame that runs; a test that wants to look at
        // A does so before running one.
        assets.write("scenes/A.json", R"({"objects": [
            {"id": 1, "name": "Store", "components": [{"type": "TestKeepFirst", "fields": {"value": 1}}]},
            {"id": 2, "name": "Controller", "components": [{"type": "TestTakeNewest", "fields": {"value": 1}},
                                                            {"type": "TestLoader", "fields": {"target": "B"}}]},
            {"id": 3, "name": "Linker", "components": [{"type": "TestLinks",
                "fields": {"target": {"ref": 4}, "recorder": {"ref": 4}, "count": 3, "speed": 2.5,
                           "offset": [1, 2, 3], "names": ["x", "y"]}}]},
            {"id": 4, "name": "Target", "active": false, "transform": {"position": [0, 5, 0]},
             "components": [{"type": "TestRecorder"}],
             "children": [{"name": "Child", "tag": "Player"}]}]})");
        // Has the same two object names as A with the value 2 instead of 1, so a test can tell
        // which scene an instance came from. It has no loader, so the chain of loads ends here.
        assets.write("scenes/B.json", R"({"objects": [
            {"name": "Store", "components": [{"type": "TestKeepFirst", "fields": {"value": 2}}]},
            {"name": "Controller", "components": [{"type": "TestTakeNewest", "fields": {"value": 2}}]}]})");
        // Needs build.json on disk, so it comes after the writes.
        world.service<SceneManager>().loadBuildTable();
    }
    void TearDown() override { log::setPrint(true); }
};

TEST_F(SceneTest, FieldsAndReferencesAreRead) {
    world.service<SceneManager>().loadNow("A");
    // No frame has run since loadNow, so the loader has not yet asked for B and all of A is still
    // there.
    auto* links = world.find("Linker")->GetComponent<TestLinks>();
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->count, 3);
    EXPECT_FLOAT_EQ(links->speed, 2.5f);
    EXPECT_EQ(links->offset, Vector3(1, 2, 3));
    EXPECT_EQ(links->names, (std::vector<std::string>{"x", "y"}));
    ASSERT_TRUE(links->target);
    EXPECT_EQ(links->target->name(), "Target");  // forward reference, inactive target
    EXPECT_FALSE(links->target->activeSelf());
    // The file gives the id of an object for this field too; the reader finds the component of the
    // field's type on that object.
    EXPECT_TRUE(links->recorder);
    EXPECT_EQ(links->target->transform().position().y, 5.f);
    EXPECT_EQ(links->target->transform().child(0)->gameObject().tag(), "Player");
}

TEST_F(SceneTest, LoadHappensAtTheEndOfTheFrameAndSingletonsBehave) {
    auto& scenes = world.service<SceneManager>();
    scenes.loadNow("A");
    // Held as a reference and not as a plain pointer, so that it can be asked after the load
    // whether the object still exists.
    Ref<GameObject> linker(world.find("Linker"));
    Ref<KeepFirst> first = KeepFirst::instance;
    runHeadlessFrames(world, 1);  // the loader asks for B in its update
    EXPECT_EQ(scenes.activeSceneName(), "B");
    EXPECT_FALSE(linker);  // the old scene is gone
    // The long-lived store kept the first instance and its value; the new copy destroyed itself.
    EXPECT_EQ(KeepFirst::instance, first);
    EXPECT_EQ(KeepFirst::instance->value, 1);
    runHeadlessFrames(world, 1);
    int stores = 0;
    // Adds 1 for each object with the name and 0 for the others. With the kept Store and a
    // surviving copy from B the sum would be 2.
    for (GameObject* go : world.objects()) stores += go->name() == "Store";
    EXPECT_EQ(stores, 1);
    // The scene-bound one took the newest.
    ASSERT_TRUE(TakeNewest::instance);
    EXPECT_EQ(TakeNewest::instance->value, 2);
}

TEST_F(SceneTest, BadFilesNameFileObjectAndField) {
    // A body for scene B and the pieces its error message must contain, in no particular order.
    struct Case {
        const char* body;
        std::vector<std::string> mentions;
    };
    // The nested case expects "P/K", the path from the root object down to the faulty one. In the
    // case with id 5 the object exists but has no TestRecorder, so the message has to name the
    // object that was pointed at.
    const std::vector<Case> cases = {
        {R"({"objects": [ {"name": "X", )", {"B.json", "malformed JSON"}},
        {R"({"objects": [{"name": "Car", "components": [{"type": "NoSuchType"}]}]})", {"B.json", "Car", "NoSuchType"}},
        {R"({"objects": [{"name": "P", "children": [{"name": "K", "components": [{"type": "TestLinks", "fields": {"nope": 1}}]}]}]})",
         {"B.json", "P/K", "TestLinks.nope", "unknown field"}},
        {R"({"objects": [{"name": "K", "components": [{"type": "TestLinks", "fields": {"count": "three"}}]}]})",
         {"K", "TestLinks.count", "expected an integer"}},
        {R"({"objects": [{"name": "K", "components": [{"type": "TestLinks", "fields": {"target": {"ref": 99}}}]}]})",
         {"K", "TestLinks.target", "dangling reference"}},
        {R"({"objects": [{"name": "K", "components": [{"type": "TestLinks", "fields": {"recorder": {"ref": 5}}}]},
                         {"id": 5, "name": "Plain"}]})",
         {"K", "TestLinks.recorder", "Plain"}},
        {R"({"objects": [{"name": "K", "colour": 1}]})", {"K", "unknown key 'colour'"}},
        {R"({"objects": [{"name": "K", "template": "Missing"}]})", {"K", "Missing"}},
        // The rule between two fields holds on what the file gives, and on a template's values as
        // a use of it changes them.
        {R"({"objects": [{"name": "K", "components": [{"type": "TestRuled", "fields": {"lo": 2, "hi": 1}}]}]})",
         {"B.json", "K", "TestRuled.hi: 1 is below lo 2"}},
        {R"({"objects": [{"name": "K", "template": "Ruled", "overrides": [{"type": "TestRuled", "fields": {"lo": 9}}]}]})",
         {"B.json", "K", "TestRuled.hi: 5 is below lo 9"}},
    };
    // Valid as it stands, with hi 5 over the default lo 0. The use in the last case sets lo to 9,
    // and only then does the rule fail, as 5 is below 9.
    assets.write("templates/Ruled.json", R"({"objects": [{"name": "R", "components": [{"type": "TestRuled", "fields": {"hi": 5}}]}]})");
    auto& scenes = world.service<SceneManager>();
    // Gives the failing loads a running scene to leave untouched.
    scenes.loadNow("A");
    for (const Case& c : cases) {
        assets.write("scenes/B.json", c.body);
        try {
            scenes.loadNow("B");
            ADD_FAILURE() << "loaded: " << c.body;
        } catch (const SceneError& e) {
            std::string msg = e.what();
            // Keeps each error to one line, even where the JSON parser's own message is part of
            // it.
            EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
            for (const std::string& m : c.mentions) EXPECT_NE(msg.find(m), std::string::npos) << msg << " lacks " << m;
        }
        // A failed load leaves the current scene as it was.
        EXPECT_EQ(scenes.activeSceneName(), "A");
        EXPECT_NE(world.find("Linker"), nullptr);
    }
    // At run time the failure is logged and the game goes on.
    log::setCapture(true);
    log::clearCaptured();
    // B.json still holds the last bad case. The request itself does not throw; the load is tried
    // within the frame below, where the loader in A asks for the same scene as well.
    scenes.LoadScene("B");
    runHeadlessFrames(world, 1);
    EXPECT_EQ(scenes.activeSceneName(), "A");
    EXPECT_EQ(log::counts()[3] > 0, true);
    log::setCapture(false);
}

// A scene table may take some of its scenes, in place and in order, from a list in another
// asset file (the game's levels come from its levels table); a bad entry is refused whole.
TEST_F(SceneTest, TheTableTakesScenesFromAnotherFilesList) {
    auto& scenes = world.service<SceneManager>();
    // The extra key in the first row does no harm; only the field named in build.json is taken
    // from each row.
    assets.write("tables/more.json", R"({"rows": [{"scene": "C", "extra": 1}, {"scene": "D"}]})");
    assets.write("scenes/build.json",
                 R"({"scenes": ["A", {"from": "tables/more.json", "list": "rows", "field": "scene"}, "B"]})");
    scenes.loadBuildTable();
    // C and D stand where the entry stood, between A and B, and so D has index 2 counted from
    // zero. The test writes no scene files for C and D: reading the table does not need them.
    EXPECT_EQ(scenes.table(), (std::vector<std::string>{"A", "C", "D", "B"}));
    EXPECT_EQ(scenes.indexOf("D"), 2);

    // The entry goes into build.json between brackets after "A"; the table becomes the text of
    // tables/more.json.
    struct Case {
        const char* entry;
        const char* table;
        std::vector<std::string> mentions;
    };
    // The first three entries and the last are wrong in build.json itself: a path that climbs out,
    // a missing key, an unknown key and a file that is not there. The other three are well formed,
    // and the fault lies in the file they point to.
    const Case cases[] = {
        {R"({"from": "../more.json", "list": "rows", "field": "scene"})", "{}", {"'../more.json' is not a file"}},
        {R"({"from": "tables/more.json", "list": "rows"})", "{}", {"\"from\", \"list\" and \"field\""}},
        {R"({"from": "tables/more.json", "list": "rows", "field": "scene", "at": 1})", "{}", {"unknown key 'at'"}},
        {R"({"from": "tables/more.json", "list": "rows", "field": "scene"})", R"({"levels": []})", {"no list \"rows\""}},
        {R"({"from": "tables/more.json", "list": "rows", "field": "scene"})", R"({"rows": [{"name": "C"}]})",
         {"needs a text \"scene\""}},
        {R"({"from": "tables/more.json", "list": "rows", "field": "scene"})", R"({"rows": [{"scene": "../../x"}]})",
         {"'../../x' is not a scene name"}},
        {R"({"from": "tables/missing.json", "list": "rows", "field": "scene"})", "{}", {"missing.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        assets.write("tables/more.json", c.table);
        assets.write("scenes/build.json", std::string(R"({"scenes": ["A", )") + c.entry + "]}");
        try {
            scenes.loadBuildTable();
            ADD_FAILURE() << "read";
        } catch (const SceneError& e) {
            const std::string msg = e.what();
            // The message names build.json even when the bad text is in the other file, so the
            // reader can find the entry that led there.
            EXPECT_NE(msg.find("build.json"), std::string::npos) << msg;
            for (const std::string& m : c.mentions) EXPECT_NE(msg.find(m), std::string::npos) << msg << " lacks " << m;
        }
        // Every bad table starts with a good "A". Had the entries been put into the live table as
        // they were read, it would now hold only that name.
        EXPECT_EQ(scenes.table(), (std::vector<std::string>{"A", "C", "D", "B"})) << "the table read before stays";
    }
}

TEST_F(SceneTest, OverridesPlaceSwitchAndChangeTheNamedChild) {
    // Spot carries both a position and a rotation, and Lamp two field values, so that an override
    // of one can be seen to leave the other.
    assets.write("templates/Kit.json", R"({"objects": [{"name": "Kit", "children": [
        {"name": "Spot", "transform": {"position": [1, 1, 1], "rotation": [0, 90, 0]}},
        {"name": "Lamp", "active": false, "components": [{"type": "TestLinks", "fields": {"count": 1, "speed": 4}}]}]}]})");
    // Override paths start below the template's root, so "Spot" is found although the root is
    // called Level here. An entry can change several things at once: the one for Lamp switches the
    // object on and sets fields of the component its type names.
    assets.write("scenes/B.json", R"({"objects": [{"id": 9, "name": "Level", "template": "Kit", "overrides": [
        {"path": "Spot", "transform": {"position": [5, 0, 7]}},
        {"path": "Lamp", "active": true, "type": "TestLinks", "fields": {"count": 3, "target": {"ref": 9}}}]}]})");
    world.service<SceneManager>().loadNow("B");
    GameObject* spot = world.find("Level/Spot");
    ASSERT_NE(spot, nullptr);
    // The given position replaces the template's (1, 1, 1) as a whole.
    EXPECT_EQ(spot->transform().localPosition(), Vector3(5, 0, 7));
    EXPECT_NEAR(spot->transform().localEulerAngles().y, 90, 1e-3);  // keys not given stay
    GameObject* lamp = world.find("Level/Lamp");
    ASSERT_NE(lamp, nullptr);
    auto* links = lamp->GetComponent<TestLinks>();
    EXPECT_EQ(links->count, 3);
    // Not mentioned in the override, so the template's value stays beside the new count.
    EXPECT_EQ(links->speed, 4);
    EXPECT_EQ(links->target.get(), world.find("Level"));  // references resolve in the using file

    // Four entries that must be refused: an unknown key, a path with nothing to change, fields
    // without the type they belong to, and a number where active needs true or false.
    for (const char* bad : {R"([{"path": "Spot", "colour": 1}])", R"([{"path": "Spot"}])",
                            R"([{"path": "Lamp", "fields": {"count": 2}}])", R"([{"path": "Spot", "active": 1}])"}) {
        assets.write("scenes/A.json", std::string(R"({"objects": [{"name": "Level", "template": "Kit", "overrides": )") +
                                          bad + "}]}");
        EXPECT_THROW(world.service<SceneManager>().loadNow("A"), SceneError) << bad;
    }
}

// A template is an object tree held apart from the living ones. Copying it must turn references
// within the tree to the copy's own parts, and leave those that point out of it as they are.
TEST_F(SceneTest, CopiesRemapReferencesInsideTheTree) {
    assets.write("templates/Box.json", R"({"objects": [{"id": 1, "name": "Box", "components": [
        {"type": "TestLinks", "fields": {"target": {"ref": 2}, "count": 7}}],
        "children": [{"id": 2, "name": "Lid", "components": [{"type": "TestRecorder"}]}]}]})");
    GameObject* tpl = world.service<TemplateLibrary>().load("Box");
    ASSERT_NE(tpl, nullptr);
    EXPECT_TRUE(tpl->isTemplate());
    EXPECT_EQ(world.find("Box"), nullptr);  // templates are never found
    auto& outside = world.createObject("Outside");
    // Set on the template after loading, because an object made in code has no id that the
    // template file could refer to.
    tpl->GetComponent<TestLinks>()->recorder = &outside.AddComponent<test::Recorder>();

    GameObject& a = Instantiate(*tpl, Vector3(1, 2, 3), quat::identity());
    // A copy of a copy, to show that remapping does not depend on the source being a template. No
    // position is given, so it stays where the first copy stands, as checked below.
    GameObject& b = Instantiate(a);
    for (GameObject* copy : {&a, &b}) {
        auto* l = copy->GetComponent<TestLinks>();
        EXPECT_EQ(l->count, 7);
        ASSERT_TRUE(l->target);
        // The reference must lead to the Lid below this very copy. If it still led to the source's
        // Lid, all copies would act on one object.
        EXPECT_EQ(&l->target->transform(), copy->transform().child(0));  // inside: remapped to the copy
        EXPECT_EQ(l->recorder.get(), outside.GetComponent<test::Recorder>());  // outside: kept
    }
    EXPECT_EQ(b.transform().position(), Vector3(1, 2, 3));
    EXPECT_EQ(world.find("Box"), &a);
}

TEST_F(SceneTest, AComponentThatCannotComeToLifeStopsTheLoadItWakesIn) {
    auto& scenes = world.service<SceneManager>();
    for (const char* how : {"load", "memory"}) {
        SCOPED_TRACE(how);
        // Loaded anew in each round, since the failed load of the round before leaves no scene
        // behind.
        scenes.loadNow("A");
        // The text of how is spliced between two raw strings, so the file ends up with "how":
        // "load" or "how": "memory". The objects on either side show whether those before and
        // after the failing one are cleared as well.
        assets.write("scenes/B.json", std::string(R"({"objects": [
            {"name": "Before", "components": [{"type": "TestRecorder"}]},
            {"name": "Breaks", "components": [{"type": "TestFailsToWake", "fields": {"how": ")") + how + R"("}}]},
            {"name": "After", "components": [{"type": "TestRecorder"}]}]})");
        try {
            scenes.loadNow("B");
            ADD_FAILURE() << "loaded";
        } catch (const LoadFailure& e) {
            // An allocation failure arrives here as a LoadFailure too, with a text naming the
            // component, so the caller of loadNow has one type to catch for both rounds.
            const std::string msg = e.what();
            EXPECT_NE(msg.find("B.json: Breaks: "), std::string::npos) << msg;
            if (std::string(how) == "load") EXPECT_NE(msg.find("the road cannot be built"), std::string::npos) << msg;
            else EXPECT_NE(msg.find("out of memory in awake of TestFailsToWake"), std::string::npos) << msg;
        }
        // Nothing of the half-woken scene is left to play, nor of the one before it.
        runHeadlessFrames(world, 1);
        // Linker belongs to A. By the time components wake the old scene has already been given
        // up, so unlike an error in the file's text this failure cannot fall back to it.
        for (const char* name : {"Before", "Breaks", "After", "Linker"}) EXPECT_EQ(world.find(name), nullptr) << name;
        EXPECT_EQ(scenes.activeSceneName(), "");
    }
    // Outside a load the same failure is logged like any other, and so is a plain error during one.
    log::setCapture(true);
    log::clearCaptured();
    GameObject& late = world.createObject("Late");
    late.AddComponent<FailsToWake>().how = "load";
    // Same component, but it throws a plain runtime_error, which does not stop the load: B becomes
    // the active scene and the object stays.
    assets.write("scenes/B.json", R"({"objects": [{"name": "Breaks", "components": [{"type": "TestFailsToWake", "fields": {"how": "other"}}]}]})");
    scenes.loadNow("B");
    EXPECT_EQ(scenes.activeSceneName(), "B");
    EXPECT_NE(world.find("Breaks"), nullptr);
    bool plain = false;
    // Looks through all captured lines, as others may be logged besides it. One line must both
    // have the level Error and contain the thrown text.
    for (const log::Line& l : log::captured()) plain |= l.level == log::Level::Error && l.text.find("a plain error") != std::string::npos;
    EXPECT_TRUE(plain);
    log::setCapture(false);
}

}  // namespace
