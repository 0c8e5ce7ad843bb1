#pragma once
// Small things the menu, the level screen and the garage share.
#include <string>

namespace zel {

// An analytics event through the ads facade; nothing when there is none (a scene started on its
// own). The facade catches what the analytics service throws.
void logEvent(const std::string& name);
// "videoshow_" + the loaded scene's name + "_for_freecoins", and the like.
std::string sceneEvent(const std::string& prefix, const std::string& suffix);
// The back key, pressed in this frame: escape (a phone's back) or a controller's B.
bool backKeyPressed();
// Coins as the game shows them: "#,##0" (thousands grouped, no decimals).
std::string formatCoins(long long coins);
// The sound player's button click, when a sound player is running.
void buttonSound();

}  // namespace zel
