#pragma once
// The remote configuration service: a dependency check, defaults, a fetch with a cache
// expiration, activation of fetched values, typed reads, the last fetch's status, and the keys.
// Callbacks (the dependency check's result, the fetch's completion) arrive on a worker thread.
//
// The local service reads `remote_config.json` in the data directory (one JSON object of keys
// to numbers, strings and booleans) on the worker, after a short latency. A missing or
// malformed file makes the fetch fail with an error; more than `throttle_fetches` fetches within
// a minute are throttled until a minute after the first of them. Its settings are the file
// "services" (assets/config/services.json): dependency_status, fetch_latency, throttle_fetches.
#include "platform/sdk/worker.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace zel::sdk {

enum class DependencyStatus {
    Available = 0,
    UnavailableDisabled = 1,
    UnavailableInvalid = 2,
    UnavilableMissing = 3,
    UnavailablePermission = 4,
    UnavailableUpdaterequired = 5,
    UnavailableUpdating = 6,
    UnavailableOther = 7,
};
const char* dependencyStatusName(DependencyStatus s);

enum class TaskStatus { RanToCompletion, Faulted, Canceled };
enum class LastFetchStatus { Success, Failure, Pending };
enum class FetchFailureReason { Invalid, Throttled, Error };
enum class ValueSource { StaticValue, RemoteValue, DefaultValue };

struct ConfigValue {
    double DoubleValue = 0;
    long long LongValue = 0;
    std::string StringValue;
    bool BooleanValue = false;
    ValueSource Source = ValueSource::StaticValue;
};

// A default or fetched value.
using ConfigDefault = std::variant<double, std::string, bool>;

struct ConfigInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::Pending;
    FetchFailureReason lastFetchFailureReason = FetchFailureReason::Invalid;
    std::string fetchTime;         // local date-time of the last successful fetch, "" before
    std::string throttledEndTime;  // local date-time until which fetches are refused, "" if none
    std::string failureMessage;    // why the last fetch failed
};

class RemoteConfig {
public:
    virtual ~RemoteConfig() = default;
    virtual void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) = 0;
    virtual void SetDefaults(const std::map<std::string, ConfigDefault>& defaults) = 0;
    virtual void FetchAsync(double cacheExpirationSeconds, std::function<void(TaskStatus)> done) = 0;
    // Makes the last fetched values the active ones; false when nothing new was fetched.
    virtual bool ActivateFetched() = 0;
    virtual ConfigValue GetValue(const std::string& key) const = 0;
    virtual ConfigInfo Info() const = 0;
    virtual std::vector<std::string> Keys() const = 0;
    virtual std::vector<std::string> GetKeysByPrefix(const std::string& prefix) const = 0;
    virtual void tick(double now, EventBatch& batch) = 0;
};

struct LocalRemoteConfigSettings {
    DependencyStatus dependencyStatus = DependencyStatus::Available;
    double checkLatency = 0.1;
    double fetchLatency = 0.3;
    int throttleFetches = 5;  // fetches allowed within throttleWindow
    double throttleWindow = 60;
    // Reads the settings file "services"; throws std::runtime_error naming the key on bad values.
    static LocalRemoteConfigSettings load();
    static LocalRemoteConfigSettings fromJson(const nlohmann::json& services);
};

// The values of a remote configuration file, as a fetch reads them: one object of keys to
// numbers, strings and booleans. Throws std::runtime_error naming `label` and the key.
std::map<std::string, ConfigDefault> parseRemoteConfigValues(const nlohmann::json& j, const std::string& label);
// A value as the typed reads see it.
ConfigValue configValueOf(const ConfigDefault& v, ValueSource source);

class LocalRemoteConfig : public RemoteConfig {
public:
    explicit LocalRemoteConfig(LocalRemoteConfigSettings s = LocalRemoteConfigSettings::load());

    void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) override;
    void SetDefaults(const std::map<std::string, ConfigDefault>& defaults) override;
    void FetchAsync(double cacheExpirationSeconds, std::function<void(TaskStatus)> done) override;
    bool ActivateFetched() override;
    ConfigValue GetValue(const std::string& key) const override;
    ConfigInfo Info() const override;
    std::vector<std::string> Keys() const override;
    std::vector<std::string> GetKeysByPrefix(const std::string& prefix) const override;
    void tick(double now, EventBatch& batch) override;

    int fetchesStarted() const;

private:
    struct Job {
        double due;
        std::function<void()> run;  // on the worker
    };
    void completeFetch(double cacheExpiration, double startedAt, const std::function<void(TaskStatus)>& done);

    mutable std::mutex mutex_;
    LocalRemoteConfigSettings settings_;
    double now_ = 0;
    std::vector<Job> jobs_;
    std::map<std::string, ConfigDefault> defaults_, active_, fetched_;
    bool haveFetched_ = false;
    double lastSuccess_ = -1;
    std::vector<double> recentFetches_;
    double throttledUntil_ = -1;
    ConfigInfo info_;
    int fetches_ = 0;
};

// Local date-time text for a moment `secondsFromNow` away.
std::string localDateTime(double secondsFromNow = 0);

}  // namespace zel::sdk
