#pragma once
// Which keys drive which action. Each driving action and the pause key has two keyboard slots
// and two controller slots, each holding one key name of keys.h (a keyboard key, or a "pad ..."
// control for the controller slots) or nothing. A key serves one slot at most: binding a key that
// another slot holds swaps the two slots' keys, so nothing is ever bound twice.
//
// The input model reads its axes and buttons from here (input.cpp): "Vertical" from gas and
// brake, "Horizontal" from steer right and left, "Jump" from the handbrake, "Fire2" from boost,
// "TorqShiftUp" and "TorqShiftDown" from the gears, "Pause" from pause.
//
// Stored in the settings store, one string key per slot that differs from its default:
// "Controls.<action>.<slot>" with <action> an id below and <slot> key1, key2, pad1 or pad2; the
// value is the key name, or "" for a slot left empty. Reset to defaults removes them all. A stored
// value that names no key, a key of the other device, or a key an earlier slot already holds,
// is ignored with a warning and the slot keeps its default (or is left empty when that default
// is taken).
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class Prefs;

enum class BindDevice { Keyboard, Controller };

class Bindings {
public:
    static constexpr int kSlotsPerDevice = 2;
    enum Action { Gas, Brake, SteerLeft, SteerRight, Handbrake, Boost, GearUp, GearDown, Pause, kActions };

    struct ActionInfo {
        const char* id;     // in the store's keys: "gas"
        const char* label;  // shown to the player: "Gas"
    };
    static const ActionInfo& info(Action a);
    // The action of an id ("gas"), or kActions when none.
    static Action actionNamed(std::string_view id);
    static const char* deviceName(BindDevice d);  // "keyboard", "controller"
    static bool parseDevice(std::string_view name, BindDevice& out);

    Bindings();  // the defaults

    // The key name in a slot ("" when empty); slot 0 or 1.
    const std::string& key(Action a, BindDevice d, int slot) const;
    // Binds `name` (a known key of the device's kind, or "" to empty the slot); the slot that held
    // it before, if any, takes this slot's old key. False, changing nothing, for a key of the other
    // device or an unknown name.
    bool bind(Action a, BindDevice d, int slot, std::string_view name);
    void resetToDefaults();
    bool isDefault() const;

    // Key ids of every slot of an action (both devices), for the model's axes and buttons.
    const std::vector<int>& keyIds(Action a) const { return ids_[a]; }
    // Bumped by every change, so readers can tell when to look again.
    unsigned version() const { return version_; }

    // Reads the stored slots (see above), or writes the ones that differ from the defaults
    // and removes the rest.
    void load(const Prefs& prefs);
    void save(Prefs& prefs) const;
    static std::string storeKey(Action a, BindDevice d, int slot);

private:
    std::string& slot(Action a, BindDevice d, int s) { return slots_[a][static_cast<int>(d) * kSlotsPerDevice + s]; }
    void reindex();

    std::array<std::array<std::string, 2 * kSlotsPerDevice>, kActions> slots_;
    std::array<std::vector<int>, kActions> ids_;
    unsigned version_ = 0;
};

}  // namespace zel
