#pragma once
// The key names the input model knows, in lower case. The keyboard's keys are named by their
// position on a US layout, whatever the player's layout prints on them (the SDL device reads
// scancodes): "a".."z", "0".."9", "up", "down", "left", "right", "space", "escape", "return",
// "tab", "backspace", "left shift", "right shift", "left ctrl", "right ctrl", "left alt",
// "right alt", "f1".."f12". A game controller's controls are keys too, named "pad ...": its
// buttons ("pad a", "pad b", "pad x", "pad y", "pad start", "pad left stick click",
// "pad right stick click", "pad left shoulder", "pad right shoulder", "pad up", "pad down",
// "pad left", "pad right" for the d-pad) and its analogue controls, which also carry a level
// from 0 to 1 ("pad left stick left", "pad left stick right", "pad left stick up",
// "pad left stick down", "pad left trigger", "pad right trigger"). Look-ups ignore ASCII letter
// case, so "Left Shift" names the same key.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zel::keys {

// Every known name, in a fixed order (the index is a key's id).
const std::vector<std::string>& all();
// The id of a key name, or -1 when the name is unknown.
int find(std::string_view name);
inline bool known(std::string_view name) { return find(name) >= 0; }

// A game controller's control (a "pad ..." name), or a keyboard key.
bool isPad(int id);
// An analogue control: a stick direction or a trigger.
bool isAnalog(int id);

// What to show a player for a key: "W", "Left Shift", "Right Trigger", "D-pad Up". A keyboard
// key is shown as the player's layout prints it when a labeller is set (the SDL device sets
// one while a window is open: the key at the W position reads "Z" on an AZERTY keyboard).
std::string label(std::string_view name);
// Returns the layout's name for a keyboard key, or empty to keep the US one.
using Labeller = std::function<std::string(std::string_view name)>;
void setLabeller(Labeller labeller);

}  // namespace zel::keys
