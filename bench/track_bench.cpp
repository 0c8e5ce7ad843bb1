// Building each level's track as the level starts: the layout, every mesh, the solid surfaces
// made ready for ray casts and contacts, fall volumes, markers and props (the figure to keep
// under 50 ms a level). One benchmark per scene that holds a track builder.
#include "platform/core/assets.h"
#include "platform/physics/physics_world.h"
#include "platform/reflect/registry.h"
#include "platform/scene/builder.h"
#include "track/TrackBuilder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

// The builder's fields as the scene writes them (references to other objects left out).
const nlohmann::json* findBuilder(const nlohmann::json& objects) {
    if (!objects.is_array()) return nullptr;
    for (const auto& o : objects) {
        if (!o.is_object()) continue;
        if (auto it = o.find("components"); it != o.end() && it->is_array())
            for (const auto& c : *it)
                if (c.is_object() && c.value("type", "") == "TrackBuilder") return &c;
        if (auto it = o.find("children"); it != o.end())
            if (auto* inner = findBuilder(*it)) return inner;
    }
    return nullptr;
}

struct NoRefs : zel::ReadContext {
    zel::GameObject* resolve(const nlohmann::json&) override { throw zel::FieldError("no references here"); }
};

void buildTrack(benchmark::State& state, nlohmann::json fields) {
    zel::setAssetsDir(ZEL_SOURCE_ASSETS);
    const zel::TypeInfo* type = zel::TypeRegistry::instance().find("TrackBuilder");
    NoRefs ctx;
    for (auto _ : state) {
        zel::World w;
        zel::World::Scope scope(w);
        zel::GameObject& go = w.createObject("Track", nullptr, false);
        auto& b = go.AddComponent<zel::TrackBuilder>();
        for (auto& [key, value] : fields.items()) {
            if (value.is_object() && value.contains("ref")) continue;
            zel::readField(*type, &b, key, value, ctx);
        }
        w.awaken(go);
        w.service<zel::PhysicsWorld>().flush();
        state.counters["solid_tris"] = static_cast<double>(b.solidTriangles());
        state.counters["drawn_tris"] = static_cast<double>(b.drawnTriangles());
        state.counters["length_m"] = b.layout().length;
        state.PauseTiming();
        w.destroySceneObjects();
        state.ResumeTiming();
    }
}

[[maybe_unused]] const bool registered = [] {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(ZEL_SOURCE_ASSETS) / "scenes";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        nlohmann::json scene;
        try {
            scene = zel::readJsonFile(f);
        } catch (...) {
            continue;
        }
        if (!scene.is_object()) continue;
        auto objects = scene.find("objects");
        const nlohmann::json* b = objects == scene.end() ? nullptr : findBuilder(*objects);
        if (!b) continue;
        benchmark::RegisterBenchmark(("BM_TrackBuild/" + f.stem().string()).c_str(), buildTrack,
                                     b->value("fields", nlohmann::json::object()))
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
