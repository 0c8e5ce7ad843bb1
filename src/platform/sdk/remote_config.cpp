/*
 * Answers configuration reads from memory and fills that memory from a local file, paced by a
 * clock the caller supplies. A fetch or dependency check only queues a job with a due time; tick
 * moves due jobs into the caller's batch, and they take effect when that batch is run. A
 * successful read lands in fetched_, ActivateFetched copies it to active_, and reads prefer active
 * values over defaults. One mutex guards this state and is released before a caller's callback
 * runs, so a callback may call back into the service.
 */
#include "platform/sdk/remote_config.h"

#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/scene/config.h"
#include "platform/scene/json_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>

namespace zel::sdk {

using nlohmann::json;

const char* dependencyStatusName(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
        case DependencyStatus::UnavilableMissing: return "UnavilableMissing";
        case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
        case DependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    return "UnavailableOther";
}

std::string localDateTime(double secondsFromNow) {
    auto t = std::chrono::system_clock::now() + std::chrono::milliseconds(static_cast<long long>(secondsFromNow * 1000));
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &tm);
    return buf;
}

namespace {
using Kind = ConfigKey::Kind;
}
ZEL_CONFIG_FILE("services", {{"dependency_status", Kind::Integer, 0, 7},
                             {"check_latency", Kind::Number, 0, 60},
                             {"fetch_latency", Kind::Number, 0, 60},
                             {"throttle_fetches", Kind::Integer, 1, 1000},
                             {"throttle_window", Kind::Number, 0, 3600}});

LocalRemoteConfigSettings LocalRemoteConfigSettings::load() {
    try {
        return fromJson(Config::file("services"));
    } catch (const std::exception& e) {
        // Checked at start-up; a world made without that check still gets working defaults.
        log::error("remote configuration settings unusable ({}); using the defaults", e.what());
        // fromJson fills a local object, so values read before the bad key are dropped too and the
        // result is all defaults.
        return {};
    }
}

LocalRemoteConfigSettings LocalRemoteConfigSettings::fromJson(const nlohmann::json& j) {
    LocalRemoteConfigSettings s;
    if (!j.is_object()) throw std::runtime_error("services.json: expected one JSON object");
    auto num = [&](const char* key, double def, double lo, double hi) {
        auto it = j.find(key);
        if (it == j.end()) return def;
        if (!it->is_number() || !(it->get<double>() >= lo && it->get<double>() <= hi))
            throw std::runtime_error(std::string("services.json: ") + key + ": expected a number in " +
                                     std::to_string(lo) + ".." + std::to_string(hi));
        return it->get<double>();
    };
    // A fraction is cut, so 2.7 becomes 2, and the 0..7 check keeps the cast within the
    // enumerators.
    s.dependencyStatus = static_cast<DependencyStatus>(static_cast<int>(num("dependency_status", 0, 0, 7)));
    s.checkLatency = num("check_latency", s.checkLatency, 0, 60);
    s.fetchLatency = num("fetch_latency", s.fetchLatency, 0, 60);
    s.throttleFetches = static_cast<int>(num("throttle_fetches", s.throttleFetches, 1, 1000));
    s.throttleWindow = num("throttle_window", s.throttleWindow, 0, 3600);
    return s;
}

LocalRemoteConfig::LocalRemoteConfig(LocalRemoteConfigSettings s) : settings_(s) {}

int LocalRemoteConfig::fetchesStarted() const {
    std::lock_guard lock(mutex_);
    return fetches_;
}

void LocalRemoteConfig::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) {
    std::lock_guard lock(mutex_);
    DependencyStatus st = settings_.dependencyStatus;
    jobs_.push_back({now_ + settings_.checkLatency, [done = std::move(done), st] {
                         if (done) done(st);
                     }});
}

void LocalRemoteConfig::SetDefaults(const std::map<std::string, ConfigDefault>& defaults) {
    std::lock_guard lock(mutex_);
    defaults_ = defaults;
}

std::map<std::string, ConfigDefault> parseRemoteConfigValues(const nlohmann::json& j, const std::string& label) {
    if (!j.is_object()) throw std::runtime_error(label + ": expected one JSON object of keys to values");
    std::map<std::string, ConfigDefault> out;
    // Integers are stored as double too, so a whole number beyond 2^53 can lose its last digits.
    // One value of another type, null included, rejects the whole object.
    for (auto& [k, v] : j.items()) {
        if (v.is_boolean()) out[k] = v.get<bool>();
        else if (v.is_number()) out[k] = v.get<double>();
        else if (v.is_string()) out[k] = v.get<std::string>();
        else throw std::runtime_error(label + ": " + k + ": expected a number, a string or a boolean");
    }
    return out;
}

