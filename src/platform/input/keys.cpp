#include "platform/input/keys.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace zel::keys {
namespace {

// A controller's Back and Guide buttons are the system's back key (InputSystem::backPressed).
constexpr const char* kPadButtons[] = {
    "pad a",         "pad b",          "pad x",     "pad y",     "pad start", "pad left stick click", "pad right stick click",
    "pad left shoulder", "pad right shoulder", "pad up", "pad down", "pad left", "pad right"};
constexpr const char* kPadAnalog[] = {"pad left stick left", "pad left stick right", "pad left stick up",
                                      "pad left stick down", "pad left trigger",     "pad right trigger"};

std::vector<std::string> makeNames() {
    std::vector<std::string> n;
    for (char c = 'a'; c <= 'z'; ++c) n.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) n.emplace_back(1, c);
    for (const char* s : {"up", "down", "left", "right", "space", "escape", "return", "tab", "backspace",
                          "left shift", "right shift", "left ctrl", "right ctrl", "left alt", "right alt"})
        n.emplace_back(s);
    for (int i = 1; i <= 12; ++i) n.push_back("f" + std::to_string(i));
    for (const char* s : kPadButtons) n.emplace_back(s);
    for (const char* s : kPadAnalog) n.emplace_back(s);
    return n;
}

// Looked up by a view of the caller's text: no string is built for a name already in lower case.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Table {
    std::vector<std::string> names = makeNames();
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> index;
    Table() {
        for (size_t i = 0; i < names.size(); ++i) index.emplace(names[i], static_cast<int>(i));
    }
};

const Table& table() {
    static const Table t;
    return t;
}

}  // namespace

const std::vector<std::string>& all() { return table().names; }

namespace {

int firstPad() {
    static const int id = find(kPadButtons[0]);
    return id;
}

int firstAnalog() {
    static const int id = find(kPadAnalog[0]);
    return id;
}

Labeller& labeller() {
    static Labeller l;
    return l;
}

// "left shift" -> "Left Shift"; "w" -> "W".
std::string titled(std::string_view name) {
    std::string out(name);
    bool start = true;
    for (char& c : out) {
        if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        start = c == ' ';
    }
    return out;
}

}  // namespace

bool isPad(int id) { return id >= firstPad(); }
bool isAnalog(int id) { return id >= firstAnalog(); }

void setLabeller(Labeller l) { labeller() = std::move(l); }

std::string label(std::string_view name) {
    const int id = find(name);
    if (id < 0) return std::string(name);
    const std::string& n = all()[static_cast<size_t>(id)];
    if (!isPad(id)) {
        if (labeller()) {
            if (std::string l = labeller()(n); !l.empty()) return l;
        }
        return titled(n);
    }
    // Short enough for a button of the Controls panel.
    static const std::unordered_map<std::string_view, const char*> kPadLabels = {
        {"pad left stick click", "L Stick Click"}, {"pad right stick click", "R Stick Click"},
        {"pad left shoulder", "L Shoulder"},       {"pad right shoulder", "R Shoulder"},
        {"pad left stick left", "Stick Left"},     {"pad left stick right", "Stick Right"},
        {"pad left stick up", "Stick Up"},         {"pad left stick down", "Stick Down"},
    };
    if (auto it = kPadLabels.find(n); it != kPadLabels.end()) return it->second;
    std::string_view rest = std::string_view(n).substr(4);  // after "pad "
    if (rest == "up" || rest == "down" || rest == "left" || rest == "right") return "D-pad " + titled(rest);
    if (rest.size() == 1) return titled(rest) + " Button";
    return titled(rest);
}

namespace {

int lookUp(std::string_view name) {
    const auto& idx = table().index;
    const bool lower = std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (lower) {
        auto it = idx.find(name);
        return it == idx.end() ? -1 : it->second;
    }
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    auto it = idx.find(std::string_view(folded));
    return it == idx.end() ? -1 : it->second;
}

}  // namespace

int find(std::string_view name) {
    // Game code asks for the same few names every frame, mostly from the same literal texts: the
    // last answers, by where the text lies, are checked against the name itself before use.
    struct Recent {
        const char* text = nullptr;
        size_t size = 0;
        int id = -1;
    };
    thread_local Recent recent[64];
    // Literal texts lie a few bytes apart: the address is mixed before it picks a slot.
    const uint64_t at = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name.data())) * 0x9E3779B97F4A7C15ull;
    Recent& r = recent[at >> 58];
    if (r.text == name.data() && r.size == name.size() && r.id >= 0 && table().names[static_cast<size_t>(r.id)] == name)
        return r.id;
    const int id = lookUp(name);
    if (id >= 0 && table().names[static_cast<size_t>(id)] == name) r = {name.data(), name.size(), id};
    return id;
}

}  // namespace zel::keys
