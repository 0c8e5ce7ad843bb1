/*
 * Keeps four key-name slots per action and derives from them the key ids the input model reads.
 * bind(), resetToDefaults() and load() change the names and end in reindex(), which rebuilds the
 * ids and bumps the version; code that changes slots_ without it leaves readers on the old keys.
 * bind() and load() store names in the spelling of keys::all(), and kDefaults has to use it too,
 * since duplicates and defaults are found by plain string comparison. load() and save() move the
 * table from and to the settings store.
 */
#include "platform/input/bindings.h"

#include "platform/input/keys.h"
#include "platform/log/log.h"
#include "platform/store/prefs.h"

#include <set>

namespace zel {

namespace {

// Indexed by Action, so the rows keep the enum's order, as do those of kDefaults. The ids are part
// of the stored setting names: after renaming one, values saved under the old id are no longer
// read.
constexpr Bindings::ActionInfo kActionInfo[Bindings::kActions] = {
    {"gas", "Gas"},         {"brake", "Brake"},   {"steerLeft", "Steer left"}, {"steerRight", "Steer right"},
    {"handbrake", "Handbrake"}, {"boost", "Boost"}, {"gearUp", "Gear up"},   {"gearDown", "Gear down"},
    {"pause", "Pause"},
};

// Keyboard slots, then controller slots.
constexpr const char* kDefaults[Bindings::kActions][4] = {
    {"w", "up", "pad right trigger", "pad up"},
    {"s", "down", "pad left trigger", "pad down"},
    {"a", "left", "pad left stick left", "pad left"},
    {"d", "right", "pad left stick right", "pad right"},
    {"space", "", "pad a", ""},
    {"left shift", "", "pad x", "pad right shoulder"},
    {"e", "", "pad y", ""},
    {"q", "", "pad b", ""},
    {"escape", "", "pad start", ""},
};

constexpr const char* kSlotNames[4] = {"key1", "key2", "pad1", "pad2"};

// Controller slot 1 is 1 * 2 + 1 = 3, the pad2 column. deviceOf() and i % kSlotsPerDevice lead
// back from 3 to the device and its slot.
int index(BindDevice d, int slot) { return static_cast<int>(d) * Bindings::kSlotsPerDevice + slot; }
BindDevice deviceOf(int i) { return i < Bindings::kSlotsPerDevice ? BindDevice::Keyboard : BindDevice::Controller; }

// A name that may sit in a slot of the device: empty, or a known key of that kind.
bool fits(std::string_view name, BindDevice d) {
    if (name.empty()) return true;
    const int id = keys::find(name);
    return id >= 0 && keys::isPad(id) == (d == BindDevice::Controller);
}

bool validSlot(int slot) { return slot >= 0 && slot < Bindings::kSlotsPerDevice; }

// The model's spelling of a name (lower case), or empty.
std::string canonical(std::string_view name) {
    const int id = keys::find(name);
    return id < 0 ? std::string() : keys::all()[static_cast<size_t>(id)];
}

}  // namespace

// No range check here: kActions, which actionNamed() returns for an unknown id, must be ruled out
// first.
const Bindings::ActionInfo& Bindings::info(Action a) { return kActionInfo[a]; }

Bindings::Action Bindings::actionNamed(std::string_view id) {
    for (int a = 0; a < kActions; ++a) {
        if (id == kActionInfo[a].id) return static_cast<Action>(a);
    }
    return kActions;
}

const char* Bindings::deviceName(BindDevice d) { return d == BindDevice::Keyboard ? "keyboard" : "controller"; }

// On false, `out` keeps its old value. The match is exact, lower case only.
bool Bindings::parseDevice(std::string_view name, BindDevice& out) {
    if (name == "keyboard") out = BindDevice::Keyboard;
    else if (name == "controller") out = BindDevice::Controller;
    else return false;
    return true;
}

Bindings::Bindings() { resetToDefaults(); }

const std::string& Bindings::key(Action a, BindDevice d, int s) const {
    static const std::string none;
    // The shared empty string lets the function return a reference even for an action or slot out
    // of range.
    if (a < 0 || a >= kActions || !validSlot(s)) return none;
    return slots_[a][index(d, s)];
}

bool Bindings::bind(Action a, BindDevice d, int s, std::string_view name) {
    if (a < 0 || a >= kActions || !validSlot(s) || !fits(name, d)) return false;
    const std::string wanted = canonical(name);
    std::string& mine = slot(a, d, s);
    // Past this test `mine` differs from `wanted`, so the loop below can't match the slot being
    // bound.
    if (mine == wanted) return true;
    if (!wanted.empty()) {
        // The slot that holds it now takes this slot's old key: a swap, never a duplicate.
        for (auto& row : slots_) {
            for (int i = 0; i < 2 * kSlotsPerDevice; ++i) {
                // With the defaults, binding "w" to the brake's key1 puts "s" in the gas's key1.
                // If this slot was empty, the other one ends up empty.
                if (deviceOf(i) == d && row[i] == wanted) row[i] = mine;
            }
        }
    }
    mine = wanted;
    reindex();
    return true;
}

void Bindings::resetToDefaults() {
    for (int a = 0; a < kActions; ++a) {
        for (int i = 0; i < 2 * kSlotsPerDevice; ++i) slots_[a][i] = kDefaults[a][i];
    }
    reindex();
}

bool Bindings::isDefault() const {
    for (int a = 0; a < kActions; ++a) {
        for (int i = 0; i < 2 * kSlotsPerDevice; ++i) {
            if (slots_[a][i] != kDefaults[a][i]) return false;
        }
    }
    return true;
}

void Bindings::reindex() {
    for (int a = 0; a < kActions; ++a) {
        ids_[a].clear();
        for (const std::string& k : slots_[a]) {
            // The ids are used as array indices without a check, so each name in kDefaults must be
            // one that keys::find() knows.
            if (!k.empty()) ids_[a].push_back(keys::find(k));
        }
    }
    ++version_;
}

std::string Bindings::storeKey(Action a, BindDevice d, int s) {
    return std::string("Controls.") + kActionInfo[a].id + "." + kSlotNames[index(d, s)];
}

void Bindings::load(const Prefs& prefs) {
    std::set<std::string> claimed;
    std::array<std::array<bool, 2 * kSlotsPerDevice>, kActions> stored{};
    // Stored slots first, in table order: the first to name a key keeps it.
    for (int a = 0; a < kActions; ++a) {
        for (int i = 0; i < 2 * kSlotsPerDevice; ++i) {
            const BindDevice d = deviceOf(i);
            const std::string k = storeKey(static_cast<Action>(a), d, i % kSlotsPerDevice);
            if (!prefs.HasKey(k)) continue;
            // "" is a valid stored value, an emptied slot, so the fallback has to be a string that
            // isn't empty and can be told apart.
            const std::string value = prefs.GetString(k, "\x01");
            if (value == "\x01" || !fits(value, d)) {
                log::warn("settings store: {} = '{}' is no {} key; keeping the default", k, value, deviceName(d));
                continue;
            }
            const std::string name = canonical(value);
            // Empty slots aren't claimed, as several slots may be empty at once.
            if (!name.empty() && !claimed.insert(name).second) {
                log::warn("settings store: {} = '{}' is bound already; keeping the default", k, value);
                continue;
            }
            slots_[a][i] = name;
            stored[a][i] = true;
        }
    }
    // The rest take their defaults, unless a stored slot took that key.
    for (int a = 0; a < kActions; ++a) {
        for (int i = 0; i < 2 * kSlotsPerDevice; ++i) {
            if (stored[a][i]) continue;
            const std::string def = kDefaults[a][i];
            // If the store holds only "w" for the brake's key1, the gas's key1 is left empty here
            // instead of sharing "w". The defaults are distinct among themselves, so they needn't
            // be claimed.
            slots_[a][i] = !def.empty() && claimed.count(def) ? std::string() : def;
        }
    }
    reindex();
}

void Bindings::save(Prefs& prefs) const {
    for (int a = 0; a < kActions; ++a) {
        for (int i = 0; i < 2 * kSlotsPerDevice; ++i) {
            const std::string k = storeKey(static_cast<Action>(a), deviceOf(i), i % kSlotsPerDevice);
            // Deleting matters for a slot set back to its default: an old stored value would
            // otherwise return at the next load().
            if (slots_[a][i] == kDefaults[a][i]) prefs.DeleteKey(k);
            else prefs.SetString(k, slots_[a][i]);
        }
    }
}

}  // namespace zel
