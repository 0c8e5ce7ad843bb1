// The scene and template loader, with the whole type registry so that every component's fields
// are read. The input is a scene file, optionally followed by templates and a style sheet:
//
//   {"objects": [{"template": "Box"}]}
//   --- templates/Box
//   {"objects": [{"name": "Box", "children": [{"template": "Lid"}]}]}
//   --- style
//   {"palette": {"primary": "#336699"}}
//
// Sections are written into a private copy of the shipped assets (so the scene may also use the
// real templates, materials, clips and sprites) and put back as they were afterwards. A scene
// loads or is refused with a SceneError naming the file; nothing else may leave the loader.
#include "fuzz_target.h"

#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/scene/builder.h"
#include "platform/scene/style.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <cctype>
#include <optional>

namespace {

namespace fs = std::filesystem;

struct Section {
    fs::path file;
    std::string text;
};

// The section name after "--- ": "style", or "templates/<name>" with a plain name.
std::optional<fs::path> sectionFile(std::string_view name) {
    if (name == "style") return fs::path("style") / "ui.json";
    if (name.rfind("templates/", 0) != 0 || name.size() > 64) return std::nullopt;
    const std::string_view rest = name.substr(10);
    if (rest.empty() || rest.front() == '/' || rest.back() == '/' || rest.find("..") != std::string_view::npos) return std::nullopt;
    for (char c : rest) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '/')) return std::nullopt;
    }
    return fs::path(std::string(name) + ".json");
}

std::optional<std::string> contentOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

ZEL_FUZZ_TARGET(scene) {
    const fs::path root = zel::fuzz::assetsCopy();
    std::string scene;
    std::vector<Section> sections;
    size_t at = 0;
    for (int n = 0; n <= 8; ++n) {
        size_t mark = input.find("\n--- ", at);
        std::string_view body = input.substr(at, mark == std::string_view::npos ? std::string_view::npos : mark - at);
        if (n == 0) scene = body;
        else sections.back().text = body;
        if (mark == std::string_view::npos || n == 8) break;
        const size_t nameStart = mark + 5;
        const size_t eol = input.find('\n', nameStart);
        const auto file = sectionFile(input.substr(nameStart, eol == std::string_view::npos ? std::string_view::npos : eol - nameStart));
        if (!file || eol == std::string_view::npos) break;
        sections.push_back({*file, ""});
        at = eol + 1;
    }

    // Write the sections, remembering what each file held before.
    std::map<fs::path, std::optional<std::string>> previous;
    for (const Section& s : sections) {
        const fs::path p = root / s.file;
        if (!previous.count(p)) previous[p] = contentOf(p);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << s.text;
    }
    zel::setAssetsDir(root);
    zel::style::clearCache();

    {
        zel::World world;
        zel::World::Scope scope(world);
        zel::SceneBuilder builder(world, "scenes/Fuzz.json");
        try {
            const nlohmann::json j = zel::parseJsonText(scene, "scenes/Fuzz.json");
            if (j.is_object() && j.contains("objects")) {
                for (zel::GameObject* r : builder.build(j["objects"])) world.destroy(*r);
            }
        } catch (const zel::SceneError& e) {
            const std::string what = e.what();
            if (what.rfind("scenes/Fuzz.json: ", 0) != 0) zel::fuzz::broken("the error does not name the file: " + what);
            builder.discard();
        }
        world.endFrame();
    }

    for (auto& [p, text] : previous) {
        std::error_code ec;
        if (text) std::ofstream(p, std::ios::binary | std::ios::trunc) << *text;
        else fs::remove(p, ec);
    }
    if (!previous.empty()) zel::style::clearCache();
}
