#pragma once
// The ads facade: the one place through which the game requests, shows and hides adverts and
// logs analytics events. One instance lives for the whole run (later copies destroy
// themselves); others reach it through AdsManager::Instance. It also starts the analytics and
// remote-configuration services and copies the remote values into its three tables.
//
// Its settings (application id, unit ids, banner anchor, switches, remote-configuration tables)
// are fields of the object in the start scene, overridden by the settings file "ads"
// (assets/config/ads.json, itself overridable from the data directory).
//
// Threads: SDK events arrive on a worker thread. The handlers set the slot flags (atomics) and
// write log lines there; everything else they do (retries, new requests, the reward hand-off)
// is queued on the main-thread dispatcher. Remote-configuration continuations run on the main
// thread too.
#include "platform/core/component.h"
#include "platform/sdk/ads.h"
#include "platform/sdk/dispatcher.h"
#include "platform/sdk/remote_config.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zel {

struct FloatValues {
    std::string Name;
    float value = 0;
    float defaultValue = 0;
};
struct StringValues {
    std::string Name;
    std::string value;
    std::string defaultValue;
};
struct BoleanValues {
    std::string Name;
    bool value = false;
    bool defaultValue = false;
};

class AdsManager : public Component {
public:
    using DependencyStatus = sdk::DependencyStatus;
    using AdPosition = sdk::AdPosition;

    DependencyStatus dependencyStatus = DependencyStatus::UnavailableOther;
    static inline Ref<AdsManager> Instance;

    // Settings.
    std::string AdsAppID;
    AdPosition BannerAdPosition = AdPosition::Top;
    std::string BannerAdID;
    std::string InterstitialMediationID;
    std::string InterstitialLoadingID;
    std::string InterstitialDelayedID;
    std::string RewardedVideoAdID;
    std::string RectBannerAdID;
    bool IsShowTestAds = false;
    bool ShowDebugLogs = false;

    // Slot state. Written by SDK handlers on a worker thread, read on the main thread.
    std::atomic<bool> isVideoCompleted{false};
    std::atomic<bool> isRectBannerAdLoaded{false};
    std::atomic<bool> isRewardedVideoAdLoaded{false};
    std::atomic<bool> isBannerAdLoaded{false};
    std::atomic<bool> isBannerShown{false};

    std::shared_ptr<sdk::Ad> myBannerView;
    std::shared_ptr<sdk::Ad> myInterstitialMediationAd, myInterstitialLoadingAd, myInterstitialDelayedAd;
    std::shared_ptr<sdk::Ad> rewardedAd;
    std::shared_ptr<sdk::Ad> myRectBannerView;

    // Remote configuration.
    std::vector<FloatValues> _FloatValues;
    std::vector<StringValues> _StringValues;
    std::vector<BoleanValues> _BoleanValues;
    std::string delayed_Interstitial_key = "delay_gamename";
    float delayed_Interstitial_value = 0;
    // Start of the delayed interstitial's current interval, seconds of the real-time clock.
    static inline double m_StartTime = 0;

    // The settings file read at start-up ("" reads none).
    std::string settingsFile = "ads";

    AdsManager() = default;
    ~AdsManager() override;

    void awake() override;
    void start() override;
    void onDestroy() override;

    bool isBannerAdShown() const { return isBannerShown; }
    bool isRewardedVideoAvailable() const;
    void ShowBannerAd();
    void HideBannerAd();
    void ShowRectBannerAd();
    void HideRectBannerAd();
    void ShowInterstitialMediation();
    void ShowInterstitialLoading();
    void ShowInterstitialDelayed();
    void ShowRewardedVideoAd();
    void LogEvent(const std::string& name);
    void ShowMediationTestSuite() {}
    void ShowBannerReposition(AdPosition anchor);
    void moveBannerToBottom(bool isBottom);
    void HideBannerAdBottom();

    void RequestBannerAd();
    void RequestRectBannerAd();
    void RequestInterstitialMediation();
    void RequestInterstitialLoading();
    void RequestInterstitialDelayed();
    void RequestRewardedVideoAd();
    void OnRewardedVideoComplete();
    void OnRewardedVideoSkipped();

    Routine callRelevantRequest(std::string request);
    Routine callRelevantRequestImmediately(std::string request);

    // Remote configuration and analytics set-up.
    void ServicesInitialization();
    void FetchDataAsync();
    void FetchComplete(sdk::TaskStatus task);
    void getData();
    void DisplayAllKeys();
    static bool _isArrayNullOrEmpty(const std::vector<FloatValues>& a) { return a.empty(); }
    static bool _isArrayNullOrEmpty(const std::vector<StringValues>& a) { return a.empty(); }
    static bool _isArrayNullOrEmpty(const std::vector<BoleanValues>& a) { return a.empty(); }

    // Per slot: requests made and adverts shown (the run report's "ads").
    struct SlotCounts {
        int requests = 0;
        int shows = 0;
    };
    enum Slot { kBanner, kRectBanner, kMediation, kLoading, kDelayed, kRewarded, kSlotCount };
    static const char* slotName(int slot);
    SlotCounts counts[kSlotCount];

private:
    void debugLog(const std::string& line) const;
    void applySettings();
    void applyTestIds();
    void queue(std::function<void(AdsManager&)> fn);
    void subscribeBanner(sdk::Ad& ad, bool rect);
    void subscribeInterstitial(sdk::Ad& ad, int slot);
    void requestInterstitial(std::shared_ptr<sdk::Ad>& ad, const std::string& unit, int slot);
    void showInterstitial(std::shared_ptr<sdk::Ad>& ad, int slot);
    void closeStartupLoadingOverlay();
    void destroyAds();
    void onDependencies(DependencyStatus status);

    std::shared_ptr<sdk::CallQueue> mainThread_;
    bool initialised_ = false;
};

}  // namespace zel

// The developer screen's buttons. (Outside namespace zel, whose `test` names the test helpers.)
class test : public zel::Component {
public:
    void bannerShow();
    void bannerhide();
    void interstitialshow();
    void rewardedVideo();
    void ShowMediationTestSuite();
    void HandleMediationTestSuiteDismissed();
};
