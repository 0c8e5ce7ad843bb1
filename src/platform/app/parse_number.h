#pragma once
// Numbers typed by people (command line, scenario lines): the whole text must be the number.
#include <charconv>
#include <cmath>
#include <string>

namespace zel {

inline bool parseFiniteDouble(const std::string& s, double& out) {
    try {
        size_t n = 0;
        out = std::stod(s, &n);
        return n == s.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}

inline bool parseWholeInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace zel
