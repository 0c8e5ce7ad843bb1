// The ads facade: start-up, the requests of each ad slot, showing and hiding them, the retries
// and the reward's hand-off to the main thread, and the run report's "ads" section. Analytics
// and the remote configuration: AdsManager_services.cpp; what a rewarded video pays:
// reward_routing.cpp.
#include "services/AdsManager.h"

#include "data/data_utility.h"
#include "platform/app/report.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/reflect/registry.h"
#include "platform/scene/config.h"
#include "platform/scene/scene_error.h"
#include "platform/scene/scene_manager.h"
#include "platform/sdk/sdk.h"
#include "platform/time/time.h"

namespace zel {

// The three records share one layout: a name, the current value and a default. Registering their
// fields lets the tables be read from a scene or a settings file.
ZEL_RECORD(FloatValues, "FloatValues") {
    t.field("Name", &FloatValues::Name);
    t.field("value", &FloatValues::value);
    t.field("defaultValue", &FloatValues::defaultValue);
}
ZEL_RECORD(StringValues, "StringValues") {
    t.field("Name", &StringValues::Name);
    t.field("value", &StringValues::value);
    t.field("defaultValue", &StringValues::defaultValue);
}
ZEL_RECORD(BoleanValues, "BoleanValues") {
    t.field("Name", &BoleanValues::Name);
    t.field("value", &BoleanValues::value);
    t.field("defaultValue", &BoleanValues::defaultValue);
}

// The names given here are looked up as text elsewhere: applySettings accepts a key only if it is
// a registered field, and the retries name the request methods as strings. Renaming an entry means
// changing those strings and the settings file too.
ZEL_COMPONENT(AdsManager, "AdsManager") {
    t.field("AdsAppID", &AdsManager::AdsAppID);
    t.field("BannerAdPosition", &AdsManager::BannerAdPosition);
    t.field("BannerAdID", &AdsManager::BannerAdID);
    t.field("InterstitialMediationID", &AdsManager::InterstitialMediationID);
    t.field("InterstitialLoadingID", &AdsManager::InterstitialLoadingID);
    t.field("InterstitialDelayedID", &AdsManager::InterstitialDelayedID);
    t.field("RewardedVideoAdID", &AdsManager::RewardedVideoAdID);
    t.field("RectBannerAdID", &AdsManager::RectBannerAdID);
    t.field("IsShowTestAds", &AdsManager::IsShowTestAds);
    t.field("ShowDebugLogs", &AdsManager::ShowDebugLogs);
    t.field("_FloatValues", &AdsManager::_FloatValues);
    t.field("_StringValues", &AdsManager::_StringValues);
    t.field("_BoleanValues", &AdsManager::_BoleanValues);
    t.field("delayed_Interstitial_key", &AdsManager::delayed_Interstitial_key);
    t.field("delayed_Interstitial_value", &AdsManager::delayed_Interstitial_value);
    // Registered so that a scene can choose another settings file; applySettings refuses this key
    // inside the file itself.
    t.field("settingsFile", &AdsManager::settingsFile);
    t.method("ShowBannerAd", &AdsManager::ShowBannerAd);
    t.method("HideBannerAd", &AdsManager::HideBannerAd);
    t.method("ShowRectBannerAd", &AdsManager::ShowRectBannerAd);
    t.method("HideRectBannerAd", &AdsManager::HideRectBannerAd);
    t.method("ShowInterstitialMediation", &AdsManager::ShowInterstitialMediation);
    t.method("ShowInterstitialLoading", &AdsManager::ShowInterstitialLoading);
    t.method("ShowInterstitialDelayed", &AdsManager::ShowInterstitialDelayed);
    t.method("ShowRewardedVideoAd", &AdsManager::ShowRewardedVideoAd);
    t.method("LogEvent", &AdsManager::LogEvent);
    t.method("ShowMediationTestSuite", &AdsManager::ShowMediationTestSuite);
    t.method("moveBannerToBottom", &AdsManager::moveBannerToBottom);
    t.method("HideBannerAdBottom", &AdsManager::HideBannerAdBottom);
    // The request methods and OnRewardedVideoComplete are started by name through Invoke, from the
    // failure and close handlers below.
    t.method("RequestBannerAd", &AdsManager::RequestBannerAd);
    t.method("RequestRectBannerAd", &AdsManager::RequestRectBannerAd);
    t.method("RequestInterstitialMediation", &AdsManager::RequestInterstitialMediation);
    t.method("RequestInterstitialLoading", &AdsManager::RequestInterstitialLoading);
    t.method("RequestInterstitialDelayed", &AdsManager::RequestInterstitialDelayed);
    t.method("RequestRewardedVideoAd", &AdsManager::RequestRewardedVideoAd);
    t.method("OnRewardedVideoComplete", &AdsManager::OnRewardedVideoComplete);
    t.method("callRelevantRequest", &AdsManager::callRelevantRequest);
    t.method("callRelevantRequestImmediately", &AdsManager::callRelevantRequestImmediately);
    t.method("DisplayAllKeys", &AdsManager::DisplayAllKeys);
}


// The names stand in the order of the Slot enum, so a new slot needs its name at the same
// position. A number outside 0 to kSlotCount - 1 gives "?" instead of reading past the array.
// These names are also the keys of the run report.
const char* AdsManager::slotName(int slot) {
    static const char* names[kSlotCount] = {"banner", "rect_banner", "interstitial_mediation",
                                            "interstitial_loading", "interstitial_delayed", "rewarded_video"};
    return slot >= 0 && slot < kSlotCount ? names[slot] : "?";
}

// Also covers an object that never went through onDestroy. After onDestroy the pointers are
// already empty and this does nothing.
AdsManager::~AdsManager() { destroyAds(); }

// The switch is tested here, so callers build their line even when logging is off.
void AdsManager::debugLog(const std::string& line) const {
    if (ShowDebugLogs) log::info("{}", line);
}

// Runs fn on the main thread, on this facade if it is still alive then.
void AdsManager::queue(std::function<void(AdsManager&)> fn) {
    Ref<AdsManager> self(this);
    // The callback owns its copy of fn and holds only a Ref to the facade. Both tests run when the
    // call is taken from the queue, because the facade can be destroyed between the push and that
    // moment; the call is then dropped silently.
    mainThread_->push([self, fn = std::move(fn)] {
        if (AdsManager* m = self.get()) {
            if (!m->isDestroyed()) fn(*m);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Start-up

namespace {
// Passed to readField wherever a value comes from a settings file. Such a file has no scene whose
// objects a reference could name, so an attempt to resolve one becomes an error for that key.
struct NoRefs : ReadContext {
    GameObject* resolve(const nlohmann::json&) override {
        throw FieldError("a settings file cannot refer to scene objects");
    }
};
}  // namespace

// The facade's settings file (assets/config/ads.json): each key one of its fields, read as the
// field reads it.
namespace {
// Builds the check for a list setting: the value is read into a throwaway AdsManager by the same
// code that later fills the real one, and a malformed value shows up as an exception. The scratch
// object is never awakened, so it neither becomes Instance nor requests adverts.
std::function<void(const nlohmann::json&)> asAdsField(const char* field) {
    return [field](const nlohmann::json& v) {
        AdsManager scratch;
        NoRefs ctx;
        readField(*TypeRegistry::instance().find(typeid(AdsManager)), static_cast<Component*>(&scratch), field, v, ctx);
    };
}
using Kind = ConfigKey::Kind;
}  // namespace

// The keys the file may hold and the form of each. The anchor must lie within 0 to 6, the same
// range applySettings tests again; the three tables pass 0, 0 and rely on their check function
// instead.
ZEL_CONFIG_FILE("ads", {{"AdsAppID", Kind::String},
                        {"BannerAdPosition", Kind::Integer, 0, 6},
                        {"BannerAdID", Kind::String},
                        {"RectBannerAdID", Kind::String},
                        {"InterstitialMediationID", Kind::String},
                        {"InterstitialLoadingID", Kind::String},
                        {"InterstitialDelayedID", Kind::String},
                        {"RewardedVideoAdID", Kind::String},
                        {"IsShowTestAds", Kind::Bool},
                        {"ShowDebugLogs", Kind::Bool},
                        {"_FloatValues", Kind::List, 0, 0, asAdsField("_FloatValues")},
                        {"_StringValues", Kind::List, 0, 0, asAdsField("_StringValues")},
                        {"_BoleanValues", Kind::List, 0, 0, asAdsField("_BoleanValues")},
                        {"delayed_Interstitial_key", Kind::String},
                        {"delayed_Interstitial_value", Kind::Number}});

// Lays the settings file over the values the object already has. Keys missing from the file keep
// the scene's value, and a file that cannot be loaded leaves all of them as they were.
void AdsManager::applySettings() {
    if (settingsFile.empty()) return;
    const std::string file = settingsFile + ".json";
    const nlohmann::json* j = nullptr;
    try {
        j = &Config::file(settingsFile);
    } catch (const std::exception& e) {
        log::error("ads settings: {}", e.what());
        return;
    }
    const TypeInfo* type = TypeRegistry::instance().of(*this);
    NoRefs ctx;
    for (auto& [key, value] : j->items()) {
        // settingsFile is a real field but is refused: the file has already been chosen and loaded
        // by the time its keys are read.
        if (!type || !type->field(key) || key == "settingsFile") {
            log::error("ads settings: {}: {}: not a setting of AdsManager", file, key);
            continue;
        }
        // Each key has its own try block, so one bad value is logged and the remaining keys are
        // still applied.
        try {
            readField(*type, static_cast<Component*>(this), key, value, ctx);
        } catch (const std::exception& e) {
            log::error("ads settings: {}: {}: {}", file, key, e.what());
        }
    }
    // Tested after the loop, so an anchor that came from the scene is covered as well as one from
    // the file. A value of 9, for example, is logged and replaced by Top.
    int pos = static_cast<int>(BannerAdPosition);
    if (pos < 0 || pos > 6) {
        log::error("ads settings: BannerAdPosition: {} is not an anchor code (0 to 6); using top", pos);
        BannerAdPosition = AdPosition::Top;
    }
}

// Overwrites the application id and the unit ids, whatever the scene or the file gave. Both
// banners share one test id and the three interstitials share another.
void AdsManager::applyTestIds() {
    AdsAppID = sdk::test_ids::App;
    BannerAdID = sdk::test_ids::Banner;
    RectBannerAdID = sdk::test_ids::Banner;
    InterstitialMediationID = sdk::test_ids::Interstitial;
    InterstitialLoadingID = sdk::test_ids::Interstitial;
    InterstitialDelayedID = sdk::test_ids::Interstitial;
    RewardedVideoAdID = sdk::test_ids::Rewarded;
}

// The order matters: the settings file can turn IsShowTestAds on or off, the test ids must replace
// the configured ones, and only then is AdsAppID final and handed to the SDK.
void AdsManager::awake() {
    // A later copy removes its own game object and leaves with initialised_ still false, which
    // makes its start() do nothing.
    if (Instance && Instance.get() != this) {
        world().destroy(gameObject());
        return;
    }
    bool first = !Instance;
    Instance = Ref<AdsManager>(this);
    world().dontDestroyOnLoad(gameObject());
    // The delayed interstitial's interval is counted from here, so its first showing has to wait
    // for the full delay as well.
    if (first) m_StartTime = ::zel::Time::realtimeSinceStartup();
    // Must be set before the first advert is requested, since the SDK handlers push their work to
    // it through queue().
    mainThread_ = sdk::Sdk::get().dispatcher().queue();
    applySettings();
    if (IsShowTestAds) applyTestIds();
    sdk::Sdk::get().ads().Initialize(AdsAppID);
    initialised_ = true;
}

// Makes the first request for five of the six slots. The delayed interstitial is left out:
// ShowInterstitialDelayed requests it when it finds none loaded.
void AdsManager::start() {
    if (!initialised_) return;
    // A failure while starting analytics or remote configuration is only logged, so the adverts
    // are still requested.
    try {
        ServicesInitialization();
    } catch (const std::exception& e) {
        debugLog(std::string("Exception Generated") + e.what());
    }
    RequestBannerAd();
    RequestInterstitialMediation();
    RequestInterstitialLoading();
    RequestRewardedVideoAd();
    RequestRectBannerAd();
}

void AdsManager::destroyAds() {
    // The list holds the addresses of the members, so reset() empties the members themselves and
    // not copies. That is what makes a second call harmless.
    for (auto* ad : {&myBannerView, &myRectBannerView, &myInterstitialMediationAd, &myInterstitialLoadingAd,
                     &myInterstitialDelayedAd, &rewardedAd}) {
        if (*ad) (*ad)->Destroy();
        ad->reset();
    }
}

void AdsManager::onDestroy() {
    destroyAds();
    // A destroyed duplicate must not clear the pointer to the instance that lives on.
    if (Instance.get() == this) Instance = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Requests

void AdsManager::subscribeBanner(sdk::Ad& ad, bool rect) {
    AdsManager* self = this;  // handlers run only while the ad lives, and the ad dies with us
    if (rect) {
        // The flag is set directly on the SDK's thread, which is allowed because it is atomic.
        // Loading does not show the banner; that takes a call of ShowRectBannerAd.
        ad.events.OnAdLoaded = [self] {
            self->isRectBannerAdLoaded = true;
            self->debugLog("HandleAdLoaded event received");
        };
        ad.events.OnAdFailedToLoad = [self](const std::string& msg) {
            self->isRectBannerAdLoaded = false;
            // The routine waits five seconds and then invokes the request, so a failing network is
            // not asked again at once. Each new failure schedules the next try, with no upper
            // limit.
            self->queue([](AdsManager& m) { m.StartRoutine(m.callRelevantRequest("RequestRectBannerAd")); });
            self->debugLog("HandleFailedToReceiveAd Rect Banner event received with message: " + msg);
        };
    } else {
        ad.events.OnAdLoaded = [self] {
            self->isBannerAdLoaded = true;
            self->debugLog("HandleAdLoaded event received");
        };
        ad.events.OnAdFailedToLoad = [self](const std::string& msg) {
            self->isBannerAdLoaded = false;
            // The scheduler belongs to the main thread: the retry is scheduled from there.
            self->queue([](AdsManager& m) { m.Invoke("RequestBannerAd", 5); });
            self->debugLog("HandleFailedToReceiveAd event received with message: " + msg);
        };
    }
    ad.events.OnAdOpening = [self] { self->debugLog("HandleAdOpened event received"); };
    ad.events.OnAdClosed = [self] { self->debugLog("HandleAdClosed event received"); };
    ad.events.OnAdLeavingApplication = [self] { self->debugLog("HandleAdLeavingApplication event received"); };
}

// Replaces the banner with a new one that loads hidden. Handlers are attached before LoadAd so
// that no early event is missed. A retry after a failure also comes through here, so the banner
// stays hidden until ShowBannerAd is called.
void AdsManager::RequestBannerAd() {
    auto& net = sdk::Sdk::get().ads();
    if (myBannerView) myBannerView->Destroy();
    myBannerView = net.CreateBanner(BannerAdID, sdk::AdSize::Banner(), BannerAdPosition);
    subscribeBanner(*myBannerView, false);
    ++counts[kBanner].requests;
    myBannerView->LoadAd(sdk::AdRequest{});
    isBannerShown = false;
    myBannerView->Hide();
}

void AdsManager::RequestRectBannerAd() {
    auto& net = sdk::Sdk::get().ads();
    if (myRectBannerView) myRectBannerView->Destroy();  // the replaced banner must leave the screen
    // The size and corner are fixed here; BannerAdPosition affects only the other banner.
    myRectBannerView = net.CreateBanner(RectBannerAdID, sdk::AdSize{240, 200}, AdPosition::TopLeft);
    subscribeBanner(*myRectBannerView, true);
    ++counts[kRectBanner].requests;
    myRectBannerView->LoadAd(sdk::AdRequest{});
    myRectBannerView->Hide();
}

void AdsManager::subscribeInterstitial(sdk::Ad& ad, int slot) {
    AdsManager* self = this;
    // Both tables are indexed by Slot: mediation is 2, loading 3 and delayed 4, and the empty
    // entries stand for the two banners. A slot outside 2 to 4 must not be passed in.
    static const char* failText[] = {"", "", "HandleFailedToReceiveAd Mediated Interstitial event received with message: ",
                                     "HandleFailedToReceiveAd Loading Interstitial event received with message: ",
                                     "HandleFailedToReceiveAd DelayedInterstitial event received with message: "};
    static const char* requestName[] = {"", "", "RequestInterstitialMediation", "RequestInterstitialLoading",
                                        "RequestInterstitialDelayed"};
    ad.events.OnAdLoaded = [self] { self->debugLog("HandleAdLoaded event received"); };
    ad.events.OnAdFailedToLoad = [self, slot](const std::string& msg) {
        // Copied into a std::string so that the queued callback owns the name it passes on.
        std::string request = requestName[slot];
        self->queue([request](AdsManager& m) { m.StartRoutine(m.callRelevantRequest(request)); });
        self->debugLog(failText[slot] + msg);
    };
    ad.events.OnAdOpening = [self] {
        self->debugLog("HandleAdOpened event received");
        self->queue([](AdsManager& m) { m.LogEvent("interstitial_clicked"); });
    };
    ad.events.OnAdClosed = [self, slot] {
        // The next advert is requested from the main thread. Requesting destroys and replaces the
        // advert that raised this event, so it is not done inside the handler itself.
        self->queue([slot](AdsManager& m) {
            if (slot == kLoading) {
                // The start-up overlay goes away when the loading interstitial is closed, before
                // the next one is requested.
                m.closeStartupLoadingOverlay();
                m.RequestInterstitialLoading();
            } else if (slot == kMediation) {
                m.RequestInterstitialMediation();
            } else {
                m.RequestInterstitialDelayed();
            }
            m.debugLog("HandleAdClosed event received");
        });
    };
    ad.events.OnAdLeavingApplication = [self] { self->debugLog("HandleAdLeavingApplication event received"); };
}

// Here ad is a reference to the facade's own member, so the assignment replaces the stored advert.
// Handlers come before LoadAd, and the request is counted whether or not it succeeds.
void AdsManager::requestInterstitial(std::shared_ptr<sdk::Ad>& ad, const std::string& unit, int slot) {
    if (ad) ad->Destroy();  // the replaced ad raises nothing more
    ad = sdk::Sdk::get().ads().CreateInterstitial(unit);
    subscribeInterstitial(*ad, slot);
    ++counts[slot].requests;
    ad->LoadAd(sdk::AdRequest{});
}

void AdsManager::RequestInterstitialMediation() {
    requestInterstitial(myInterstitialMediationAd, InterstitialMediationID, kMediation);
    debugLog("Requested Interstitial Mediation");
}
void AdsManager::RequestInterstitialLoading() {
    requestInterstitial(myInterstitialLoadingAd, InterstitialLoadingID, kLoading);
    debugLog("Requested Interstitial Loading");
}
void AdsManager::RequestInterstitialDelayed() {
    requestInterstitial(myInterstitialDelayedAd, InterstitialDelayedID, kDelayed);
    debugLog("Requested Interstitial Delayed");
}

// Makes a fresh rewarded advert and wires its outcome. Earning the reward and closing the video
// are separate events: the first only sets isVideoCompleted, and the second decides between paying
// and skipping.
void AdsManager::RequestRewardedVideoAd() {
    // Cleared first, so ShowRewardedVideoAd does nothing until the new advert reports that it has
    // loaded.
    isRewardedVideoAdLoaded = false;
    if (rewardedAd) rewardedAd->Destroy();
    rewardedAd = sdk::Sdk::get().ads().CreateRewarded(RewardedVideoAdID);
    AdsManager* self = this;
    auto& ev = rewardedAd->events;
    ev.OnAdLoaded = [self] {
        self->isRewardedVideoAdLoaded = true;
        self->debugLog("HandleRewardBasedVideoLoaded event received");
    };
    ev.OnAdFailedToLoad = [self](const std::string& msg) {
        self->isRewardedVideoAdLoaded = false;
        self->queue([](AdsManager& m) { m.StartRoutine(m.callRelevantRequest("RequestRewardedVideoAd")); });
        self->debugLog("HandleRewardBasedVideoFailedToLoad event received with message: " + msg);
    };
    // An advert that could not be shown is replaced in the same way as one that failed to load,
    // after five seconds.
    ev.OnAdFailedToShow = [self](const std::string&) {
        self->isRewardedVideoAdLoaded = false;
        self->queue([](AdsManager& m) { m.StartRoutine(m.callRelevantRequest("RequestRewardedVideoAd")); });
    };
    // Nothing is paid here, as this runs on the SDK's thread; the flag is read on the main thread
    // once the video closes.
    ev.OnUserEarnedReward = [self](const sdk::Reward&) { self->isVideoCompleted = true; };
    ev.OnAdClosed = [self] {
        self->isRewardedVideoAdLoaded = false;
        self->queue([](AdsManager& m) {
            // The next video is requested before the outcome is handled. This leaves
            // isVideoCompleted alone, so the test below still sees the result of the video just
            // closed.
            m.RequestRewardedVideoAd();
            if (m.isVideoCompleted) {
                m.StartRoutine(m.callRelevantRequestImmediately("OnRewardedVideoComplete"));
                // Cleared after the hand-off has started, so one earned reward is paid once.
                m.isVideoCompleted = false;
            } else {
                m.OnRewardedVideoSkipped();
            }
            m.debugLog("HandleRewardBasedVideoClosed event received");
        });
    };
    ++counts[kRewarded].requests;
    rewardedAd->LoadAd(sdk::AdRequest{});
    debugLog("Requested Rewarded Video Ad");
}

// ---------------------------------------------------------------------------------------------
// Show and hide

bool AdsManager::isRewardedVideoAvailable() const { return rewardedAd && rewardedAd->IsLoaded(); }

// Shows the banner only if it has loaded. Otherwise it requests a new one, which arrives hidden,
// so the caller has to call again to see it.
void AdsManager::ShowBannerAd() {
    if (myBannerView && isBannerAdLoaded) {
        isBannerShown = true;
        myBannerView->Show();
        ++counts[kBanner].shows;
    } else {
        isBannerShown = false;
        RequestBannerAd();
    }
}

void AdsManager::HideBannerAd() {
    if (myBannerView) {
        isBannerShown = false;
        myBannerView->Hide();
    }
}

void AdsManager::ShowRectBannerAd() {
    if (isRectBannerAdLoaded && myRectBannerView) {
        myRectBannerView->Show();
        ++counts[kRectBanner].shows;
    }
}

void AdsManager::HideRectBannerAd() {
    if (myRectBannerView) myRectBannerView->Hide();
}

// Shows the advert if it is ready and otherwise requests one for a later call; nothing appears by
// itself when that load finishes. Only the mediation and loading slots come through here, so the
// last branch can only mean loading.
void AdsManager::showInterstitial(std::shared_ptr<sdk::Ad>& ad, int slot) {
    if (ad && ad->IsLoaded()) {
        ad->Show();
        ++counts[slot].shows;
        LogEvent("interstitial_showed");
    } else if (slot == kMediation) {
        RequestInterstitialMediation();
    } else {
        RequestInterstitialLoading();
    }
}

void AdsManager::ShowInterstitialMediation() { showInterstitial(myInterstitialMediationAd, kMediation); }
void AdsManager::ShowInterstitialLoading() { showInterstitial(myInterstitialLoadingAd, kLoading); }

// Shows at most one advert per delayed_Interstitial_value seconds of real time. With a delay of 30
// and m_StartTime at 100, a call at 120 does nothing, while a call at 130 shows the advert and
// moves m_StartTime to 130. The default delay of 0 never holds one back.
void AdsManager::ShowInterstitialDelayed() {
    if (myInterstitialDelayedAd && myInterstitialDelayedAd->IsLoaded()) {
        double now = ::zel::Time::realtimeSinceStartup();
        // Too early: the loaded advert is kept for a later call and the interval is not restarted.
        if (now - m_StartTime < delayed_Interstitial_value) return;
        myInterstitialDelayedAd->Show();
        ++counts[kDelayed].shows;
        m_StartTime = now;
        LogEvent("interstitial_showed");
    } else {
        RequestInterstitialDelayed();
    }
}

void AdsManager::ShowRewardedVideoAd() {
    // Forgets any earlier result, so only a reward earned during this showing counts when the
    // video closes.
    isVideoCompleted = false;
    if (isRewardedVideoAdLoaded && rewardedAd) {
        rewardedAd->Show();
        ++counts[kRewarded].shows;
        LogEvent("rewarded_showed");
    }
}

// The anchor is given when a banner is created, so moving it means destroying the old banner and
// loading another. BannerAdPosition is not changed, and a later RequestBannerAd goes back to the
// configured anchor.
void AdsManager::ShowBannerReposition(AdPosition anchor) {
    if (myBannerView) myBannerView->Destroy();
    myBannerView = sdk::Sdk::get().ads().CreateBanner(BannerAdID, sdk::AdSize::Banner(), anchor);
    subscribeBanner(*myBannerView, false);
    ++counts[kBanner].requests;
    myBannerView->LoadAd(sdk::AdRequest{});
}

void AdsManager::moveBannerToBottom(bool isBottom) { ShowBannerReposition(isBottom ? AdPosition::Bottom : AdPosition::Top); }

void AdsManager::HideBannerAdBottom() {
    if (myBannerView) myBannerView->Hide();
}

// An analytics exception ends here as a debug line, so it cannot interrupt the showing of an
// advert or any other caller.
void AdsManager::LogEvent(const std::string& name) {
    try {
        sdk::Sdk::get().analytics().LogEvent(name);
        debugLog("Logging an Event: " + name);
    } catch (const std::exception& e) {
        debugLog(std::string("Exception Generated") + e.what());
    }
}

// ---------------------------------------------------------------------------------------------
// Retries and the reward hand-off

Routine AdsManager::callRelevantRequest(std::string request) {
    co_await wait::seconds(5);
    // Drops a call of the same name that is still pending, so that it and the new one do not both
    // run.
    CancelInvoke(request);
    Invoke(request, 0);
    debugLog("calling " + request);
}

// The same hand-off without the five-second pause, used for the reward. It still goes through the
// scheduler, so the payment does not run inside the close callback.
Routine AdsManager::callRelevantRequestImmediately(std::string request) {
    co_await wait::seconds(0);
    CancelInvoke(request);
    Invoke(request, 0);
    debugLog("calling " + request);
}

void AdsManager::OnRewardedVideoComplete() {
    // The store's method is called by its name; without a live data_utility nothing is called.
    if (data_utility* store = data_utility::instance.get()) callMethod(*store, "Reward_videoAd");
}

void AdsManager::OnRewardedVideoSkipped() { debugLog("On Rewarded Video Skipped"); }

namespace {
// Adds nothing to WriteContext; it exists to write the one reference field that
// closeStartupLoadingOverlay reads.
struct IdRefs : WriteContext {};
}  // namespace

// The main menu's start-up loading overlay (Menu_Manager.StrtLoading), found by name through
// the registry so that the facade needs nothing of the menu's code.
void AdsManager::closeStartupLoadingOverlay() {
    auto* scenes = world().findService<SceneManager>();
    // The loading interstitial can also be closed in another scene, where there is no start-up
    // overlay to hide.
    if (!scenes || scenes->activeSceneName() != "Menu") return;
    for (GameObject* go : world().objects()) {
        Component* menu = go->GetComponentByTypeName("Menu_Manager");
        if (!menu) continue;
        const TypeInfo* type = TypeRegistry::instance().of(*menu);
        const FieldInfo* field = type ? type->field("StrtLoading") : nullptr;
        if (!field) return;
        IdRefs ctx;
        // The reference is read by writing the field out as JSON and taking the object's id from
        // it. With {"ref": 42}, the loop below deactivates the object whose instanceId is 42; a
        // value without "ref" ends the search.
        nlohmann::json ref = field->write(static_cast<const Component*>(menu), ctx);
        if (!ref.is_object() || !ref.contains("ref")) return;
        auto id = ref["ref"].get<uint64_t>();
        for (GameObject* o : world().objects()) {
            if (o->instanceId() == id) o->SetActive(false);
        }
        // Only the first Menu_Manager found is considered.
        return;
    }
}

}  // namespace zel

// Developer screen

ZEL_COMPONENT(::test, "test") {
    t.method("bannerShow", &::test::bannerShow);
    t.method("bannerhide", &::test::bannerhide);
    t.method("interstitialshow", &::test::interstitialshow);
    t.method("rewardedVideo", &::test::rewardedVideo);
    t.method("ShowMediationTestSuite", &::test::ShowMediationTestSuite);
    t.method("HandleMediationTestSuiteDismissed", &::test::HandleMediationTestSuiteDismissed);
}


// Like the other buttons that reach the facade, it looks up Instance on each press and does
// nothing when there is none.
void ::test::bannerShow() {
    if (auto* m = zel::AdsManager::Instance.get()) m->ShowBannerAd();
}
void ::test::bannerhide() {
    if (auto* m = zel::AdsManager::Instance.get()) m->HideBannerAd();
}
void ::test::interstitialshow() {
    if (auto* m = zel::AdsManager::Instance.get()) m->ShowInterstitialMediation();
}
void ::test::rewardedVideo() {
    if (auto* m = zel::AdsManager::Instance.get()) m->ShowRewardedVideoAd();
}
void ::test::ShowMediationTestSuite() {
    if (auto* m = zel::AdsManager::Instance.get()) m->ShowMediationTestSuite();
}
void ::test::HandleMediationTestSuiteDismissed() { zel::log::info("HandleMediationTestSuiteDismissed event received"); }

ZEL_REPORT_SECTION("ads") {
    using zel::AdsManager;
    AdsManager* m = AdsManager::Instance.get();
    // Without a facade there are no figures to give, so the section returns no value.
    if (!m) return std::nullopt;
    nlohmann::json out = nlohmann::json::object();
    auto loaded = [](const std::shared_ptr<zel::sdk::Ad>& ad) { return ad && ad->IsLoaded(); };
    // The entries follow the order of the Slot enum, since the loop uses one index for flags,
    // counts and names. The banners and the rewarded video need both their own flag and the SDK's
    // IsLoaded; the interstitials have no flag.
    bool flags[AdsManager::kSlotCount] = {m->isBannerAdLoaded && loaded(m->myBannerView),
                                          m->isRectBannerAdLoaded && loaded(m->myRectBannerView),
                                          loaded(m->myInterstitialMediationAd),
                                          loaded(m->myInterstitialLoadingAd),
                                          loaded(m->myInterstitialDelayedAd),
                                          m->isRewardedVideoAdLoaded && loaded(m->rewardedAd)};
    for (int s = 0; s < AdsManager::kSlotCount; ++s) {
        // A slot comes out as, for example, "banner": {"loaded": true, "requests": 2, "shows": 1}.
        out[AdsManager::slotName(s)] = {{"loaded", flags[s]}, {"requests", m->counts[s].requests}, {"shows", m->counts[s].shows}};
    }
    out["banner_shown"] = m->isBannerShown.load();
    return out;
}
