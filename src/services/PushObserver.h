#pragma once
// Push notifications: PushObserver starts the push service, subscribes to its state-change
// reports and logs received and opened notifications; PushNotification is a minimal starter.
// Nothing in the game reacts to a notification's content beyond logging it. The handlers are
// called on the service's worker thread and only write log lines.
#include "platform/core/component.h"
#include "platform/sdk/push.h"

#include <string>

namespace zel {

class PushObserver : public Component {
public:
    static inline Ref<PushObserver> Instance;
    std::string AppID = "3f6c2a9e-7b41-4d8e-9a05-1c2b3d4e5f60";
    static inline bool requiresUserPrivacyConsent = false;

    void start() override;
    void onDestroy() override;

    static void subscriptionObserver(const sdk::SubscriptionStateChanges& change);
    static void permissionObserver(const sdk::PermissionStateChanges& change);
    static void emailSubscriptionObserver(const sdk::EmailSubscriptionStateChanges& change);
    static void HandleNotificationReceived(const sdk::Notification& notification);
    static void HandleNotificationOpened(const sdk::NotificationOpenedResult& opened);
};

class PushNotification : public Component {
public:
    std::string pushAppID = "3f6c2a9e-7b41-4d8e-9a05-1c2b3d4e5f60";

    void start() override;
    static void HandleNotificationOpened(const sdk::NotificationOpenedResult&) {}
};

}  // namespace zel
