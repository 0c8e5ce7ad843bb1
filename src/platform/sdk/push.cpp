/*
 * Runs a push service fed by JSON files in a folder. The builder passes its callbacks to init,
 * which starts the service only for a well-formed id; after that tick announces permission and
 * subscription once and polls the folder through scan, which parses and removes each file.
 * Handlers are not called here but added to the caller's batch, with copies of the function and
 * its data, so they don't depend on this object when they run.
 */
#include "platform/sdk/push.h"

#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/scene/json_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>

namespace zel::sdk {

namespace fs = std::filesystem;
using nlohmann::json;

// The names are the same words parseFile accepts for displayType. The return after the switch
// covers values outside the enum.
const char* displayTypeName(DisplayType d) {
    switch (d) {
        case DisplayType::Notification: return "Notification";
        case DisplayType::InAppAlert: return "InAppAlert";
        case DisplayType::None: return "None";
    }
    return "None";
}

const char* permissionStatusName(PermissionStatus p) {
    switch (p) {
        case PermissionStatus::NotDetermined: return "NotDetermined";
        case PermissionStatus::Denied: return "Denied";
        case PermissionStatus::Authorized: return "Authorized";
    }
    return "NotDetermined";
}

std::string SubscriptionState::toString() const {
    return std::string("{\"userId\": \"") + userId + "\", \"subscribed\": " + (subscribed ? "true" : "false") + "}";
}
std::string SubscriptionStateChanges::toString() const {
    return "{\"from\": " + from.toString() + ", \"to\": " + to.toString() + "}";
}

// Walks the string with one index through five digit groups, with a dash before each group but the
// first: 32 digits and 4 dashes, 36 characters in all. Upper and lower case both pass; braces do
// not.
bool isGuid(const std::string& s) {
    static const int groups[] = {8, 4, 4, 4, 12};
    size_t i = 0;
    for (int g = 0; g < 5; ++g) {
        if (g > 0) {
            if (i >= s.size() || s[i] != '-') return false;
            ++i;
        }
        for (int k = 0; k < groups[g]; ++k, ++i) {
            if (i >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
        }
    }
    // Anything left after the last group makes the string invalid.
    return i == s.size();
}

// The callbacks are moved out, so a builder is good for one start.
void PushInitBuilder::EndInit() { service_.init(appId_, std::move(received_), std::move(opened_), focus_); }

void LocalPushService::SetLogLevel(PushLogLevel device, PushLogLevel visual) {
    deviceLevel_ = device;
    visualLevel_ = visual;
}
void LocalPushService::SetRequiresUserPrivacyConsent(bool required) { consentRequired_ = required; }
// Consent may change at any time, as tick asks running() on each call. While required consent is
// absent, files stay in the folder until it is given.
void LocalPushService::UserDidProvideConsent(bool granted) { consent_ = granted; }
void LocalPushService::SetInFocusDisplaying(DisplayType d) { focus_ = d; }
// The announcement is made once, so an observer must be added before the first tick of the running
// service to receive it.
void LocalPushService::AddPermissionObserver(std::function<void(const PermissionStateChanges&)> fn) {
    permission_.push_back(std::move(fn));
}
void LocalPushService::AddSubscriptionObserver(std::function<void(const SubscriptionStateChanges&)> fn) {
    subscription_.push_back(std::move(fn));
}
void LocalPushService::AddEmailSubscriptionObserver(std::function<void(const EmailSubscriptionStateChanges&)> fn) {
    email_.push_back(std::move(fn));
}

// Each attempt is counted, even one with a bad id, which leaves the earlier state untouched. A
// valid start replaces both handlers and overrides an earlier SetInFocusDisplaying; a repeated one
// does not announce again.
void LocalPushService::init(const std::string& appId, NotificationReceived received, NotificationOpened opened,
                            DisplayType focus) {
    ++inits_;
    if (!isGuid(appId)) {
        log::error("push: application id \"{}\" is not a GUID; the push service does not start", appId);
        return;
    }
    appId_ = appId;
    received_ = std::move(received);
    opened_ = std::move(opened);
    focus_ = focus;
    started_ = true;
    if (deviceLevel_ >= PushLogLevel::Verbose) log::debug("push: started with application id {}", appId);
}

// Only the keys read here are checked; others are ignored. A null additionalData or actionId
// counts as absent, while a null displayType or opened is an error. Without displayType the
// default Notification stays.
NotificationOpenedResult LocalPushService::parseFile(const json& j, bool& opened) {
    if (!j.is_object()) throw std::runtime_error("expected a JSON object");
    NotificationOpenedResult r;
    auto body = j.find("body");
    if (body == j.end() || !body->is_string()) throw std::runtime_error("body: expected a string");
    r.notification.payload.body = body->get<std::string>();
    if (auto it = j.find("additionalData"); it != j.end() && !it->is_null()) {
        if (!it->is_object()) throw std::runtime_error("additionalData: expected an object");
        r.notification.payload.additionalData = *it;
    }
    if (auto it = j.find("displayType"); it != j.end()) {
        if (!it->is_string()) throw std::runtime_error("displayType: expected a string");
        std::string d = it->get<std::string>();
        if (d == "Notification") r.notification.displayType = DisplayType::Notification;
        else if (d == "InAppAlert") r.notification.displayType = DisplayType::InAppAlert;
        else if (d == "None") r.notification.displayType = DisplayType::None;
        else throw std::runtime_error("displayType: expected Notification, InAppAlert or None");
    }
    opened = false;
    if (auto it = j.find("opened"); it != j.end()) {
        if (!it->is_boolean()) throw std::runtime_error("opened: expected a bool");
        opened = it->get<bool>();
    }
    if (auto it = j.find("actionId"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) throw std::runtime_error("actionId: expected a string");
        r.actionId = it->get<std::string>();
    }
    return r;
}

void LocalPushService::scan(EventBatch& batch) {
    if (persistentDataPath().empty()) return;
    fs::path dir = persistentDataPath() / "push";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    // Paths are collected first because the loop below deletes and moves files in the same folder.
    // The listing is not recursive, so rejected/ is not read again.
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(dir, ec)) {
        if (e.is_regular_file(ec) && e.path().extension() == ".json") files.push_back(e.path());
    }
    // Directory order is unspecified; sorting makes delivery follow the names. The order is
    // textual, so "10.json" comes before "2.json".
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        bool opened = false;
        NotificationOpenedResult r;
        try {
            // Errors from reading and from parsing end up in the same handler, so one bad file
            // does not stop the others.
            r = parseFile(readJsonFile(f), opened);
        } catch (const std::exception& e) {
            ++rejected_;
            fs::create_directories(dir / "rejected", ec);
            fs::path to = dir / "rejected" / f.filename();
            fs::rename(f, to, ec);
            if (ec) fs::remove(f, ec);  // never retried either way
            log::warn("push: {}: malformed notification ({}); moved to {}", f.string(), e.what(), to.string());
            continue;
        }
        // The file is deleted before its events are queued. If it cannot be deleted it is skipped,
        // as it would otherwise be delivered again on every scan.
        fs::remove(f, ec);
        if (ec) {
            log::warn("push: {}: cannot be removed ({}); not delivered", f.string(), ec.message());
            continue;
        }
        ++delivered_;
        // Copies are captured because a later init may replace the members before the batch runs.
        // An empty handler is skipped then, though the file still counts as delivered.
        auto recv = received_;
        auto open = opened_;
        batch.push_back([recv, n = r.notification] {
            if (recv) recv(n);
        });
        if (opened) {
            batch.push_back([open, r] {
                if (open) open(r);
            });
        }
    }
}