namespace {
// Reads remote_config.json; throws std::runtime_error with the reason.
// Nothing published: the normal state of a fresh install, not a fault worth a warning.
struct NothingPublished : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::map<std::string, ConfigDefault> readRemoteFile() {
    if (persistentDataPath().empty()) throw std::runtime_error("no data directory");
    auto path = persistentDataPath() / "remote_config.json";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw NothingPublished("nothing published at " + path.string());
    // SceneError, a runtime_error, names the file and the place.
    return parseRemoteConfigValues(readJsonFile(path), path.string());
}

// A whole-number reading of a double; values past the long range read as its ends, not as
// whatever an out-of-range cast would give.
long long saturatingLong(double d) {
    // The double nearest the largest long long is 2^63, one past it, so equality has to saturate
    // too; the cast would be undefined there.
    if (d >= 9223372036854775807.0) return std::numeric_limits<long long>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
    return static_cast<long long>(d);
}

std::string numberText(double d) {
    // Whole numbers print without a decimal part, so 5.0 gives "5". The rest use the stream's
    // default six significant digits, so 1234567.5 gives "1.23457e+06".
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
    std::ostringstream s;
    s << d;
    return s.str();
}

}  // namespace

ConfigValue configValueOf(const ConfigDefault& v, ValueSource src) {
    ConfigValue out;
    out.Source = src;
    if (auto* d = std::get_if<double>(&v)) {
        out.DoubleValue = *d;
        out.LongValue = saturatingLong(*d);
        out.StringValue = numberText(*d);
        out.BooleanValue = *d != 0;
    } else if (auto* b = std::get_if<bool>(&v)) {
        out.DoubleValue = *b ? 1 : 0;
        out.LongValue = *b ? 1 : 0;
        out.StringValue = *b ? "true" : "false";
        out.BooleanValue = *b;
    } else {
        const std::string& s = std::get<std::string>(v);
        out.StringValue = s;
        char* end = nullptr;
        double d = std::strtod(s.c_str(), &end);
        // The whole text must parse as a finite number: "12" gives 12, while "12abc" leaves
        // DoubleValue and LongValue at 0. The empty check is needed because strtod stops on the
        // terminator at once when there is no text.
        if (!s.empty() && end && *end == '\0' && std::isfinite(d)) {
            out.DoubleValue = d;
            out.LongValue = saturatingLong(d);
        }
        std::string low = s;
        std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Only these words count as true, in upper or lower case, so the string "2" reads as false
        // although the number 2 reads as true.
        out.BooleanValue = low == "true" || low == "1" || low == "yes" || low == "on" || low == "t" || low == "y";
    }
    return out;
}

void LocalRemoteConfig::FetchAsync(double cacheExpiration, std::function<void(TaskStatus)> done) {
    std::lock_guard lock(mutex_);
    ++fetches_;
    double started = now_;
    auto& rf = recentFetches_;
    // Keeps only the starts less than one window old. With a window of 0 every entry goes, so a
    // limit of 1 or more is not reached.
    rf.erase(std::remove_if(rf.begin(), rf.end(), [&](double t) { return started - t >= settings_.throttleWindow; }), rf.end());
    if (throttledUntil_ > started || static_cast<int>(rf.size()) >= settings_.throttleFetches) {
        // The front is the oldest start still in the window. With 5 fetches per 60 seconds, starts
        // at 0, 1, 2, 3 and 4 make a fetch at 10 set the end to 0 + 60 = 60. Refused fetches are
        // not added to the list, so retrying does not push the end back, and at 60 a fetch is
        // accepted again.
        if (throttledUntil_ <= started) throttledUntil_ = rf.front() + settings_.throttleWindow;
        double until = throttledUntil_;
        jobs_.push_back({started + settings_.fetchLatency, [this, done = std::move(done), until] {
                             {
                                 std::lock_guard l(mutex_);
                                 info_.lastFetchStatus = LastFetchStatus::Failure;
                                 info_.lastFetchFailureReason = FetchFailureReason::Throttled;
                                 // This runs after the latency, so the time left is measured from
                                 // now_ at that point: an end of 60 seen at 10.3 is 49.7 seconds
                                 // ahead.
                                 info_.throttledEndTime = localDateTime(until - now_);
                                 info_.failureMessage = "fetch throttled";
                             }
                             if (done) done(TaskStatus::Faulted);
                         }});
        return;
    }
    rf.push_back(started);
    jobs_.push_back({started + settings_.fetchLatency, [this, done = std::move(done), cacheExpiration, started] {
                         completeFetch(cacheExpiration, started, done);
                     }});
}

