/*
 * Small helpers that pass analytics events and button clicks on only while their service exists,
 * and otherwise read the scene name or the back button, or format a coin count.
 */
#include "menus/menu_support.h"

#include "audio/PlaySound.h"
#include "platform/input/input.h"
#include "platform/scene/scene_manager.h"
#include "services/AdsManager.h"

namespace zel {

void logEvent(const std::string& name) {
    if (AdsManager* ads = AdsManager::Instance.get()) ads->LogEvent(name);
}

std::string sceneEvent(const std::string& prefix, const std::string& suffix) {
    return prefix + SceneManager::get().activeSceneName() + suffix;
}

bool backKeyPressed() { return Input::GetButtonDown("Cancel"); }

std::string formatCoins(long long coins) {
    const bool negative = coins < 0;
    // Negating in unsigned arithmetic keeps the smallest long long from overflowing.
    unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(coins) : static_cast<unsigned long long>(coins);
    std::string digits = std::to_string(v), out;
    // A comma goes in where the digits left are a multiple of three: 1234567 gives 1,234,567.
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

void buttonSound() {
    if (PlaySound* ps = PlaySound::instance.get()) ps->PlayButtonSound();
}

}  // namespace zel
