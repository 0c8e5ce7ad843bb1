// The facade's start-up of the analytics and remote-configuration services, and the copy of the
// remote values into its three tables. Continuations run on the main thread (queued on the
// dispatcher by the worker that completes the task).
#include "services/AdsManager.h"

#include "platform/app/report.h"
#include "platform/log/log.h"
#include "platform/sdk/sdk.h"

#include <map>

namespace zel {

// The callback captures a Ref and its own copy of the queue pointer instead of a bare this,
// because the answer can come after the object has gone. The queue then stays usable, and the
// queued step does nothing when the Ref no longer yields an object.
void AdsManager::ServicesInitialization() {
    auto& rc = sdk::Sdk::get().remoteConfig();
    Ref<AdsManager> self(this);
    auto mainThread = mainThread_;
    rc.CheckAndFixDependenciesAsync([self, mainThread](sdk::DependencyStatus status) {
        mainThread->push([self, status] {
            if (AdsManager* m = self.get()) m->onDependencies(status);
        });
    });
}

// Runs as one chain: store the status, switch analytics on, hand over the defaults, then fetch.
// With any status but Available it stops after storing the status, so no defaults are set, no
// fetch starts, and getData also returns at once because it tests the same field.
void AdsManager::onDependencies(DependencyStatus status) {
    dependencyStatus = status;
    if (status != DependencyStatus::Available) {
        if (ShowDebugLogs) log::error("Could not resolve all service dependencies: {}", sdk::dependencyStatusName(status));
        return;
    }
    auto& sdk = sdk::Sdk::get();
    auto& analytics = sdk.analytics();
    debugLog("Enabling data collection.");
    analytics.SetAnalyticsCollectionEnabled(true);
    debugLog("Set user properties.");
    analytics.SetUserProperty(sdk::kUserPropertySignUpMethod, "Google");
    analytics.SetUserId("uber_user_510");
    analytics.SetMinimumSessionDuration(10);
    analytics.SetSessionTimeoutDuration(30 * 60);

    // The three tables share one map keyed by name, filled floats first, then strings, then
    // booleans. A name used twice keeps the entry written last, so names must be unique across all
    // three tables.
    std::map<std::string, sdk::ConfigDefault> defaults;
    if (!_isArrayNullOrEmpty(_FloatValues))
        for (auto& e : _FloatValues) defaults[e.Name] = static_cast<double>(e.defaultValue);
    if (!_isArrayNullOrEmpty(_StringValues))
        for (auto& e : _StringValues) defaults[e.Name] = e.defaultValue;
    if (!_isArrayNullOrEmpty(_BoleanValues))
        for (auto& e : _BoleanValues) defaults[e.Name] = e.defaultValue;
    sdk.remoteConfig().SetDefaults(defaults);
    debugLog("RemoteConfig configured and ready!");
    FetchDataAsync();
}

void AdsManager::FetchDataAsync() {
    Ref<AdsManager> self(this);
    auto mainThread = mainThread_;
    sdk::Sdk::get().remoteConfig().FetchAsync(0, [self, mainThread](sdk::TaskStatus task) {
        mainThread->push([self, task] {
            if (AdsManager* m = self.get()) m->FetchComplete(task);
        });
    });
}

// The task's outcome and the service's own fetch status are examined separately, so a cancelled or
// faulted task still reaches the switch below.
void AdsManager::FetchComplete(sdk::TaskStatus task) {
    auto& rc = sdk::Sdk::get().remoteConfig();
    if (task == sdk::TaskStatus::Canceled) {
        debugLog("Fetch canceled.");
    } else if (task == sdk::TaskStatus::Faulted) {
        debugLog("Fetch encountered an error.");
    } else {
        debugLog("Fetch completed successfully!");
        getData();
    }
    sdk::ConfigInfo info = rc.Info();
    switch (info.lastFetchStatus) {
        case sdk::LastFetchStatus::Success:
            // Activation must come before this second getData, which copies the values again so
            // that the tables hold what the service returns after activation. The earlier copy was
            // taken before it.
            rc.ActivateFetched();
            getData();
            debugLog("Remote data loaded and ready (last fetch time " + info.fetchTime + ").");
            break;
        case sdk::LastFetchStatus::Failure:
            // Other failure reasons pass without a log line. The tables are left as they are in
            // every failure case.
            if (info.lastFetchFailureReason == sdk::FetchFailureReason::Throttled)
                debugLog("Fetch throttled until " + info.throttledEndTime);
            else if (info.lastFetchFailureReason == sdk::FetchFailureReason::Error)
                debugLog("Fetch failed for unknown reason");
            break;
        case sdk::LastFetchStatus::Pending:
            debugLog("Latest Fetch call still pending.");
            break;
    }
}

// Overwrites each entry's value and leaves its defaultValue alone. It can be called repeatedly,
// since it only copies from the service into existing entries and never adds or removes one.
void AdsManager::getData() {
    if (dependencyStatus != DependencyStatus::Available) return;
    auto& rc = sdk::Sdk::get().remoteConfig();
    if (!_isArrayNullOrEmpty(_FloatValues)) {
        for (auto& e : _FloatValues) {
            e.value = static_cast<float>(rc.GetValue(e.Name).DoubleValue);
            // The delayed interstitial's value changes only if the float table has an entry with
            // this key. Without one it keeps its former value, whatever the service holds.
            if (e.Name == delayed_Interstitial_key) delayed_Interstitial_value = e.value;
        }
    }
    if (!_isArrayNullOrEmpty(_StringValues))
        for (auto& e : _StringValues) e.value = rc.GetValue(e.Name).StringValue;
    if (!_isArrayNullOrEmpty(_BoleanValues))
        for (auto& e : _BoleanValues) e.value = rc.GetValue(e.Name).BooleanValue;
}

void AdsManager::DisplayAllKeys() {
    if (!ShowDebugLogs) return;
    auto& rc = sdk::Sdk::get().remoteConfig();
    log::info("Current Keys:");
    for (auto& k : rc.Keys()) log::info("    {}", k);
    log::info("GetKeysByPrefix(\"config_test_s\"):");
    for (auto& k : rc.GetKeysByPrefix("config_test_s")) log::info("    {}", k);
}

}  // namespace zel

// Returns no section while there is no facade. Otherwise it shows the tables as last copied,
// without asking the service again; an empty table appears as an empty object, and the status as
// its enum number.
ZEL_REPORT_SECTION("remote_config") {
    using zel::AdsManager;
    AdsManager* m = AdsManager::Instance.get();
    if (!m) return std::nullopt;
    nlohmann::json floats = nlohmann::json::object(), strings = nlohmann::json::object(), bools = nlohmann::json::object();
    for (auto& e : m->_FloatValues) floats[e.Name] = e.value;
    for (auto& e : m->_StringValues) strings[e.Name] = e.value;
    for (auto& e : m->_BoleanValues) bools[e.Name] = e.value;
    return nlohmann::json{{"_FloatValues", floats},
                          {"_StringValues", strings},
                          {"_BoleanValues", bools},
                          {"delayed_Interstitial_value", m->delayed_Interstitial_value},
                          {"dependencyStatus", static_cast<int>(m->dependencyStatus)}};
}
