#pragma once
// The Animator component: a small state machine of clips. One state plays at a time; enabling
// the component enters the default state (unless Play chose one while it was off). A state with
// a `next` state moves on by itself once its normalized time reaches `exitTime`. Looping and
// ping-pong clips repeat; others hold their last pose.
//
// Scene fields: "states" (list of {"name", "clip", "speed", "next", "exitTime"}),
// "defaultState" ("" = the first state), "speed", "updateMode". Method callable by name:
// "Play" (state name).
#include "platform/anim/animation_system.h"
#include "platform/anim/clip.h"
#include "platform/anim/pose.h"

#include <string>
#include <vector>

namespace zel {

struct AnimatorState {
    std::string name;
    ClipRef clip;
    float speed = 1;
    std::string next;    // state entered on exit time ("" = none)
    float exitTime = 1;  // normalized time at which `next` is entered
};

class Animator : public AnimatedComponent {
public:
    std::vector<AnimatorState> states;
    std::string defaultState;
    float speed = 1;

    // Enters the named state from its start. Unknown names are logged and change nothing.
    void Play(const std::string& state);
    // "" when in no state.
    const std::string& currentState() const { return current_; }
    bool IsInState(const std::string& name) const { return !current_.empty() && current_ == name; }
    // The current state's time / its clip's length (past 1 once a looping clip has wrapped).
    float normalizedTime() const;
    float stateTime() const { return static_cast<float>(time_); }
    void Rebind() { pose_.clear(); }

    void onEnable() override;
    void onDisable() override;
    void animate(float dt) override;

private:
    const AnimatorState* find(const std::string& name) const;
    void enter(const AnimatorState& s);

    std::string current_;
    double time_ = 0;
    bool fromStart_ = false;
    bool chosenWhileOff_ = false;
    std::vector<anim::EventHit> hits_;
    anim::Pose pose_;
};

}  // namespace zel
