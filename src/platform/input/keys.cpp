#include "platform/input/keys.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace zel::keys {
namespace {

std::vector<std::string> makeNames() {
    std::vector<std::string> n;
    for (char c = 'a'; c <= 'z'; ++c) n.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) n.emplace_back(1, c);
    for (const char* s : {"up", "down", "left", "right", "space", "escape", "return", "tab", "backspace",
                          "left shift", "right shift", "left ctrl", "right ctrl", "left alt", "right alt"})
        n.emplace_back(s);
    for (int i = 1; i <= 12; ++i) n.push_back("f" + std::to_string(i));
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
