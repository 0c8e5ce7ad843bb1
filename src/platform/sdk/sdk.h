#pragma once
// The services of the world: ad network, analytics, remote configuration and push, with the
// worker their callbacks run on and the main-thread dispatcher. Each service is created on
// first use (nothing is read or started before the game asks for it); tests may install their
// own implementations first.
//
// Frame hooks: at the start of the frame the dispatcher runs what was queued, then each
// service's due callbacks run on the worker; at the end of the frame the analytics rows of the
// frame are written. The run report's "events" section lists this run's analytics event names.
#include "platform/core/world.h"
#include "platform/sdk/ads.h"
#include "platform/sdk/analytics.h"
#include "platform/sdk/dispatcher.h"
#include "platform/sdk/push.h"
#include "platform/sdk/remote_config.h"
#include "platform/sdk/worker.h"

#include <memory>

namespace zel::sdk {

class Sdk : public WorldService {
public:
    explicit Sdk(World& world);
    ~Sdk() override;

    static Sdk& get();  // of the current world

    MainThreadDispatcher& dispatcher() { return dispatcher_; }
    AdNetwork& ads();
    Analytics& analytics();
    RemoteConfig& remoteConfig();
    PushService& push();
    // The implementations, when they are the local ones (else nullptr).
    LocalAdNetwork* localAds() { return dynamic_cast<LocalAdNetwork*>(ads_.get()); }
    LocalAnalytics* localAnalytics() { return dynamic_cast<LocalAnalytics*>(analytics_.get()); }
    LocalRemoteConfig* localRemoteConfig() { return dynamic_cast<LocalRemoteConfig*>(remote_.get()); }
    LocalPushService* localPush() { return dynamic_cast<LocalPushService*>(push_.get()); }
    bool analyticsStarted() const { return analytics_ != nullptr; }

    void setAds(std::unique_ptr<AdNetwork> a) { ads_ = std::move(a); }
    void setAnalytics(std::unique_ptr<Analytics> a) { analytics_ = std::move(a); }
    void setRemoteConfig(std::unique_ptr<RemoteConfig> r) { remote_ = std::move(r); }
    void setPush(std::unique_ptr<PushService> p) { push_ = std::move(p); }

    std::thread::id workerThread() const { return worker_.threadId(); }

    // Runs the services' due callbacks now (the frame hook does this; tests may too).
    void pump();
    void onFrameStart() override { pump(); }
    void onFrameEnd() override;
    void onSceneLoaded() override;
    void onApplicationPause(bool paused) override;

private:
    World& world_;
    MainThreadDispatcher& dispatcher_;
    SdkWorker worker_;
    std::unique_ptr<AdNetwork> ads_;
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<RemoteConfig> remote_;
    std::unique_ptr<PushService> push_;
    EventBatch batch_;
};

}  // namespace zel::sdk