void LocalRemoteConfig::completeFetch(double cacheExpiration, double startedAt, const std::function<void(TaskStatus)>& done) {
    bool cached;
    {
        std::lock_guard l(mutex_);
        // Age is measured from the request, not its completion. After a success at 10 with an
        // expiration of 60, a fetch started at 30 is cached (20 < 60) and one started at 70 reads
        // the file again. A lastSuccess_ of -1 means no success yet.
        cached = cacheExpiration > 0 && lastSuccess_ >= 0 && startedAt - lastSuccess_ < cacheExpiration;
    }
    TaskStatus result = TaskStatus::RanToCompletion;
    if (!cached) {
        try {
            auto values = readRemoteFile();  // on the worker
            std::lock_guard l(mutex_);
            // Assigned only once the whole file has parsed, so a failed read leaves earlier
            // values, including those still waiting for activation, as they were.
            fetched_ = std::move(values);
            haveFetched_ = true;
            lastSuccess_ = now_;
            info_.lastFetchStatus = LastFetchStatus::Success;
            info_.fetchTime = localDateTime();
            info_.failureMessage.clear();
        } catch (const std::exception& e) {
            if (dynamic_cast<const NothingPublished*>(&e)) log::info("remote configuration: fetch failed: {}", e.what());
            else log::warn("remote configuration: fetch failed: {}", e.what());
            // The guard inside the try block was released when the exception left it, so locking
            // again here does not deadlock.
            std::lock_guard l(mutex_);
            info_.lastFetchStatus = LastFetchStatus::Failure;
            info_.lastFetchFailureReason = FetchFailureReason::Error;
            info_.failureMessage = e.what();
            result = TaskStatus::Faulted;
        }
    } else {
        std::lock_guard l(mutex_);
        // haveFetched_ is left alone: a cached fetch succeeds, yet ActivateFetched still returns
        // false if the earlier values were already activated.
        info_.lastFetchStatus = LastFetchStatus::Success;
    }
    if (done) done(result);
}

bool LocalRemoteConfig::ActivateFetched() {
    std::lock_guard lock(mutex_);
    if (!haveFetched_) return false;
    // The active map is replaced, not merged, so a key gone from the file falls back to its
    // default.
    active_ = fetched_;
    haveFetched_ = false;
    return true;
}

ConfigValue LocalRemoteConfig::GetValue(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = active_.find(key); it != active_.end()) return configValueOf(it->second, ValueSource::RemoteValue);
    if (auto it = defaults_.find(key); it != defaults_.end()) return configValueOf(it->second, ValueSource::DefaultValue);
    // An unknown key reads as zero, no text and false; the source StaticValue is what tells it
    // from a stored zero.
    return ConfigValue{};
}

ConfigInfo LocalRemoteConfig::Info() const {
    std::lock_guard lock(mutex_);
    return info_;
}

std::vector<std::string> LocalRemoteConfig::Keys() const { return GetKeysByPrefix(""); }

std::vector<std::string> LocalRemoteConfig::GetKeysByPrefix(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    std::set<std::string> keys;
    for (auto* m : {&defaults_, &active_}) {
        for (auto& [k, v] : *m) {
            if (k.compare(0, prefix.size(), prefix) == 0) keys.insert(k);
        }
    }
    return {keys.begin(), keys.end()};
}

void LocalRemoteConfig::tick(double now, EventBatch& batch) {
    std::lock_guard lock(mutex_);
    now_ = now;
    // Stable, so jobs due at the same time keep the order in which they were requested.
    std::stable_sort(jobs_.begin(), jobs_.end(), [](const Job& a, const Job& b) { return a.due < b.due; });
    size_t n = 0;
    // The small margin lets a job run on its intended tick when summed frame times fall just
    // short: one due at 0.3 is taken at 0.2999999999.
    while (n < jobs_.size() && jobs_[n].due <= now + 1e-9) {
        // Jobs are only handed over here. Fetch jobs lock the mutex themselves, so running them
        // under this lock would deadlock.
        batch.push_back(std::move(jobs_[n].run));
        ++n;
    }
    jobs_.erase(jobs_.begin(), jobs_.begin() + static_cast<long>(n));
}

}  // namespace zel::sdk
