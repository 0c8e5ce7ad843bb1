#pragma once
// The push-notification service: start-up with an application id (a GUID), received and opened
// handlers, permission / subscription / e-mail observers, a privacy-consent switch and the
// in-focus display. Handlers and observers are called on a worker thread.
//
// The local service delivers notifications dropped as JSON files into the data directory's
// push/ folder:
//   {"body": "text", "additionalData": {...}, "displayType": "Notification", "opened": true,
//    "actionId": "button-1"}
// Only "body" is required. Each file is delivered once as received (and then as opened when
// "opened" is true) and deleted; a malformed file is logged and moved to push/rejected/, so it is
// never tried again.
#include "platform/sdk/worker.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace zel::sdk {

enum class PushLogLevel { None = 0, Fatal, Error, Warn, Info, Debug, Verbose };
enum class DisplayType { Notification = 0, InAppAlert = 1, None = 2 };
enum class PermissionStatus { NotDetermined = 0, Denied = 1, Authorized = 2 };
const char* displayTypeName(DisplayType d);
const char* permissionStatusName(PermissionStatus p);

struct SubscriptionState {
    std::string userId;
    bool subscribed = false;
    std::string toString() const;
};
struct SubscriptionStateChanges {
    SubscriptionState from, to;
    std::string toString() const;
};
struct PermissionStateChanges {
    PermissionStatus fromStatus = PermissionStatus::NotDetermined, toStatus = PermissionStatus::NotDetermined;
};
struct EmailSubscriptionState {
    std::string emailUserId, emailAddress;
};
struct EmailSubscriptionStateChanges {
    EmailSubscriptionState from, to;
};
struct NotificationPayload {
    std::string body;
    std::optional<nlohmann::json> additionalData;  // a string-keyed object when present
};
struct Notification {
    DisplayType displayType = DisplayType::Notification;
    NotificationPayload payload;
};
struct NotificationOpenedResult {
    std::optional<std::string> actionId;
    Notification notification;
};

using NotificationReceived = std::function<void(const Notification&)>;
using NotificationOpened = std::function<void(const NotificationOpenedResult&)>;

class PushService;

// The start-up builder: set the callbacks and the in-focus display, then EndInit.
class PushInitBuilder {
public:
    explicit PushInitBuilder(PushService& s, std::string appId) : service_(s), appId_(std::move(appId)) {}
    PushInitBuilder& HandleNotificationReceived(NotificationReceived fn) {
        received_ = std::move(fn);
        return *this;
    }
    PushInitBuilder& HandleNotificationOpened(NotificationOpened fn) {
        opened_ = std::move(fn);
        return *this;
    }
    PushInitBuilder& InFocusDisplaying(DisplayType d) {
        focus_ = d;
        return *this;
    }
    void EndInit();

private:
    PushService& service_;
    std::string appId_;
    NotificationReceived received_;
    NotificationOpened opened_;
    DisplayType focus_ = DisplayType::InAppAlert;
};

class PushService {
public:
    virtual ~PushService() = default;
    virtual void SetLogLevel(PushLogLevel device, PushLogLevel visual) = 0;
    virtual void SetRequiresUserPrivacyConsent(bool required) = 0;
    virtual void UserDidProvideConsent(bool granted) = 0;
    PushInitBuilder StartInit(const std::string& appId) { return PushInitBuilder(*this, appId); }
    virtual void SetInFocusDisplaying(DisplayType d) = 0;
    virtual void AddPermissionObserver(std::function<void(const PermissionStateChanges&)> fn) = 0;
    virtual void AddSubscriptionObserver(std::function<void(const SubscriptionStateChanges&)> fn) = 0;
    virtual void AddEmailSubscriptionObserver(std::function<void(const EmailSubscriptionStateChanges&)> fn) = 0;
    virtual void tick(double now, EventBatch& batch) = 0;

protected:
    friend class PushInitBuilder;
    virtual void init(const std::string& appId, NotificationReceived received, NotificationOpened opened,
                      DisplayType focus) = 0;
};

// Whether `s` is a GUID: 8-4-4-4-12 hexadecimal digits.
bool isGuid(const std::string& s);

class LocalPushService : public PushService {
public:
    LocalPushService() = default;
    void SetLogLevel(PushLogLevel device, PushLogLevel visual) override;
    void SetRequiresUserPrivacyConsent(bool required) override;
    void UserDidProvideConsent(bool granted) override;
    void SetInFocusDisplaying(DisplayType d) override;
    void AddPermissionObserver(std::function<void(const PermissionStateChanges&)> fn) override;
    void AddSubscriptionObserver(std::function<void(const SubscriptionStateChanges&)> fn) override;
    void AddEmailSubscriptionObserver(std::function<void(const EmailSubscriptionStateChanges&)> fn) override;
    void tick(double now, EventBatch& batch) override;

    bool started() const { return started_; }
    bool running() const { return started_ && (!consentRequired_ || consent_); }
    const std::string& appId() const { return appId_; }
    int initCount() const { return inits_; }
    DisplayType inFocusDisplaying() const { return focus_; }
    int delivered() const { return delivered_; }
    int rejected() const { return rejected_; }

    // Reads one notification file; throws std::runtime_error with the reason.
    static NotificationOpenedResult parseFile(const nlohmann::json& j, bool& opened);

protected:
    void init(const std::string& appId, NotificationReceived received, NotificationOpened opened, DisplayType focus) override;

private:
    void scan(EventBatch& batch);
    bool started_ = false;
    bool consentRequired_ = false;
    bool consent_ = false;
    bool announced_ = false;
    std::string appId_;
    int inits_ = 0;
    DisplayType focus_ = DisplayType::Notification;
    PushLogLevel deviceLevel_ = PushLogLevel::Warn, visualLevel_ = PushLogLevel::None;
    NotificationReceived received_;
    NotificationOpened opened_;
    std::vector<std::function<void(const PermissionStateChanges&)>> permission_;
    std::vector<std::function<void(const SubscriptionStateChanges&)>> subscription_;
    std::vector<std::function<void(const EmailSubscriptionStateChanges&)>> email_;
    SubscriptionState subState_;
    PermissionStatus permState_ = PermissionStatus::NotDetermined;
    double nextScan_ = 0;
    int delivered_ = 0, rejected_ = 0;
};

}  // namespace zel::sdk
