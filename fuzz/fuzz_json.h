#pragma once
// What the JSON file targets share: the text goes through the same parser and limits as the file
// would, and a refusal must name the file.
#include "fuzz_target.h"

#include "platform/scene/json_file.h"

#include <optional>

namespace zel::fuzz {

// The parsed text, or nullopt when the parser refused it.
inline std::optional<nlohmann::json> parsedJson(std::string_view input, const char* label) {
    try {
        return parseJsonText(input, label);
    } catch (const SceneError& e) {
        const std::string what = e.what();
        if (what.rfind(label, 0) != 0) broken("the error does not name the file: " + what);
        return std::nullopt;
    }
}

}  // namespace zel::fuzz
