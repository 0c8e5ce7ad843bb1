/*
 * Wraps calls to the sound player, the ads facade, labels and the scene service so that level code
 * can make them when the object concerned is absent. The ads helpers all go through withAds, which
 * also contains exceptions.
 */
#include "gameplay/level_support.h"

#include "audio/PlaySound.h"
#include "platform/core/world.h"
#include "platform/scene/scene_manager.h"
#include "platform/ui/text.h"
#include "services/AdsManager.h"

#include <climits>

namespace zel::level {

void buttonSound() {
    if (PlaySound* sp = PlaySound::instance.get()) sp->PlayButtonSound();
}

bool withAds(const std::function<void(AdsManager&)>& fn) {
    AdsManager* ads = AdsManager::Instance.get();
    if (!ads) return false;
    try {
        fn(*ads);
        return true;
    } catch (...) {
        return false;
    }
}

// The flag starts false and is set only by a call that succeeds, so a missing or failing facade
// reads as "not ready".
bool rewardedVideoReady() {
    bool ready = false;
    withAds([&](AdsManager& a) { ready = a.isRewardedVideoAvailable(); });
    return ready;
}

void logEvent(const std::string& name) {
    withAds([&](AdsManager& a) { a.LogEvent(name); });
}

void show(const Ref<GameObject>& go, bool on) {
    // Compares the object's own flag, not its state in the hierarchy, and skips a call that would
    // change nothing.
    if (GameObject* g = go.get(); g && g->activeSelf() != on) g->SetActive(on);
}

void guardedText(const Ref<ui::Text>& label, const std::string& text) {
    if (ui::Text* t = label.get(); t && t->gameObject().activeInHierarchy()) t->setText(text);
}

std::string sceneName() {
    World* w = World::currentOrNull();
    return w ? w->service<SceneManager>().activeSceneName() : std::string();
}

int addCoins(int purse, int amount) {
    // Summed in 64 bits because int overflow is undefined: 2147483000 + 1000 comes back as
    // 2147483647.
    long long sum = static_cast<long long>(purse) + amount;
    if (sum > INT_MAX) return INT_MAX;
    if (sum < INT_MIN) return INT_MIN;
    return static_cast<int>(sum);
}

}  // namespace zel::level
