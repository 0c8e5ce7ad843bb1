/*
 * Holds scripted key presses to a human rate by keeping the times of recent changes in a sliding
 * one-second window. set() trims that window through canChange(), then passes an affordable change
 * to the input system and records it. Times must not run backwards, because old entries are
 * dropped only from the front.
 */
#include "gameplay/KeyBudget.h"

#include "platform/input/input.h"

#include <algorithm>

namespace zel {

const char* KeyBudget::keyName(Key k) {
    switch (k) {
        case Gas: return "up";
        case Brake: return "down";
        case Left: return "left";
        case Right: return "right";
        case Boost: return "left shift";
        case Engine: return "i";
        case KeyCount: break;
    }
    return "";
}

void KeyBudget::forget(double now) const {
    // A change a whole second old no longer counts.
    while (!recent_.empty() && recent_.front() <= now - 1.0 + 1e-9) recent_.pop_front();
}

bool KeyBudget::canChange(double now) const { return spare(now) > 0; }

int KeyBudget::spare(double now) const {
    forget(now);
    return std::max(0, perSecond_ - static_cast<int>(recent_.size()));
}

bool KeyBudget::set(Key k, bool down, double now) {
    // Asking for the state a key already has costs nothing and succeeds even when the budget is
    // spent.
    if (held_[k] == down) return true;
    if (!canChange(now)) return false;
    held_[k] = down;
    Input::system().setKey(keyName(k), down);
    if (log_.size() < 20000) log_.push_back({now, k, down});
    recent_.push_back(now);
    ++changes_;
    ++byKey_[k];
    busiest_ = std::max(busiest_, static_cast<int>(recent_.size()));
    return true;
}

void KeyBudget::releaseAll(double now) {
    for (int i = 0; i < KeyCount; ++i) set(static_cast<Key>(i), false, now);
}

// Bypasses set(), so these releases enter neither the log, the counts nor the window.
void KeyBudget::letGo() {
    for (int i = 0; i < KeyCount; ++i) {
        if (!held_[i]) continue;
        held_[i] = false;
        Input::system().setKey(keyName(static_cast<Key>(i)), false);
    }
}

}  // namespace zel