void LocalPushService::tick(double now, EventBatch& batch) {
    if (!running()) return;
    if (!announced_) {
        // A fresh installation: the permission is granted and the device subscribes.
        announced_ = true;
        // The change is built before permState_ is overwritten, so it holds the old status as well
        // as the new.
        PermissionStateChanges p{permState_, PermissionStatus::Authorized};
        permState_ = PermissionStatus::Authorized;
        SubscriptionStateChanges s;
        s.from = subState_;
        char id[40];
        size_t h = std::hash<std::string>{}(appId_);
        // The user id is derived from the hash of the application id and shaped like a GUID: the
        // low 32 bits give 8 digits, bits 16 to 63 give 12. A hash of 0123456789abcdef gives
        // 89abcdef-0000-4000-8000-0123456789ab, 36 characters, which fits the buffer with its
        // terminator.
        std::snprintf(id, sizeof id, "%08zx-0000-4000-8000-%012zx", static_cast<size_t>(h & 0xffffffffu),
                      static_cast<size_t>((h >> 16) & 0xffffffffffffu));
        subState_ = SubscriptionState{id, true};
        s.to = subState_;
        for (auto& fn : permission_) batch.push_back([fn, p] { fn(p); });
        for (auto& fn : subscription_) batch.push_back([fn, s] { fn(s); });
    }
    // The small tolerance keeps rounding in `now` from delaying a due scan by a frame.
    if (now + 1e-9 >= nextScan_) {
        // The next scan is counted from now, not from the missed time, so a stall causes one scan
        // and no burst: due at 10.5 but ticked at 14.2, the next is at 14.7.
        nextScan_ = now + 0.5;
        scan(batch);
    }
}

}  // namespace zel::sdk
