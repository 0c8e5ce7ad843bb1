/*
 * Plays clips through one state per clip, with the state list rebuilt on demand from the clip
 * fields and the added clips. The play, stop and rewind calls only switch states on or off and
 * move their time; the pose follows later, when the animation system calls animate. That call
 * advances the enabled states, adds their curve values to one shared pose by weight, applies it
 * and only then fires the events passed, because a handler may change the states.
 */
#include "platform/anim/animation.h"

#include "platform/log/log.h"
#include "platform/reflect/registry.h"

#include <algorithm>
#include <cmath>

namespace zel {

// A friend of Animation, so it can hand the private wrappers that take just a name to the
// registration below. An empty name given to Play means the default clip.
struct AnimationRegistration {
    static bool (Animation::*play())(const std::string&) { return &Animation::playByName; }
    static bool (Animation::*crossFade())(const std::string&) { return &Animation::crossFadeByName; }
};

ZEL_COMPONENT(Animation, "Animation") {
    t.field("clip", &Animation::clip);
    t.field("clips", &Animation::clips);
    t.field("playAutomatically", &Animation::playAutomatically);
    t.field("updateMode", &Animation::updateMode);
    t.method("Play", AnimationRegistration::play());
    t.method("CrossFade", AnimationRegistration::crossFade());
    // The casts pick the overloads without arguments, since Stop and Rewind also exist with a clip
    // name.
    t.method("Stop", static_cast<void (Animation::*)()>(&Animation::Stop));
    t.method("Rewind", static_cast<void (Animation::*)()>(&Animation::Rewind));
}

// ---- states ----

AnimationState::AnimationState(ClipRef clip, std::string name)
    : wrapMode(clip->wrapMode()), clip_(std::move(clip)), name_(std::move(name)) {}

void AnimationState::setTime(float t) {
    // A NaN or infinite time becomes 0. The flag makes the next frame show exactly this time
    // instead of stepping past it first.
    time_ = std::isfinite(t) ? t : 0.0;
    fromStart_ = true;
}

float AnimationState::normalizedTime() const {
    const float L = clip_->length();
    return L > 0 ? static_cast<float>(time_ / L) : 0.f;
}

void AnimationState::setNormalizedTime(float n) { setTime(n * clip_->length()); }

void AnimationState::setEnabled(bool on) {
    // Enabling a state that is already on changes nothing, so playing a running clip again neither
    // restarts it nor holds it for a frame.
    if (on == enabled_) return;
    enabled_ = on;
    if (on) fromStart_ = true;
}

// ---- the component ----

void Animation::syncStates() const {
    // The clips the fields name now, in order; a name already taken keeps its first clip.
    std::vector<std::pair<const ClipRef*, const std::string*>> want;
    std::vector<const std::string*> clashes;
    auto offer = [&](const ClipRef& c, const std::string& name) {
        if (!c) return;
        // The same clip offered twice, say as the default and in the list, is dropped silently;
        // only a different clip under a taken name is a clash.
        for (auto& [wc, wn] : want) {
            if (*wn == name) {
                if (wc->get() != c.get()) clashes.push_back(&name);
                return;
            }
        }
        want.emplace_back(&c, &name);
    };
    if (clip) offer(clip, clip->name());
    for (const ClipRef& c : clips) {
        if (c) offer(c, c->name());
    }
    for (const auto& [c, n] : added_) offer(c, n.empty() ? c->name() : n);

    bool same = want.size() == states_.size();
    for (size_t i = 0; same && i < want.size(); ++i) {
        same = states_[i]->clip_.get() == want[i].first->get() && states_[i]->name_ == *want[i].second;
    }
    // Leaving early on an unchanged list keeps the state objects where they are and stops a name
    // clash from being logged again every frame.
    if (same) return;
    for (const std::string* n : clashes)
        log::warn("Animation on '{}' has two clips named '{}'; the first one plays", gameObject().path(), *n);

    // Keep the states of clips that stay, with their time and playing flag.
    std::vector<std::unique_ptr<AnimationState>> next;
    // A state is reused only when both its clip and its name match. The others are destroyed with
    // the old list, so pointers handed out to them end here.
    for (auto& [c, n] : want) {
        std::unique_ptr<AnimationState> s;
        for (auto& old : states_) {
            if (old && old->clip_.get() == c->get() && old->name_ == *n) {
                s = std::move(old);
                break;
            }
        }
        if (!s) s = std::make_unique<AnimationState>(*c, *n);
        next.push_back(std::move(s));
    }
    states_ = std::move(next);
}

// Rewinds as well as switching off, unlike setEnabled(false), which keeps the time for a later
// resume.
void Animation::stop(AnimationState& s) {
    s.enabled_ = false;
    s.time_ = 0;
    s.fromStart_ = true;
}

AnimationState* Animation::find(const std::string& name) const {
    syncStates();
    for (auto& s : states_) {
        if (s->name() == name) return s.get();
    }
    return nullptr;
}

AnimationState* Animation::state(const std::string& name) { return find(name); }

const std::vector<std::unique_ptr<AnimationState>>& Animation::states() const {
    syncStates();
    return states_;
}

void Animation::AddClip(ClipRef c, const std::string& name) {
    if (!c) return;
    // An empty name is stored as it is and replaced by the clip's own name when the states are
    // next synced.
    added_.emplace_back(std::move(c), name);
}

int Animation::GetClipCount() const { return static_cast<int>(states().size()); }

bool Animation::Play() {
    if (!clip) {
        log::warn("Animation on '{}' has no default clip to play", gameObject().path());
        return false;
    }
    return Play(clip->name());
}

bool Animation::Play(const std::string& name) {
    AnimationState* s = find(name);
    if (!s) {
        log::warn("Animation on '{}' has no clip named '{}'", gameObject().path(), name);
        return false;
    }
    // The call to find has just synced the states, so the list can be walked directly. The others
    // are rewound too, while the named one keeps its time.
    for (auto& other : states_) {
        if (other.get() != s) stop(*other);
    }
    s->setEnabled(true);
    return true;
}

bool Animation::CrossFade(const std::string& name, float) { return Play(name); }

void Animation::Stop() {
    syncStates();
    for (auto& s : states_) stop(*s);
}

void Animation::Stop(const std::string& name) {
    if (AnimationState* s = find(name)) stop(*s);
}

void Animation::Rewind() {
    syncStates();
    for (auto& s : states_) s->setTime(0);
}

void Animation::Rewind(const std::string& name) {
    if (AnimationState* s = find(name)) s->setTime(0);
}

bool Animation::isPlaying() const {
    syncStates();
    return std::any_of(states_.begin(), states_.end(), [](const auto& s) { return s->enabled(); });
}

bool Animation::IsPlaying(const std::string& name) const {
    const AnimationState* s = find(name);
    return s && s->enabled();
}

void Animation::onEnable() {
    AnimatedComponent::onEnable();
    pose_.clear();
    // A state still enabled from before the component went off resumes at its old time, so the
    // default clip starts only when nothing was playing.
    if (playAutomatically && clip && !isPlaying()) Play();
}

void Animation::Sample() {
    syncStates();
    pose_.refresh();
    for (auto& s : states_) {
        if (!s->enabled()) continue;
        const WrapMode mode = anim::effectiveWrap(s->wrapMode, *s->clip_);
        const float at = static_cast<float>(anim::wrapTime(mode, s->clip_->length(), s->time_));
        const auto& bindings = pose_.bind(s->clip_, gameObject());
        const auto& curves = s->clip_->curves();
        for (size_t i = 0; i < curves.size(); ++i) {
            pose_.add(bindings[i], curves[i].curve.evaluate(at, bindings[i].discrete), s->weight);
        }
    }
    pose_.apply();
}

void Animation::animate(float dt) {
    syncStates();
    pose_.refresh();
    struct Fire {
        ClipRef clip;
        int index;
    };
    // Each entry holds its own reference to the clip, so a handler that changes the clip list
    // cannot free the events still to be fired.
    std::vector<Fire> fires;
    for (auto& sp : states_) {
        AnimationState& s = *sp;
        if (!s.enabled_) continue;
        const AnimationClip& c = *s.clip_;
        const WrapMode mode = anim::effectiveWrap(s.wrapMode, c);
        const double L = c.length();
        const double delta = static_cast<double>(dt) * s.speed;
        const double t0 = s.time_;
        const bool include = s.fromStart_;
        const double t1 = include ? t0 : t0 + delta;  // a start shows its first pose before moving
        s.fromStart_ = false;

        bool finished = false;
        double end = t1;
        // A Once clip ends at its length going forwards and at 0 going backwards; an empty one
        // ends at once. With length 1, time 0.95 and a step of 0.1, t1 is 1.05 and the end is
        // clamped to 1, so the last pose is shown exactly.
        if (mode == WrapMode::Once && (!(L > 0) || (delta >= 0 ? t1 >= L : t1 <= 0))) {
            finished = true;
            end = std::clamp(t1, 0.0, std::max(L, 0.0));
        }

        // A Once clip started past its end goes straight to the end without passing any event.
        hits_.clear();
        if ((end - t0) * delta >= 0) anim::collectEvents(c, mode, t0, end, include, hits_);
        for (const anim::EventHit& h : hits_) fires.push_back({s.clip_, h.index});

        const float at = static_cast<float>(anim::wrapTime(mode, L, end));
        const auto& bindings = pose_.bind(s.clip_, gameObject());
        const auto& curves = c.curves();
        for (size_t i = 0; i < curves.size(); ++i) {
            pose_.add(bindings[i], curves[i].curve.evaluate(at, bindings[i].discrete), s.weight);
        }

        if (finished) {
            // Only the state goes back to 0; the pose added above is still the end pose, and the
            // next Play begins the clip anew.
            stop(s);
        } else {
            // The time is stored unwrapped, so a looping clip keeps counting past its length and
            // wrapTime is applied only to the value used for the pose.
            s.time_ = t1;
        }
    }
    pose_.apply();
    // Handlers may stop, restart or switch off this animation; the rest of the frame's events
    // are dropped once it no longer runs.
    for (const Fire& f : fires) {
        if (!isActiveAndEnabled()) break;
        anim::fireEvent(gameObject(), f.clip->events()[static_cast<size_t>(f.index)], f.clip->name());
    }
}

}  // namespace zel
