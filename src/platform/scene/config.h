#pragma once
// Settings files under assets/config/<name>.json (one JSON object each). A file of the same name
// in the data directory's config/ folder overrides keys of the shipped one.
#include <nlohmann/json.hpp>

#include <string>

namespace zel {

class Config {
public:
    // The merged settings of one file; an empty object when neither exists. Throws SceneError on
    // a malformed file.
    static const nlohmann::json& file(const std::string& name);
    static std::string getString(const std::string& name, const std::string& key, const std::string& def);
    static double getNumber(const std::string& name, const std::string& key, double def);
    static bool getBool(const std::string& name, const std::string& key, bool def);
    // Forgets what was read (tests change the files between runs).
    static void reset();
};

}  // namespace zel
