// The bindings: a key serves one slot at most (binding it elsewhere swaps), a slot takes only its
// device's keys, and what is stored comes back, with bad stored values falling back safely.
#include "platform/input/bindings.h"
#include "platform/log/log.h"
#include "platform/store/prefs.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace zel {
namespace {

using A = Bindings::Action;
// A slot is addressed by action, device and slot number, and these two short names keep the tables
// below to one line for each case.
constexpr BindDevice K = BindDevice::Keyboard;
constexpr BindDevice P = BindDevice::Controller;

// Every bound key appears once per device.
void expectNoDuplicates(const Bindings& b) {
    // One set covers both devices, so a name bound under the keyboard and again under the
    // controller fails too. insert() reports false in its second member when the name was already
    // there.
    std::set<std::string> seen;
    for (int a = 0; a < Bindings::kActions; ++a) {
        for (BindDevice d : {K, P}) {
            for (int s = 0; s < Bindings::kSlotsPerDevice; ++s) {
                const std::string& k = b.key(static_cast<A>(a), d, s);
                // An empty string means an unbound slot. Several slots are empty by default, so
                // without this test the second empty one would count as a duplicate.
                if (!k.empty()) {
                    EXPECT_TRUE(seen.insert(k).second) << k << " bound twice";
                }
            }
        }
    }
}

TEST(Bindings, DefaultsDriveByPositionAndController) {
    Bindings b;
    EXPECT_TRUE(b.isDefault());
    // The four entries stand for keyboard slot 0, keyboard slot 1, controller slot 0 and
    // controller slot 1, the order in which the loop below indexes them. A shorter list would be
    // read past its end, so an unbound slot must be written as "".
    const std::map<A, std::vector<std::string>> want = {
        {A::Gas, {"w", "up", "pad right trigger", "pad up"}},
        {A::Brake, {"s", "down", "pad left trigger", "pad down"}},
        {A::SteerLeft, {"a", "left", "pad left stick left", "pad left"}},
        {A::SteerRight, {"d", "right", "pad left stick right", "pad right"}},
        {A::Handbrake, {"space", "", "pad a", ""}},
        {A::Boost, {"left shift", "", "pad x", "pad right shoulder"}},
        {A::GearUp, {"e", "", "pad y", ""}},
        {A::GearDown, {"q", "", "pad b", ""}},
        {A::Pause, {"escape", "", "pad start", ""}},
    };
    for (const auto& [a, keys] : want) {
        EXPECT_EQ(b.key(a, K, 0), keys[0]) << Bindings::info(a).id;
        EXPECT_EQ(b.key(a, K, 1), keys[1]) << Bindings::info(a).id;
        EXPECT_EQ(b.key(a, P, 0), keys[2]) << Bindings::info(a).id;
        EXPECT_EQ(b.key(a, P, 1), keys[3]) << Bindings::info(a).id;
    }
    expectNoDuplicates(b);
}

TEST(Bindings, AKeyInUseElsewhereIsSwappedNotDuplicated) {
    // The first five fields are a bind() call and its title; the rest name one slot to look at
    // afterwards and the key it must then hold.
    struct Case {
        const char* what;
        A action;
        BindDevice device;
        int slot;
        const char* key;
        // Afterwards:
        A other;
        BindDevice otherDevice;
        int otherSlot;
        const char* otherKey;
    };
    // The expected values follow from the defaults: gas starts on "w" and brake on "s", so giving
    // "s" to gas hands "w" to brake. The handbrake's slot 1 starts empty, so when it takes "e" the
    // gear-up slot receives that emptiness.
    const Case cases[] = {
        {"gas takes the brake's key", A::Gas, K, 0, "s", A::Brake, K, 0, "w"},
        {"into an empty slot: the other slot empties", A::Handbrake, K, 1, "e", A::GearUp, K, 0, ""},
        {"within one action", A::Gas, K, 0, "up", A::Gas, K, 1, "w"},
        {"a free key moves nobody", A::Pause, K, 0, "p", A::Gas, K, 0, "w"},
        {"controller slots swap among themselves", A::Boost, P, 0, "pad a", A::Handbrake, P, 0, "pad x"},
        {"upper case is the same key", A::GearDown, K, 0, "LEFT SHIFT", A::Boost, K, 0, "q"},
        {"emptying a slot", A::Gas, K, 1, "", A::Gas, K, 0, "w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object for each case keeps one swap from changing the starting point of the
        // next.
        Bindings b;
        ASSERT_TRUE(b.bind(c.action, c.device, c.slot, c.key));
        std::string bound = c.key;
        // bind() stores the lower-case name, so "LEFT SHIFT" must read back as "left shift". The
        // unsigned char cast is needed because tolower is undefined for negative values other than
        // EOF.
        for (char& ch : bound) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(b.key(c.action, c.device, c.slot), bound);
        EXPECT_EQ(b.key(c.other, c.otherDevice, c.otherSlot), c.otherKey);
        expectNoDuplicates(b);
        EXPECT_FALSE(b.isDefault());
        b.resetToDefaults();
        EXPECT_TRUE(b.isDefault());
    }
}

TEST(Bindings, ASlotTakesOnlyItsDevicesKeys) {
    Bindings b;
    const unsigned before = b.version();
    // The refusals cover the wrong device both ways, an unknown name, slot 2 where the valid ones
    // are 0 and 1, and kActions, which is the count and so one past the last action.
    EXPECT_FALSE(b.bind(A::Gas, K, 0, "pad a"));
    EXPECT_FALSE(b.bind(A::Gas, P, 0, "w"));
    EXPECT_FALSE(b.bind(A::Gas, K, 0, "no such key"));
    EXPECT_FALSE(b.bind(A::Gas, K, 2, "w"));
    EXPECT_FALSE(b.bind(A::kActions, K, 0, "w"));
    EXPECT_TRUE(b.isDefault());
    // The version tells whether the bindings changed, so a refused bind must leave it alone while
    // an accepted one must move it.
    EXPECT_EQ(b.version(), before);
    EXPECT_TRUE(b.bind(A::Gas, K, 0, "k"));
    EXPECT_NE(b.version(), before);
}

TEST(Bindings, WhatDiffersFromTheDefaultsIsStoredAndComesBack) {
    Prefs prefs;
    Bindings b;
    b.bind(A::Gas, K, 0, "s");         // swaps with the brake
    b.bind(A::Pause, K, 0, "p");
    b.bind(A::Boost, P, 1, "");
    b.save(prefs);
    // Stored names count slots from 1: keyboard slot 0 is "key1" and controller slot 1 is "pad2".
    EXPECT_EQ(prefs.GetString("Controls.gas.key1"), "s");
    EXPECT_EQ(prefs.GetString("Controls.brake.key1"), "w");
    EXPECT_EQ(prefs.GetString("Controls.pause.key1"), "p");
    // An emptied slot has to be stored as an empty string, since a missing entry means the
    // default, here "pad right shoulder". The fallback "x" shows that the empty answer was really
    // stored.
    EXPECT_TRUE(prefs.HasKey("Controls.boost.pad2"));
    EXPECT_EQ(prefs.GetString("Controls.boost.pad2", "x"), "");
    EXPECT_FALSE(prefs.HasKey("Controls.gas.key2")) << "defaults are not stored";

    Bindings again;
    again.load(prefs);
    for (int a = 0; a < Bindings::kActions; ++a)
        for (BindDevice d : {K, P})
            for (int s = 0; s < 2; ++s) EXPECT_EQ(again.key(static_cast<A>(a), d, s), b.key(static_cast<A>(a), d, s));

    // Back to the defaults: nothing stays stored.
    again.resetToDefaults();
    // This writes to the same prefs as the first save, so save() must also remove entries that
    // have gone back to their defaults, not just skip them.
    again.save(prefs);
    EXPECT_EQ(prefs.toJson().size(), 0u) << prefs.toJson().dump();
}

TEST(Bindings, BadStoredValuesFallBackWithoutDuplicates) {
    // Log capture and printing are global settings that outlive this test, hence the three calls
    // that undo them at the end.
    log::setPrint(false);
    log::setCapture(true);
    Prefs prefs;
    prefs.SetString("Controls.gas.key1", "banana");        // no key
    prefs.SetString("Controls.brake.key1", "pad a");       // the other device's
    prefs.SetInt("Controls.steerLeft.key1", 3);            // not a string
    prefs.SetString("Controls.handbrake.key1", "W");       // takes the gas key's default...
    prefs.SetString("Controls.boost.key1", "w");           // ...so a second claim is refused
    prefs.SetString("Controls.gearUp.pad1", "pad left trigger");  // takes the brake's pad default
    Bindings b;
    b.load(prefs);
    // "banana" is refused, which would leave gas on its default "w", but the handbrake's stored
    // "W" has claimed that key. A stored claim beats a default, so gas ends up unbound.
    EXPECT_EQ(b.key(A::Gas, K, 0), "") << "its default went to the handbrake";
    EXPECT_EQ(b.key(A::Brake, K, 0), "s");
    EXPECT_EQ(b.key(A::SteerLeft, K, 0), "a");
    EXPECT_EQ(b.key(A::Handbrake, K, 0), "w");
    EXPECT_EQ(b.key(A::Boost, K, 0), "left shift");
    EXPECT_EQ(b.key(A::GearUp, P, 0), "pad left trigger");
    EXPECT_EQ(b.key(A::Brake, P, 0), "");
    expectNoDuplicates(b);
    int warnings = 0;
    for (const auto& l : log::captured()) warnings += l.level == log::Level::Warning ? 1 : 0;
    // The four refused values are "banana", "pad a" on a keyboard slot, the integer 3 and the
    // second claim on "w". A default that gives way to a stored key adds no warning.
    EXPECT_EQ(warnings, 4);
    log::setCapture(false);
    log::clearCaptured();
    log::setPrint(true);
}

}  // namespace
}  // namespace zel
