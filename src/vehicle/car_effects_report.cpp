// The run report's "car_effects" section: what the player's car plays and shows, for scenario checks.
#include "platform/app/report.h"
#include "platform/audio/audio_source.h"
#include "platform/core/world.h"
#include "platform/render/render_components.h"
#include "vehicle/TorqCarControllerV2.h"
#include "vehicle/TorqDashboardInputs.h"
#include "vehicle/TorqSkidmarks.h"

#include <nlohmann/json.hpp>

namespace zel {

namespace {
nlohmann::json source(const Ref<AudioSource>& s) {
    // An unset source becomes JSON null, so its key stays in the report and differs from a source
    // that is there but disabled.
    if (!s) return nullptr;
    return {{"volume", s->volume}, {"pitch", s->pitch}, {"enabled", s->enabled()}};
}
int emitting(const std::vector<Ref<ParticleSystem>>& list) {
    int n = 0;
    // An unset list element counts as not emitting.
    for (auto& p : list) n += p && p->isEmitting() ? 1 : 0;
    return n;
}
}  // namespace

ZEL_REPORT_SECTION("car_effects") {
    TorqCarControllerV2* car = nullptr;
    for (auto* c : world.findObjectsOfType<TorqCarControllerV2>()) {
        // The first car found stands in until one tagged Player replaces it and ends the search.
        // With no tagged car, the first one is reported.
        if (!car || c->gameObject().CompareTag("Player")) car = c;
        if (c->gameObject().CompareTag("Player")) break;
    }
    if (!car) return std::nullopt;
    nlohmann::json j;
    j["sounds"] = {{"engine_on", source(car->engineSoundOn)}, {"engine_off", source(car->engineSoundOff)},
                   {"skid", source(car->skidSound)}, {"brake", source(car->brakeSound)}};
    int sparks = 0;
    // Sparks are counted by IsAlive, unlike the smoke, dust and exhaust, which go by isEmitting.
    for (auto& p : car->contactSparkeList) sparks += p && p->IsAlive() ? 1 : 0;
    float dent = 0;
    // Meshes and their rest shapes pair up by index, and both loops stop at the shorter list.
    for (size_t k = 0; k < car->deformableMeshFilters.size() && k < car->originalMeshData.size(); ++k) {
        MeshFilter* mf = car->deformableMeshFilters[k].get();
        auto mesh = mf ? mf->sharedMesh() : nullptr;
        if (!mesh) continue;
        const auto& v = mesh->vertices();
        const auto& rest = car->originalMeshData[k].meshVerts;
        // The dent is the longest distance of a vertex from its rest place over all the meshes:
        // one moved by (0.3, 0.4, 0) gives 0.5.
        for (size_t i = 0; i < v.size() && i < rest.size(); ++i) dent = std::max(dent, glm::length(v[i] - rest[i]));
    }
    j["particles"] = {{"sparks_alive", sparks}, {"smoke_emitting", emitting(car->_wheelSlipAsphalt)},
                      {"dust_emitting", emitting(car->_wheelSlipSand)}, {"exhaust_emitting", emitting(car->exhaustGas)}};
    j["lights"] = {{"headLightsOn", car->headLightsOn}, {"brakeLightInput", car->brakeLightInput}};
    j["damage"] = {{"deepest_dent", dent}, {"sleep", car->sleep}, {"repairNow", car->repairNow}};
    // Every ground material other than Sand is reported as Asphalt.
    j["ground"] = car->_groundMaterial == TorqCarControllerV2::Sand ? "Sand" : "Asphalt";
    // Without dashboard inputs there is no "gauges" key, and likewise no "skidmark_sections"
    // without a TorqSkidmarks.
    if (car->UIInputs) j["gauges"] = {{"RPM", car->UIInputs->RPM}, {"KMH", car->UIInputs->KMH}, {"Gear", car->UIInputs->Gear}};
    if (auto* marks = world.findObjectOfType<TorqSkidmarks>()) j["skidmark_sections"] = marks->sectionCount();
    return j;
}

}  // namespace zel
