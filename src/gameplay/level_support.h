#pragma once
// Small services the level's components share: the sound player's button click, guarded calls
// into the ads facade, showing and hiding optional dialog objects, and the guarded label write.
#include "platform/core/game_object.h"

#include <functional>
#include <string>

namespace zel {

class AdsManager;
namespace ui {
class Text;
}

namespace level {

// The sound player's button click, when the scene has a started sound player.
void buttonSound();
// Runs fn with the ads facade when one exists; errors it raises are dropped. False when there
// is no facade or the call raised.
bool withAds(const std::function<void(AdsManager&)>& fn);
bool rewardedVideoReady();
void logEvent(const std::string& name);
// Shows or hides an optional object (missing ones are skipped).
void show(const Ref<GameObject>& go, bool on);
// Sets a label's text only while the label is shown in the hierarchy.
void guardedText(const Ref<ui::Text>& label, const std::string& text);
// The name of the scene now loaded.
std::string sceneName();
// Saturating coin sum: a reward never wraps a full purse round to a negative one.
int addCoins(int purse, int amount);

}  // namespace level
}  // namespace zel
