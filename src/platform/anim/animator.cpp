/*
 * Runs a small state machine over clips. Enabling the component or calling Play picks the current
 * state, and each animate call advances its time, follows exit-time moves, applies the pose and
 * then fires the events passed on the way. The current state is kept by name and looked up in the
 * list each frame, so when that name is no longer found nothing is animated until another state is
 * entered.
 */
#include "platform/anim/animator.h"

#include "platform/log/log.h"
#include "platform/reflect/registry.h"

#include <algorithm>

namespace zel {

ZEL_RECORD(AnimatorState, "AnimatorState") {
    t.field("name", &AnimatorState::name);
    t.field("clip", &AnimatorState::clip);
    t.field("speed", &AnimatorState::speed);
    t.field("next", &AnimatorState::next);
    t.field("exitTime", &AnimatorState::exitTime);
}

ZEL_COMPONENT(Animator, "Animator") {
    t.field("states", &Animator::states);
    t.field("defaultState", &Animator::defaultState);
    t.field("speed", &Animator::speed);
    t.field("updateMode", &Animator::updateMode);
    t.method("Play", &Animator::Play);
}

namespace {
// Chained exit-time moves followed within one frame (zero-length states could cycle forever).
constexpr int kMaxMovesPerFrame = 8;

// A clip that would play once is held at its end here, because leaving a state is decided by
// exitTime and not by the clip running out.
WrapMode stateWrap(const AnimatorState& s) {
    if (!s.clip) return WrapMode::ClampForever;
    const WrapMode m = anim::effectiveWrap(WrapMode::Default, *s.clip);
    return (m == WrapMode::Loop || m == WrapMode::PingPong) ? m : WrapMode::ClampForever;
}
}  // namespace

const AnimatorState* Animator::find(const std::string& name) const {
    for (const AnimatorState& s : states) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

void Animator::enter(const AnimatorState& s) {
    current_ = s.name;
    time_ = 0;
    // The next animate call shows time 0 before the state starts to move.
    fromStart_ = true;
}

void Animator::Play(const std::string& state) {
    const AnimatorState* s = find(state);
    if (!s) {
        log::warn("Animator on '{}' has no state named '{}'", gameObject().path(), state);
        return;
    }
    enter(*s);
    // Without this flag the next onEnable would replace the chosen state with the default one.
    if (!animationLive()) chosenWhileOff_ = true;
}

float Animator::normalizedTime() const {
    const AnimatorState* s = find(current_);
    if (!s || !s->clip || !(s->clip->length() > 0)) return 0.f;
    return static_cast<float>(time_ / s->clip->length());
}

void Animator::onEnable() {
    AnimatedComponent::onEnable();
    pose_.clear();
    for (const AnimatorState& s : states) {
        if (!s.next.empty() && !find(s.next))
            log::warn("Animator on '{}': state '{}' moves on to unknown state '{}'", gameObject().path(), s.name, s.next);
    }
    if (chosenWhileOff_) {
        chosenWhileOff_ = false;
        return;
    }
    // Unless a state was chosen while off, enabling starts over in the default state, whatever was
    // playing before.
    current_.clear();
    if (states.empty()) return;
    const AnimatorState* d = defaultState.empty() ? &states.front() : find(defaultState);
    if (!d) {
        log::warn("Animator on '{}' has no default state '{}'", gameObject().path(), defaultState);
        return;
    }
    enter(*d);
}

void Animator::onDisable() {
    AnimatedComponent::onDisable();
    chosenWhileOff_ = false;
}

void Animator::animate(float dt) {
    pose_.refresh();
    const AnimatorState* s = find(current_);
    if (!s) return;
    struct Fire {
        ClipRef clip;
        int index;
    };
    // Each entry keeps its clip alive, since a handler may change the states while the events are
    // being fired.
    std::vector<Fire> fires;
    auto collect = [&](const AnimatorState& st, double from, double to, bool include) {
        if (!st.clip) return;
        hits_.clear();
        anim::collectEvents(*st.clip, stateWrap(st), from, to, include, hits_);
        for (const anim::EventHit& h : hits_) fires.push_back({st.clip, h.index});
    };

    double seconds = dt;
    bool include = fromStart_;  // the first frame in a state shows its start
    // A state entered by Play or on enable spends its first frame at its start. One entered by an
    // exit move below advances at once, using up the rest of the frame.
    bool advance = !fromStart_;
    fromStart_ = false;
    for (int moves = 0;; ++moves) {
        const double L = s->clip ? std::max(0.0f, s->clip->length()) : 0.0;
        const double rate = static_cast<double>(speed) * s->speed;
        const double t0 = time_;
        const double t1 = advance ? t0 + seconds * rate : t0;
        const AnimatorState* next = s->next.empty() ? nullptr : find(s->next);
        // The exit time counts in clip lengths: 0.5 on a 2 s clip is 1 s. Without a clip the
        // length is 0, so a state with a next one moves on immediately while the rate is positive.
        const double exitAt = std::max(0.0f, s->exitTime) * L;
        if (next && moves < kMaxMovesPerFrame && rate > 0 && t1 >= exitAt) {
            // If the time is already past the exit point, the state leaves from where it is, so
            // its events are not collected backwards.
            const double leave = std::max(t0, exitAt);
            collect(*s, t0, leave, include);
            // With the exit at 1 s, t0 at 0.9, a rate of 2 and 0.1 s to spend, t1 is 1.1 and the
            // next state gets 0.1 / 2 = 0.05 s, to be scaled by its own speed.
            seconds = (t1 - leave) / rate;  // what is left of the frame, in seconds
            s = next;
            current_ = s->name;
            time_ = 0;
            include = true;
            advance = true;
            continue;
        }
        collect(*s, t0, t1, include);
        time_ = t1;
        // Only the state in which the frame ends is posed, at full weight; those passed through
        // add just their events.
        if (s->clip) {
            const float at = static_cast<float>(anim::wrapTime(stateWrap(*s), L, t1));
            const auto& bindings = pose_.bind(s->clip, gameObject());
            const auto& curves = s->clip->curves();
            for (size_t i = 0; i < curves.size(); ++i) {
                pose_.add(bindings[i], curves[i].curve.evaluate(at, bindings[i].discrete), 1.f);
            }
        }
        break;
    }
    pose_.apply();
    for (const Fire& f : fires) {
        // A handler may switch this component off, and the remaining events are then dropped.
        if (!isActiveAndEnabled()) break;
        anim::fireEvent(gameObject(), f.clip->events()[static_cast<size_t>(f.index)], f.clip->name());
    }
}

}  // namespace zel
