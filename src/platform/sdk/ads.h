#pragma once
// The ad network: banner views, interstitials and rewarded ads created with unit ids, loaded
// with a plain request, shown and hidden. Every event is raised on a worker thread (see
// worker.h); handlers that touch game state hand the work to the main-thread dispatcher.
//
// The local network (LocalAdNetwork) behaves like a real one: each load takes the unit's
// latency and fills at the unit's rate; an advert on screen is a full-screen overlay whose close
// control "AdClose" may be clicked once the advert is closable; a rewarded video pays its reward
// only when it has played to its end. Banners are overlay rectangles at their anchor.
#include "platform/sdk/worker.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zel::sdk {

// Banner anchors, codes 0 to 6.
enum class AdPosition { Top = 0, Bottom = 1, TopLeft = 2, TopRight = 3, BottomLeft = 4, BottomRight = 5, Center = 6 };

struct AdSize {
    int width = 320;
    int height = 50;
    static AdSize Banner() { return {320, 50}; }
};

enum class AdKind { Banner, Interstitial, Rewarded };

// A plain ad request: no targeting, keywords or extras.
struct AdRequest {};

struct Reward {
    std::string Type;
    double Amount = 0;
};

// Subscribe before loading. Each may be empty.
struct AdEvents {
    std::function<void()> OnAdLoaded;
    std::function<void(const std::string& message)> OnAdFailedToLoad;
    std::function<void()> OnAdOpening;
    std::function<void()> OnAdClosed;
    std::function<void()> OnAdLeavingApplication;
    std::function<void(const std::string& message)> OnAdFailedToShow;
    std::function<void(const Reward&)> OnUserEarnedReward;
};

class Ad {
public:
    virtual ~Ad() = default;
    virtual AdKind kind() const = 0;
    virtual const std::string& unitId() const = 0;
    AdEvents events;

    virtual void LoadAd(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    // Interstitials and rewarded ads: full screen. Banners: made visible.
    virtual void Show() = 0;
    virtual void Hide() = 0;     // banners
    virtual void Destroy() = 0;  // no further events; a banner leaves the screen
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    virtual void Initialize(const std::string& appId) = 0;
    virtual std::shared_ptr<Ad> CreateBanner(const std::string& unitId, AdSize size, AdPosition position) = 0;
    virtual std::shared_ptr<Ad> CreateInterstitial(const std::string& unitId) = 0;
    virtual std::shared_ptr<Ad> CreateRewarded(const std::string& unitId) = 0;
    // Per frame, main thread: events that are due go into `batch` (run on the worker).
    virtual void tick(double now, EventBatch& batch) = 0;
};

// The local network's own test ids, which the test-ads switch swaps in.
namespace test_ids {
inline const std::string App = "zelvaro-local-test-app~0000000000";
inline const std::string Banner = "zelvaro-local-test/banner-0001";
inline const std::string Interstitial = "zelvaro-local-test/interstitial-0002";
inline const std::string Rewarded = "zelvaro-local-test/rewarded-0003";
}  // namespace test_ids

struct LocalUnitSettings {
    double fillRate = 1.0;
    double loadLatency = 0.5;
    std::string failureMessage = "No fill";
};

struct LocalAdSettings {
    double displaySeconds = 5;     // an interstitial closes itself after this (auto_close)
    double closableAfter = 3;      // "AdClose" answers from this time on
    double rewardedSeconds = 15;   // length of a rewarded video
    bool autoClose = true;         // close adverts without a click (headless runs)
    unsigned seed = 1;
    LocalUnitSettings defaults;
    std::map<std::string, LocalUnitSettings> units;
    const LocalUnitSettings& unit(const std::string& id) const;

    // Reads settings from `j`; throws std::runtime_error naming `file` and the key on bad values.
    static LocalAdSettings parse(const nlohmann::json& j, const std::string& file);
};

class LocalAdNetwork : public AdNetwork {
public:
    // Reads its settings from the settings file "ads_network" (assets/config/ads_network.json,
    // overridable from the data directory). Malformed settings are a start-up error naming the
    // file and key: it is logged at error level and every load then fails with that reason.
    LocalAdNetwork();
    explicit LocalAdNetwork(LocalAdSettings settings);
    ~LocalAdNetwork() override;

    void Initialize(const std::string& appId) override;
    std::shared_ptr<Ad> CreateBanner(const std::string& unitId, AdSize size, AdPosition position) override;
    std::shared_ptr<Ad> CreateInterstitial(const std::string& unitId) override;
    std::shared_ptr<Ad> CreateRewarded(const std::string& unitId) override;
    void tick(double now, EventBatch& batch) override;

    const std::string& appId() const { return appId_; }
    const std::string& settingsError() const { return settingsError_; }
    const LocalAdSettings& settings() const { return settings_; }
    // Loads started so far, per unit id.
    int loadsOf(const std::string& unitId) const;
    // Changes a unit's fill rate from now on (tools and tests).
    void setFillRate(const std::string& unitId, double rate);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
    LocalAdSettings settings_;
    std::string settingsError_;
    std::string appId_;
};

}  // namespace zel::sdk
