#include "platform/input/keys.h"

#include <algorithm>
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

int find(std::string_view name) {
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

}  // namespace zel::keys
