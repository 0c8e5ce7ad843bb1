/*
 * Creates a service when its accessor is first called and drives those that exist. In pump() ads,
 * remote config and push put their due callbacks into one shared batch, which the worker runs
 * while the caller waits. Analytics stays outside that path: it is flushed at frame end, committed
 * on pause and checkpointed after a scene load.
 */
#include "platform/sdk/sdk.h"

#include "platform/app/report.h"

namespace zel::sdk {

Sdk::Sdk(World& world) : world_(world), dispatcher_(world.service<MainThreadDispatcher>()) {}

Sdk::~Sdk() {
    // Callbacks captured by pending work must not outlive the services they belong to.
    batch_.clear();
    if (analytics_) analytics_->flush();
}

Sdk& Sdk::get() { return World::current().service<Sdk>(); }

AdNetwork& Sdk::ads() {
    if (!ads_) ads_ = std::make_unique<LocalAdNetwork>();
    return *ads_;
}
Analytics& Sdk::analytics() {
    if (!analytics_) analytics_ = std::make_unique<LocalAnalytics>();
    return *analytics_;
}
RemoteConfig& Sdk::remoteConfig() {
    if (!remote_) remote_ = std::make_unique<LocalRemoteConfig>();
    return *remote_;
}
PushService& Sdk::push() {
    if (!push_) push_ = std::make_unique<LocalPushService>();
    return *push_;
}

void Sdk::pump() {
    double now = world_.time().realtime;
    // This order decides the order of callbacks due in the same frame: ads, then remote config,
    // then push.
    if (ads_) ads_->tick(now, batch_);
    if (remote_) remote_->tick(now, batch_);
    if (push_) push_->tick(now, batch_);
    worker_.run(batch_);
}

void Sdk::onFrameEnd() {
    if (analytics_) analytics_->flush();
}

void Sdk::onApplicationPause(bool paused) {
    if (paused && analytics_) analytics_->commit();
}

void Sdk::onSceneLoaded() {
    // Null before first use and also when another implementation is installed; both skip the
    // checkpoint.
    if (auto* a = localAnalytics()) a->checkpoint();
}

}  // namespace zel::sdk

// This run's analytics event names, in order (replaces the runtime's empty list).
ZEL_REPORT_SECTION("events") {
    nlohmann::json names = nlohmann::json::array();
    if (auto* s = world.findService<zel::sdk::Sdk>()) {
        if (auto* a = s->localAnalytics()) {
            for (auto& n : a->eventNames()) names.push_back(n);
        }
    }
    return names;
}
