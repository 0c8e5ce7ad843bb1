#pragma once
// The keys a scripted player holds, pressed and released no more often than a person can: at
// most `perSecond` changes (presses and releases of all keys together) in any one second. A
// change asked for over the budget does not happen; the player asks again later.
#include <array>
#include <deque>
#include <vector>

namespace zel {

class KeyBudget {
public:
    enum Key { Gas, Brake, Left, Right, Boost, Engine, KeyCount };
    static const char* keyName(Key k);

    explicit KeyBudget(int perSecond = 5) : perSecond_(perSecond) {}

    bool held(Key k) const { return held_[k]; }
    // Whether one more change fits the budget at time `now` (seconds).
    bool canChange(double now) const;
    // Changes still free in the second up to `now`.
    int spare(double now) const;
    // Presses (`down`) or releases `k` at `now` when the budget allows. Returns whether the key
    // is now as asked. The input system gets the change at once.
    bool set(Key k, bool down, double now);
    // Lets go of every key the budget allows now (the rest at a later call).
    void releaseAll(double now);
    // The player is gone: every key up at once, outside the budget.
    void letGo();

    // Every change made, in order (a long run keeps its first 20,000).
    struct Change {
        double at;
        Key key;
        bool down;
        bool operator==(const Change&) const = default;
    };
    const std::vector<Change>& log() const { return log_; }

    int changes() const { return changes_; }
    int changes(Key k) const { return byKey_[k]; }
    // The most changes that fell in any one second so far (the budget included).
    int busiestSecond() const { return busiest_; }

private:
    void forget(double now) const;

    int perSecond_;
    std::array<bool, KeyCount> held_{};
    mutable std::deque<double> recent_;  // times of the changes in the last second
    std::vector<Change> log_;
    int changes_ = 0;
    std::array<int, KeyCount> byKey_{};
    int busiest_ = 0;
};

}  // namespace zel
