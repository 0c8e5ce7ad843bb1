/*
 * Simulates an advert network inside the game: loads succeed or fail by a seeded draw after a set
 * delay, and adverts are drawn as ordinary UI objects. Settings are read from JSON into
 * LocalAdSettings, then copied into a shared Impl that also holds the clock, the random generator
 * and the queue of raised events. An ad's calls change its own state and take their times from
 * that clock. LocalAdNetwork::tick moves the clock, lets each living ad finish loads, pay rewards
 * and close, then hands the queued events over as one batch. Nothing resolves or is delivered
 * without ticks.
 */
#include "platform/sdk/ads.h"

#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/scene/config.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

#include <mutex>
#include <random>
#include <stdexcept>
#include <vector>

namespace zel::sdk {

using nlohmann::json;

// ---------------------------------------------------------------------------------------------
// Settings

const LocalUnitSettings& LocalAdSettings::unit(const std::string& id) const {
    // A unit not listed gets the defaults. The result refers into this object, so it is good only
    // while the settings live and that entry stays.
    auto it = units.find(id);
    return it == units.end() ? defaults : it->second;
}

namespace {
// Being noreturn, it lets callers use the value right after their type check without an else
// branch.
[[noreturn]] void bad(const std::string& file, const std::string& key, const char* want) {
    throw std::runtime_error(file + ": " + key + ": expected " + want);
}
// An absent key gives `def`, while a present one must be a number within lo..hi, both ends
// included. `path` is a prefix with its final dot, so "default." and "fill_rate" are reported as
// "default.fill_rate".
double number(const json& j, const char* key, double def, const std::string& file, const std::string& path,
              double lo, double hi) {
    auto it = j.find(key);
    if (it == j.end()) return def;
    if (!it->is_number()) bad(file, path + key, "a number");
    double v = it->get<double>();
    // Written as a negated test so that NaN, which fails both comparisons, is rejected too.
    if (!(v >= lo && v <= hi)) bad(file, path + key, ("a number in " + std::to_string(lo) + ".." + std::to_string(hi)).c_str());
    return v;
}
// Starts from a copy of `def`, so a unit states only what differs. `path` must end in a dot, which
// is cut off when the value itself is wrong: "units.a." is reported as "units.a".
LocalUnitSettings parseUnit(const json& j, const LocalUnitSettings& def, const std::string& file, const std::string& path) {
    if (!j.is_object()) bad(file, path.substr(0, path.size() - 1), "an object");
    LocalUnitSettings u = def;
    u.fillRate = number(j, "fill_rate", def.fillRate, file, path, 0, 1);
    u.loadLatency = number(j, "load_latency", def.loadLatency, file, path, 0, 3600);
    if (auto it = j.find("failure_message"); it != j.end()) {
        if (!it->is_string()) bad(file, path + "failure_message", "a string");
        u.failureMessage = it->get<std::string>();
    }
    return u;
}
}  // namespace

LocalAdSettings LocalAdSettings::parse(const json& j, const std::string& file) {
    if (!j.is_object()) throw std::runtime_error(file + ": expected one JSON object");
    LocalAdSettings s;
    s.displaySeconds = number(j, "display_seconds", s.displaySeconds, file, "", 0, 3600);
    s.closableAfter = number(j, "closable_after_seconds", s.closableAfter, file, "", 0, 3600);
    s.rewardedSeconds = number(j, "rewarded_seconds", s.rewardedSeconds, file, "", 0, 3600);
    if (auto it = j.find("auto_close"); it != j.end()) {
        if (!it->is_boolean()) bad(file, "auto_close", "a bool");
        s.autoClose = it->get<bool>();
    }
    // The upper bound is the largest 32-bit unsigned value, so the cast cannot overflow.
    s.seed = static_cast<unsigned>(number(j, "seed", s.seed, file, "", 0, 4294967295.0));
    // Must come before "units", whose entries inherit from it. With a default fill_rate of 0.5, a
    // unit that sets only load_latency to 2 ends up with 0.5 and 2.
    if (auto it = j.find("default"); it != j.end()) s.defaults = parseUnit(*it, s.defaults, file, "default.");
    if (auto it = j.find("units"); it != j.end()) {
        if (!it->is_object()) bad(file, "units", "an object");
        for (auto& [id, u] : it->items()) s.units[id] = parseUnit(u, s.defaults, file, "units." + id + ".");
    }
    return s;
}

// The local network's settings file (assets/config/ads_network.json); a unit's settings are
// checked by the reader above.
namespace {
using Kind = ConfigKey::Kind;
// Checks one key by wrapping its value in an object of its own and running the full parser, whose
// result is dropped. The pointer `key` is captured as it is, so it must outlive the function, as a
// literal does.
std::function<void(const json&)> adsNetworkPart(const char* key) {
    return [key](const json& v) {
        try {
            LocalAdSettings::parse(json{{key, v}}, "ads_network.json");
        } catch (const std::runtime_error& e) {
            // Drops the file name the parser put in front: "ads_network.json: units: expected an
            // object" becomes "units: expected an object". Other messages pass unchanged.
            const std::string why = e.what(), file = "ads_network.json: ";
            throw std::runtime_error(why.rfind(file, 0) == 0 ? why.substr(file.size()) : why);
        }
    };
}
}  // namespace
// These ranges repeat the ones in LocalAdSettings::parse, so change both together.
ZEL_CONFIG_FILE("ads_network", {{"display_seconds", Kind::Number, 0, 3600},
                                {"closable_after_seconds", Kind::Number, 0, 3600},
                                {"rewarded_seconds", Kind::Number, 0, 3600},
                                {"auto_close", Kind::Bool},
                                {"seed", Kind::Integer, 0, 4294967295.0},
                                {"default", Kind::Object, 0, 0, adsNetworkPart("default")},
                                {"units", Kind::Object, 0, 0, adsNetworkPart("units")}});

// ---------------------------------------------------------------------------------------------
// Ads

namespace {

// A load goes from Loading to Loaded, or back to Idle when it fails. A full-screen ad goes on to
// Showing and Done, from where LoadAd can start again. Destroyed is final: loads and shows are
// refused and queued events are dropped.
enum class State { Idle, Loading, Loaded, Showing, Done, Destroyed };

// Declared early because Impl and LocalAd refer to each other.
struct LocalAd;

}  // namespace

// Owned by the network and only weakly held by the ads, so ads that outlive the network find it
// gone and do nothing.
struct LocalAdNetwork::Impl {
    LocalAdSettings settings;
    std::string settingsError;
    // One generator for all ads, so results depend on the seed and on the order in which loads
    // come due.
    std::mt19937 rng;
    // Time of the latest tick, 0 before the first. LoadAd and Show measure from it, not from the
    // moment of the call.
    double now = 0;
    // Weak, so whoever asked for an ad decides how long it lives. Expired entries are removed in
    // tick.
    std::vector<std::weak_ptr<LocalAd>> ads;
    EventBatch pending;  // raised by main-thread calls, delivered at the next tick
    std::map<std::string, int> loads;
};

namespace {

// The reference is cleared even when there is no world left to destroy the object in, and an empty
// one is accepted.
void destroyObject(Ref<GameObject>& go) {
    if (GameObject* g = go.get()) {
        if (World* w = World::currentOrNull()) w->destroy(*g);
    }
    go.reset();
}

ui::RectTransform& addRect(GameObject& go, Vector2 amin, Vector2 amax, Vector2 pivot, Vector2 pos, Vector2 size) {
    auto& rt = go.AddComponent<ui::RectTransform>();
    rt.setAnchors(amin, amax);
    rt.setPivot(pivot);
    rt.setAnchoredPosition(pos);
    rt.setSizeDelta(size);
    return rt;
}

// A centred label filling its parent, transparent to the pointer.
void addLabel(World& w, GameObject& parent, const char* name, const std::string& caption, int fontSize, Color color) {
    GameObject& label = w.createObject(name, &parent.transform());
    addRect(label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto& text = label.AddComponent<ui::Text>();
    text.raycastTarget = false;
    text.fontSize = fontSize;
    text.fontStyle = ui::FontStyle::Bold;
    text.color = color;
    text.alignment = ui::TextAlignment::MiddleCenter;
    text.text = caption;
}

// The point serves as both anchors and the pivot of the banner, which keeps it flush with its
// edge: BottomRight gives {1, 0}, the banner's own lower right corner on that of the screen.
Vector2 anchorOf(AdPosition p) {
    switch (p) {
        case AdPosition::Top: return {0.5f, 1.f};
        case AdPosition::Bottom: return {0.5f, 0.f};
        case AdPosition::TopLeft: return {0.f, 1.f};
        case AdPosition::TopRight: return {1.f, 1.f};
        case AdPosition::BottomLeft: return {0.f, 0.f};
        case AdPosition::BottomRight: return {1.f, 0.f};
        case AdPosition::Center: return {0.5f, 0.5f};
    }
    // Reached only by a value outside the enum, which is placed like Top.
    return {0.5f, 1.f};
}

// Must be owned by a shared_ptr, since raise and the click listeners take shared or weak
// references to the ad itself.
struct LocalAd : Ad, std::enable_shared_from_this<LocalAd> {
    std::weak_ptr<LocalAdNetwork::Impl> net;
    AdKind kind_;
    std::string unit_;
    AdSize size{};
    AdPosition position = AdPosition::Top;
    State state = State::Idle;
    // Not cleared when a later load fails, so a banner being refreshed keeps showing what it has.
    bool everLoaded = false;  // banners stay loaded once filled
    bool visible = false;     // banners
    bool rewardGiven = false;
    // Network time at which the current load resolves, used only while Loading.
    double due = 0;
    double shownAt = 0;
    // The root of whatever the ad has on screen: a banner's canvas or the full-screen overlay.
    Ref<GameObject> overlay;
    Ref<ui::Button> closeButton;

    LocalAd(std::weak_ptr<LocalAdNetwork::Impl> n, AdKind k, std::string unit) : net(std::move(n)), kind_(k), unit_(std::move(unit)) {}
    ~LocalAd() override { destroyObject(overlay); }

    AdKind kind() const override { return kind_; }
    const std::string& unitId() const override { return unit_; }

    // Queues an event for delivery on the worker at the next tick.
    template <typename F>
    void raise(F call) {
        auto n = net.lock();
        if (!n) return;
        // The strong reference keeps the ad alive until its event has been delivered, even if the
        // game drops it first.
        auto self = shared_from_this();
        n->pending.push_back([self, call] {
            // The state is tested on delivery, not when queued, so Destroy also silences events
            // already waiting.
            if (self->state != State::Destroyed) call(self->events);
        });
    }

    // Ignored while the ad is showing or destroyed. A call during a load restarts the wait and
    // counts again: with a latency of 2, calls at 10 and 11 resolve at 13.
    void LoadAd(const AdRequest&) override {
        auto n = net.lock();
        if (!n || state == State::Destroyed || state == State::Showing) return;
        state = State::Loading;
        due = n->now + n->settings.unit(unit_).loadLatency;
        ++n->loads[unit_];
    }

    // A banner still counts as loaded during a reload, whereas a full-screen ad does not until the
    // new load fills.
    bool IsLoaded() const override {
        if (kind_ == AdKind::Banner) return everLoaded && state != State::Destroyed;
        return state == State::Loaded;
    }

    void Show() override {
        auto n = net.lock();
        if (!n || state == State::Destroyed) return;
        if (kind_ == AdKind::Banner) {
            // Remembers the wish even before the first fill. The tick that fills the banner calls
            // updateBanner again and brings it up.
            visible = true;
            updateBanner();
            return;
        }
        if (state != State::Loaded) {
            // Only a rewarded ad reports being shown too early; an interstitial ignores the call.
            if (kind_ == AdKind::Rewarded)
                raise([](AdEvents& e) { if (e.OnAdFailedToShow) e.OnAdFailedToShow("The ad is not ready to be shown"); });
            return;
        }
        state = State::Showing;
        shownAt = n->now;
        // Reset for each showing, so a reloaded ad can pay its reward again, once.
        rewardGiven = false;
        makeOverlay();
        raise([](AdEvents& e) { if (e.OnAdOpening) e.OnAdOpening(); });
    }

    void Hide() override {
        if (kind_ != AdKind::Banner) return;
        visible = false;
        updateBanner();
    }

    void Destroy() override {
        state = State::Destroyed;
        visible = false;
        destroyObject(overlay);
    }

    // The state test gives one OnAdClosed per showing, whether the player or the timer closes it.
    void close() {
        if (state != State::Showing) return;
        state = State::Done;
        destroyObject(overlay);
        raise([](AdEvents& e) { if (e.OnAdClosed) e.OnAdClosed(); });
    }

    void onCloseClicked(const LocalAdSettings& s) {
        auto n = net.lock();
        if (!n || state != State::Showing) return;
        // Checks the delay again with the same tolerance as tick, so a click cannot close the ad
        // before the button is due to be enabled.
        if (n->now - shownAt + 1e-9 < s.closableAfter) return;
        close();
    }

    void tick(const LocalAdSettings& s, double now, std::mt19937& rng, const std::string& settingsError) {
        if (state == State::Loading && now + 1e-9 >= due) {
            const LocalUnitSettings& u = s.unit(unit_);
            // The draw lies in [0, 1) and the comparison is strict, so a rate of 0 never fills and
            // 1 always does. At 0.25 a draw of 0.2 fills and 0.25 does not. Unusable settings fail
            // the load without using up a draw.
            bool fill = settingsError.empty() && std::uniform_real_distribution<double>(0, 1)(rng) < u.fillRate;
            if (fill) {
                state = State::Loaded;
                everLoaded = true;
                raise([](AdEvents& e) { if (e.OnAdLoaded) e.OnAdLoaded(); });
                if (kind_ == AdKind::Banner) updateBanner();
            } else {
                state = State::Idle;
                std::string msg = settingsError.empty() ? u.failureMessage : settingsError;
                raise([msg](AdEvents& e) { if (e.OnAdFailedToLoad) e.OnAdFailedToLoad(msg); });
            }
        }
        if (state == State::Showing) {
            // The small addition absorbs rounding in summed times, so a 5 second limit is met at
            // 4.9999999999.
            double shown = now - shownAt + 1e-9;
            if (closeButton && shown >= s.closableAfter) closeButton->setInteractable(true);
            // The reward is queued before close, so the player's reward arrives ahead of
            // OnAdClosed. Closing by hand before rewardedSeconds earns nothing.
            if (kind_ == AdKind::Rewarded) {
                if (!rewardGiven && shown >= s.rewardedSeconds) {
                    rewardGiven = true;
                    raise([](AdEvents& e) { if (e.OnUserEarnedReward) e.OnUserEarnedReward(Reward{"coins", 1}); });
                    if (s.autoClose) close();
                }
            } else if (s.autoClose && shown >= s.displaySeconds) {
                close();
            }
        }
    }

    // Builds the objects the first time the banner is both wanted and filled, then only switches
    // them on and off. Without a world it builds nothing, and a later call tries again.
    void updateBanner() {
        bool want = visible && everLoaded && state != State::Destroyed;
        if (!want) {
            if (overlay) overlay->SetActive(false);
            return;
        }
        if (!overlay) {
            World* w = World::currentOrNull();
            if (!w) return;
            GameObject& root = w->createObject("AdBanner");
            // Keeps the banner through scene loads, which destroy unmarked objects.
            w->dontDestroyOnLoad(root);
            auto& canvas = root.AddComponent<ui::Canvas>();
            // Below the 1000 of the full-screen overlay.
            canvas.sortingOrder = 900;
            canvas.referenceResolution = {320.f * 4, 180.f * 4};
            addRect(root, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
            GameObject& rect = w->createObject("AdBannerRect", &root.transform());
            Vector2 a = anchorOf(position);
            addRect(rect, a, a, a, {0, 0}, {static_cast<float>(size.width), static_cast<float>(size.height)});
            // A house advert as a test network serves it: a light card with the test tag and
            // the unit's size, so a screenshot shows at once where the banner sits.
            auto& img = rect.AddComponent<ui::Image>();
            img.color = Color{0.96f, 0.97f, 0.99f, 1.f};
            const float h = static_cast<float>(size.height);
            // The caption is 0.16 of the banner's height, held within 10 to 40: a height of 90
            // gives 14, and 50 gives 10 instead of 8.
            addLabel(*w, rect, "AdBannerText",
                     "Test Ad\n" + std::to_string(size.width) + " x " + std::to_string(size.height),
                     static_cast<int>(std::clamp(h * 0.16f, 10.f, 40.f)), Color{0.12f, 0.14f, 0.2f, 1.f});
            GameObject& tag = w->createObject("AdBannerTag", &rect.transform());
            addRect(tag, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {std::max(28.f, h * 0.2f), std::max(16.f, h * 0.12f)});
            auto& tagImg = tag.AddComponent<ui::Image>();
            tagImg.color = Color{1.f, 0.78f, 0.16f, 1.f};
            // Lets clicks on the tag reach the card's button.
            tagImg.raycastTarget = false;
            addLabel(*w, tag, "AdBannerTagText", "Ad", static_cast<int>(std::max(10.f, h * 0.08f)),
                     Color{0.12f, 0.14f, 0.2f, 1.f});
            // Held weakly so that the button does not keep the ad alive, because the ad's
            // destructor is what removes these objects.
            std::weak_ptr<LocalAd> weak = weak_from_this();
            auto& body = rect.AddComponent<ui::Button>();
            body.onClick.addListener([weak] {
                if (auto ad = weak.lock()) ad->raise([](AdEvents& e) {
                    if (e.OnAdOpening) e.OnAdOpening();
                    if (e.OnAdLeavingApplication) e.OnAdLeavingApplication();
                });
            });
            overlay = Ref<GameObject>(root);
        }
        overlay->SetActive(true);
    }

    void makeOverlay() {
        World* w = World::currentOrNull();
        if (!w) return;
        auto n = net.lock();
        GameObject& root = w->createObject(kind_ == AdKind::Rewarded ? "RewardedAdOverlay" : "InterstitialAdOverlay");
        w->dontDestroyOnLoad(root);
        auto& canvas = root.AddComponent<ui::Canvas>();
        canvas.sortingOrder = 1000;
        canvas.referenceResolution = {1280, 720};
        canvas.matchWidthOrHeight = 0.5f;
        addRect(root, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        auto& backdrop = root.AddComponent<ui::Image>();
        backdrop.color = Color{0.05f, 0.05f, 0.05f, 0.95f};
        std::weak_ptr<LocalAd> weak = weak_from_this();
        // Clicking the advert itself leaves the application, as a real advert would.
        auto& body = root.AddComponent<ui::Button>();
        body.onClick.addListener([weak] {
            if (auto ad = weak.lock()) ad->raise([](AdEvents& e) { if (e.OnAdLeavingApplication) e.OnAdLeavingApplication(); });
        });
        GameObject& label = w->createObject("AdText", &root.transform());
        addRect(label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        auto& text = label.AddComponent<ui::Text>();
        text.raycastTarget = false;
        text.fontSize = 48;
        text.alignment = ui::TextAlignment::MiddleCenter;
        text.text = kind_ == AdKind::Rewarded ? "Rewarded video" : "Advertisement";
        GameObject& close = w->createObject("AdClose", &root.transform());
        addRect(close, {1, 1}, {1, 1}, {1, 1}, {-20, -20}, {96, 96});
        auto& img = close.AddComponent<ui::Image>();
        img.color = Color{0.8f, 0.8f, 0.8f, 1.f};
        addLabel(*w, close, "AdCloseMark", "X", 48, Color{0.1f, 0.1f, 0.1f, 1.f});
        auto& button = close.AddComponent<ui::Button>();
        // Clickable from the start only when there is no delay; otherwise tick enables it once
        // closableAfter has passed.
        button.setInteractable(n && n->settings.closableAfter <= 0);
        std::weak_ptr<LocalAdNetwork::Impl> wnet = net;
        button.onClick.addListener([weak, wnet] {
            auto ad = weak.lock();
            auto nn = wnet.lock();
            if (ad && nn) ad->onCloseClicked(nn->settings);
        });
        closeButton = Ref<ui::Button>(button);
        overlay = Ref<GameObject>(root);
    }
};

}  // namespace

// Bad settings do not stop construction. The defaults stay in place, and the kept error text makes
// each load fail with it as the reason.
LocalAdNetwork::LocalAdNetwork() : impl_(std::make_shared<Impl>()) {
    try {
        settings_ = LocalAdSettings::parse(Config::file("ads_network"), "ads_network.json");
    } catch (const std::exception& e) {
        settingsError_ = std::string("ad network settings unusable: ") + e.what();
        log::error("{}", settingsError_);
    }
    impl_->settings = settings_;
    impl_->settingsError = settingsError_;
    impl_->rng.seed(settings_.seed);
}

LocalAdNetwork::LocalAdNetwork(LocalAdSettings settings) : impl_(std::make_shared<Impl>()), settings_(std::move(settings)) {
    impl_->settings = settings_;
    impl_->rng.seed(settings_.seed);
}

LocalAdNetwork::~LocalAdNetwork() = default;

void LocalAdNetwork::Initialize(const std::string& appId) { appId_ = appId; }

// Size and position must be set before the banner is first built, as updateBanner reads them only
// then. The caller has to keep the returned pointer, since the network's own is weak.
std::shared_ptr<Ad> LocalAdNetwork::CreateBanner(const std::string& unitId, AdSize size, AdPosition position) {
    auto ad = std::make_shared<LocalAd>(impl_, AdKind::Banner, unitId);
    ad->size = size;
    ad->position = position;
    impl_->ads.push_back(ad);
    return ad;
}

std::shared_ptr<Ad> LocalAdNetwork::CreateInterstitial(const std::string& unitId) {
    auto ad = std::make_shared<LocalAd>(impl_, AdKind::Interstitial, unitId);
    impl_->ads.push_back(ad);
    return ad;
}

std::shared_ptr<Ad> LocalAdNetwork::CreateRewarded(const std::string& unitId) {
    auto ad = std::make_shared<LocalAd>(impl_, AdKind::Rewarded, unitId);
    impl_->ads.push_back(ad);
    return ad;
}

int LocalAdNetwork::loadsOf(const std::string& unitId) const {
    auto it = impl_->loads.find(unitId);
    return it == impl_->loads.end() ? 0 : it->second;
}

// Copies the unit's effective settings first, so a unit that used the defaults keeps its latency
// and message. Both copies are updated because ticks read the one in Impl. A load in progress uses
// the new rate, as it is read when the load comes due.
void LocalAdNetwork::setFillRate(const std::string& unitId, double rate) {
    LocalUnitSettings u = impl_->settings.unit(unitId);
    u.fillRate = rate;
    impl_->settings.units[unitId] = u;
    settings_.units[unitId] = u;
}

void LocalAdNetwork::tick(double now, EventBatch& batch) {
    Impl& n = *impl_;
    // Set before the ads run, so anything they stamp or compare uses this tick's time.
    n.now = now;
    for (size_t i = 0; i < n.ads.size();) {
        if (auto ad = n.ads[i].lock()) {
            ad->tick(n.settings, now, n.rng, n.settingsError);
            ++i;
        } else {
            // The index stays put after an erase because the next ad has moved into its place. The
            // order of the rest is kept, and with it the order of random draws.
            n.ads.erase(n.ads.begin() + static_cast<long>(i));
        }
    }
    // Done after the ads have run, so events they raise in this tick leave in the same batch as
    // those queued by earlier calls.
    for (auto& e : n.pending) batch.push_back(std::move(e));
    n.pending.clear();
}

}  // namespace zel::sdk
