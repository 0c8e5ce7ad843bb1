#include "platform/scene/json_file.h"

#include "platform/store/atomic_file.h"

#include <cmath>
#include <cstdlib>

namespace zel {

using nlohmann::json;

namespace {

std::string lineAndColumn(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

[[noreturn]] void failAt(const std::string& label, std::string_view text, std::size_t offset, const std::string& why) {
    throw SceneError(label + ": malformed JSON: " + lineAndColumn(text, offset) + ": " + why);
}

bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// One pass over the text before the parser sees it: the parser itself copes with any nesting and
// rejects numbers past the double range without saying where, but whatever walks the parsed tree
// afterwards (copies, messages) recurses. Outside strings, digits only ever start numbers.
void checkText(std::string_view text, const std::string& label) {
    int depth = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < n && text[i] != '"'; ++i) {
                if (text[i] == '\\') ++i;
            }
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                failAt(label, text, i, "arrays and objects nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i;
            bool exponent = false;
            for (; end < n && isNumberChar(text[end]); ++end) exponent |= text[end] == 'e' || text[end] == 'E';
            // Only an exponent or a very long number can overflow a double.
            if (exponent || end - i > 300) {
                const std::string token(text.substr(i, end - i));
                const double d = std::strtod(token.c_str(), nullptr);
                if (!std::isfinite(d)) {
                    const std::string shown = token.size() > 40 ? token.substr(0, 40) + "..." : token;
                    failAt(label, text, i, "the number " + shown + " is outside the double range");
                }
            }
            i = end - 1;
        }
    }
}

}  // namespace

json parseJsonText(std::string_view text, const std::string& label) {
    checkText(text, label);
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        // Drop the library's "[json.exception.parse_error.101] " tag; the rest says where and what.
        std::string what = e.what();
        if (!what.empty() && what.front() == '[') {
            const std::size_t close = what.find("] ");
            if (close != std::string::npos) what.erase(0, close + 2);
        }
        throw SceneError(label + ": malformed JSON: " + what);
    }
}

json readJsonFile(const std::filesystem::path& path, std::size_t maxBytes) {
    std::string why;
    auto bytes = readWholeFile(path, &why, maxBytes);
    if (!bytes) throw SceneError(why);  // the reason names the file
    return parseJsonText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), path.string());
}

}  // namespace zel
