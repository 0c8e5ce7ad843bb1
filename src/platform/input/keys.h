#pragma once
// The key names the input model knows, as the platform layer names them, in lower case:
// "a".."z", "0".."9", "up", "down", "left", "right", "space", "escape", "return", "tab",
// "backspace", "left shift", "right shift", "left ctrl", "right ctrl", "left alt", "right alt",
// "f1".."f12". Look-ups ignore ASCII letter case, so "Left Shift" names the same key.
#include <string>
#include <string_view>
#include <vector>

namespace zel::keys {

// Every known name, in a fixed order (the index is a key's id).
const std::vector<std::string>& all();
// The id of a key name, or -1 when the name is unknown.
int find(std::string_view name);
inline bool known(std::string_view name) { return find(name) >= 0; }

}  // namespace zel::keys
