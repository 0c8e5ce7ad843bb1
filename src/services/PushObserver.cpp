/*
 * Hands the push service its settings and a set of static handlers, then only reacts by writing
 * log lines. PushObserver keeps one surviving object through its static Instance and does the full
 * set-up, including the three state observers. PushNotification does a shorter set-up with its own
 * id and an open handler that does nothing. Since the handlers are static and use only their
 * arguments, they need no live component when the service calls them.
 */
#include "services/PushObserver.h"

#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/sdk/sdk.h"
#include "services/AdsManager.h"

namespace zel {

ZEL_COMPONENT(PushObserver, "PushObserver") { t.field("AppID", &PushObserver::AppID); }
ZEL_COMPONENT(PushNotification, "PushNotification") { t.field("pushAppID", &PushNotification::pushAppID); }

// A second observer destroys its own game object and returns before it reaches the service, so the
// set-up is done by the object that holds Instance. That object is kept across scene loads.
void PushObserver::start() {
    if (Instance && Instance.get() != this) {
        world().destroy(gameObject());
        return;
    }
    Instance = Ref<PushObserver>(this);
    world().dontDestroyOnLoad(gameObject());
    auto& push = sdk::Sdk::get().push();
    // The log level and the consent flag are handed over before StartInit, so they are already in
    // place when initialisation begins.
    push.SetLogLevel(sdk::PushLogLevel::Verbose, sdk::PushLogLevel::None);
    push.SetRequiresUserPrivacyConsent(requiresUserPrivacyConsent);
    push.StartInit(AppID)
        .HandleNotificationReceived(&PushObserver::HandleNotificationReceived)
        .HandleNotificationOpened(&PushObserver::HandleNotificationOpened)
        .InFocusDisplaying(sdk::DisplayType::InAppAlert)
        .EndInit();
    // This comes after the chain above, which asked for InAppAlert, so Notification is the last
    // display type the service is given.
    push.SetInFocusDisplaying(sdk::DisplayType::Notification);
    push.AddPermissionObserver(&PushObserver::permissionObserver);
    push.AddSubscriptionObserver(&PushObserver::subscriptionObserver);
    push.AddEmailSubscriptionObserver(&PushObserver::emailSubscriptionObserver);
}

// Only the registered object clears Instance. A duplicate destroyed by start passes through here
// too and must leave the survivor's registration in place.
void PushObserver::onDestroy() {
    if (Instance.get() == this) Instance = nullptr;
}

void PushObserver::subscriptionObserver(const sdk::SubscriptionStateChanges& change) {
    log::info("SUBSCRIPTION stateChanges: {}", change.toString());
    log::info("SUBSCRIPTION stateChanges.to.userId: {}", change.to.userId);
    log::info("SUBSCRIPTION stateChanges.to.subscribed: {}", change.to.subscribed ? "True" : "False");
}

void PushObserver::permissionObserver(const sdk::PermissionStateChanges& change) {
    log::info("PERMISSION stateChanges.from.status: {}", sdk::permissionStatusName(change.fromStatus));
    log::info("PERMISSION stateChanges.to.status: {}", sdk::permissionStatusName(change.toStatus));
}

void PushObserver::emailSubscriptionObserver(const sdk::EmailSubscriptionStateChanges& change) {
    log::info("EMAIL stateChanges.from.status: {}, {}", change.from.emailUserId, change.from.emailAddress);
    log::info("EMAIL stateChanges.to.status: {}, {}", change.to.emailUserId, change.to.emailAddress);
}

void PushObserver::HandleNotificationReceived(const sdk::Notification& notification) {
    const auto& p = notification.payload;
    log::info("{}", p.body);
    log::info("displayType: {}", sdk::displayTypeName(notification.displayType));
    // The additional data is optional, so it is tested before dump() dereferences it; a
    // notification without it gets a different log line.
    if (p.additionalData)
        log::info("[HandleNotificationReceived] message {}, additionalData: {}", p.body, p.additionalData->dump());
    else
        log::info("[HandleNotificationReceived] Additional Data == null");
}

void PushObserver::HandleNotificationOpened(const sdk::NotificationOpenedResult& opened) {
    const auto& p = opened.notification.payload;
    log::info("{}", p.body);
    if (p.additionalData)
        log::info("[HandleNotificationOpened] message {}, additionalData: {}", p.body, p.additionalData->dump());
    else
        log::info("[HandleNotificationOpened] Additional Data == null");
}

void PushNotification::start() {
    auto& push = sdk::Sdk::get().push();
    push.StartInit(pushAppID).HandleNotificationOpened(&PushNotification::HandleNotificationOpened).EndInit();
    push.SetInFocusDisplaying(sdk::DisplayType::Notification);
    // The ads facade is used only for its debug switch. It may not exist yet, in which case the
    // message is left out and the push set-up above is unaffected.
    AdsManager* ads = AdsManager::Instance.get();
    if (ads && ads->ShowDebugLogs) log::info("Push notification service initialised");
}

}  // namespace zel
