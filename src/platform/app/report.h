#pragma once
// The run report written by --report at exit: one JSON object. The runtime fills the scene,
// clocks, objects, settings store and log counts; subsystems add their own sections ("store",
// "game", "car", "ads", "remote_config", "events") through ReportSections.
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace zel {

class World;

class ReportSections {
public:
    // A section's provider returns nothing when it has nothing to say (e.g. no level loaded).
    using Provider = std::function<std::optional<nlohmann::json>(World&)>;
    static void add(const std::string& key, Provider p);
    static void forEach(const std::function<void(const std::string&, const Provider&)>& fn);
};

nlohmann::json buildReport(World& world);

#ifndef ZEL_CONCAT
#define ZEL_CONCAT_(a, b) a##b
#define ZEL_CONCAT(a, b) ZEL_CONCAT_(a, b)
#endif

// Registers a report section at start-up: ZEL_REPORT_SECTION("store") { return json...; }
#define ZEL_REPORT_SECTION(KEY) ZEL_REPORT_SECTION_(KEY, __COUNTER__)
#define ZEL_REPORT_SECTION_(KEY, ID)                                                                        \
    static std::optional<nlohmann::json> ZEL_CONCAT(zel_section_, ID)(::zel::World & world);                \
    [[maybe_unused]] static const bool ZEL_CONCAT(zel_section_reg_, ID) =                                    \
        (::zel::ReportSections::add(KEY, &ZEL_CONCAT(zel_section_, ID)), true);                              \
    static std::optional<nlohmann::json> ZEL_CONCAT(zel_section_, ID)([[maybe_unused]] ::zel::World & world)

}  // namespace zel
