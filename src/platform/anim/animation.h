#pragma once
// The Animation component: plays clips on its object and the objects under it. Each clip gets a
// state (speed, time, wrap mode, enabled, weight). Play(name) plays one clip and stops the
// others; a clip that is already playing goes on from where it is. With playAutomatically the
// default clip starts when the component is enabled. Disabling the component (or its object)
// pauses every state where it is.
//
// Scene fields: "clip" (the default clip: a name from assets/anim/ or an inline clip),
// "clips" (a list of the same), "playAutomatically" (bool, default true), "updateMode"
// ("Normal" or "UnscaledTime"). Methods callable by name: "Play" (clip name; "" = the default
// clip), "Stop", "Rewind", "CrossFade" (clip name).
#include "platform/anim/animation_system.h"
#include "platform/anim/clip.h"
#include "platform/anim/pose.h"

#include <memory>
#include <string>
#include <vector>

namespace zel {

class AnimationState {
public:
    AnimationState(ClipRef clip, std::string name);

    const std::string& name() const { return name_; }
    const ClipRef& clip() const { return clip_; }
    float length() const { return clip_->length(); }

    float speed = 1;    // negative plays backwards
    float weight = 1;   // share when several states animate one value
    WrapMode wrapMode;  // starts as the clip's; Default = the clip's

    // Seconds since the start; past the length on looping and ClampForever clips.
    float time() const { return static_cast<float>(time_); }
    void setTime(float t);
    // time / length (0 for an empty clip).
    float normalizedTime() const;
    void setNormalizedTime(float n);

    // Playing. Turning it off pauses the state where it is; Stop() and the end of a Once clip
    // also rewind it to 0.
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);

private:
    friend class Animation;
    ClipRef clip_;
    std::string name_;
    double time_ = 0;
    bool enabled_ = false;
    bool fromStart_ = true;  // the next sample shows `time_` itself and counts events exactly there
};

class Animation : public AnimatedComponent {
public:
    ClipRef clip;                // the default clip
    std::vector<ClipRef> clips;  // every clip this component can play (the default one need not be listed)
    bool playAutomatically = true;

    // Plays the default clip / the named one, stopping the others. False (and a warning) when
    // there is no such clip. The first frame shows the state's current time (0 unless set).
    bool Play();
    bool Play(const std::string& name);
    // Plays at once: there is no blending over time.
    bool CrossFade(const std::string& name, float fadeLength = 0.3f);
    void Stop();
    void Stop(const std::string& name);
    void Rewind();
    void Rewind(const std::string& name);
    bool isPlaying() const;
    bool IsPlaying(const std::string& name) const;
    // Applies the playing states at their current times, without advancing or firing events.
    void Sample();

    // The state of a clip by name, or nullptr. Valid until the clip fields change.
    AnimationState* state(const std::string& name);
    const std::vector<std::unique_ptr<AnimationState>>& states() const;
    // Adds a clip under a state name (default: the clip's name).
    void AddClip(ClipRef c, const std::string& name = {});
    int GetClipCount() const;
    // Looks every curve's target up again (done on enable and when a target is freed).
    void Rebind() { pose_.clear(); }

    void onEnable() override;
    void animate(float dt) override;

private:
    bool playByName(const std::string& name) { return name.empty() ? Play() : Play(name); }
    bool crossFadeByName(const std::string& name) { return CrossFade(name); }
    void syncStates() const;
    static void stop(AnimationState& s);
    AnimationState* find(const std::string& name) const;
    friend struct AnimationRegistration;

    std::vector<std::pair<ClipRef, std::string>> added_;
    mutable std::vector<std::unique_ptr<AnimationState>> states_;
    std::vector<anim::EventHit> hits_;
    anim::Pose pose_;
};

}  // namespace zel
