/*
 * Turns clip curves into values on scene objects, and clip events into method calls. For values,
 * bind resolves a clip's curves to groups, add gathers weighted values in those groups, and apply
 * writes each touched group once and resets it. A group stands for one property of one object, so
 * several clips that drive the same property blend there. For events, collectEvents lists what a
 * time step passes and fireEvent calls the receivers. Bindings refer to groups by index, so
 * groups, bindings and the touched list are only ever dropped together.
 */
#include "platform/anim/pose.h"

#include "platform/core/world.h"
#include "platform/log/log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel::anim {

WrapMode effectiveWrap(WrapMode stateMode, const AnimationClip& clip) {
    WrapMode m = stateMode != WrapMode::Default ? stateMode : clip.wrapMode();
    return m == WrapMode::Default ? WrapMode::Once : m;
}

// Maps a running time to a position inside the clip. With length 2, a time of 3 gives 1 for both
// Loop and PingPong, 3.5 gives 1.5 for Loop but 0.5 for PingPong, and the other modes stop at 2. A
// length that is zero, negative or NaN gives 0, which also keeps fmod from a zero divisor.
double wrapTime(WrapMode mode, double length, double t) {
    if (!(length > 0)) return 0;
    switch (mode) {
        case WrapMode::Loop: {
            double r = std::fmod(t, length);
            // fmod keeps the sign of t, so a time below 0, as in backward play, is lifted by one
            // pass: -0.5 in a clip of 2 becomes 1.5.
            if (r < 0) r += length;
            return r;
        }
        case WrapMode::PingPong: {
            double r = std::fmod(t, 2 * length);
            if (r < 0) r += 2 * length;
            return r <= length ? r : 2 * length - r;
        }
        default: return std::clamp(t, 0.0, length);
    }
}

namespace {

// More crossings of one event in one step than this means a degenerate clip or speed.
constexpr double kMaxHitsPerEvent = 1000;

// Occurrences base + k * period (every k, or just base when period is 0) that the step passes.
void addOccurrences(double base, double period, double minU, double from, double to, bool includeFrom, int index,
                    std::vector<EventHit>& out) {
    // A step leaves out its start and includes its end, so an event exactly on the border of two
    // steps counts once. includeFrom adds the start, for a step that begins play there; it is also
    // the only way a step of zero length can pass anything.
    auto passed = [&](double u) {
        if (u < minU) return false;
        if (u == from) return includeFrom;
        if (to > from) return u > from && u <= to;
        if (to < from) return u < from && u >= to;
        return false;
    };
    if (!(period > 0)) {
        if (passed(base)) out.push_back({base, index});
        return;
    }
    const double lo = std::min(from, to), hi = std::max(from, to);
    // The range is rounded outwards and passed() makes the exact choice. With base 0.5, period 2
    // and a step from 1.9 to 4.6, k runs from 0 to 3, giving 0.5, 2.5, 4.5 and 6.5, of which 2.5
    // and 4.5 are kept.
    double kmin = std::floor((lo - base) / period);
    double kmax = std::ceil((hi - base) / period);
    if (kmax - kmin > kMaxHitsPerEvent) {
        log::warn("animation event {} passed more than {} times in one frame; the rest are dropped", index,
                  kMaxHitsPerEvent);
        // Cuts the far end of the range, so the occurrences nearest to `from`, the first in play
        // order, are the ones that stay.
        if (to >= from) kmax = kmin + kMaxHitsPerEvent;
        else kmin = kmax - kMaxHitsPerEvent;
    }
    for (double k = kmin; k <= kmax; ++k) {
        const double u = base + k * period;
        if (passed(u)) out.push_back({u, index});
    }
}

}  // namespace

// Expects running times, not ones folded by wrapTime: a step over a loop's end must still read as
// from 1.9 to 2.1, or it would look like backward play. Hits are appended to `out` with their
// running time.
void collectEvents(const AnimationClip& clip, WrapMode mode, double from, double to, bool includeFrom,
                   std::vector<EventHit>& out) {
    const auto& events = clip.events();
    if (events.empty()) return;
    const size_t first = out.size();
    const double L = clip.length();
    constexpr double none = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < events.size(); ++i) {
        const double e = events[i].time;
        const int idx = static_cast<int>(i);
        if (mode == WrapMode::Loop && L > 0) {
            // The end of a pass and the start of the next are one instant; an event at the very end
            // belongs to the pass that ends there, so never to the moment play starts.
            addOccurrences(e, L, e >= L ? L : none, from, to, includeFrom, idx, out);
        } else if (mode == WrapMode::PingPong && L > 0) {
            // One period is a full round trip. In a clip of 2 seconds an event at 0.5 is passed at
            // 0.5 going out and at 3.5 coming back, then again at 4.5 and 7.5.
            addOccurrences(e, 2 * L, none, from, to, includeFrom, idx, out);
            // Going back; the turning points (0 and the end) are passed once, not twice.
            if (e > 0 && e < L) addOccurrences(2 * L - e, 2 * L, none, from, to, includeFrom, idx, out);
        } else {
            // A period of 0 leaves a single occurrence, so a playhead that runs on past the end
            // does not meet the event again.
            addOccurrences(e, 0, none, from, to, includeFrom, idx, out);
        }
    }
    // At a loop's wrap point the end of one pass comes before the start of the next.
    const bool forward = to >= from;
    // Only the hits of this call are sorted; earlier entries in `out` stay in front. The sort is
    // stable, so events with the same time keep the clip's order in both directions.
    std::stable_sort(out.begin() + static_cast<long>(first), out.end(), [&](const EventHit& a, const EventHit& b) {
        if (a.at != b.at) return forward ? a.at < b.at : a.at > b.at;
        const float ta = events[static_cast<size_t>(a.index)].time, tb = events[static_cast<size_t>(b.index)].time;
        return forward ? ta > tb : ta < tb;
    });
}

void fireEvent(GameObject& go, const AnimationEvent& e, const std::string& clipName) {
    // Receivers may add or destroy components: take the list first.
    std::vector<Ref<Component>> receivers;
    for (const auto& c : go.components()) {
        if (c->isDestroyed()) continue;
        const TypeInfo* t = TypeRegistry::instance().of(*c);
        if (t && t->method(e.function)) receivers.emplace_back(c.get());
    }
    if (receivers.empty()) {
        log::error("animation event '{}' of clip '{}' on '{}' has no receiver", e.function, clipName, go.path());
        return;
    }
    // Each reference is checked just before its call, because an earlier receiver may have
    // destroyed a later one.
    for (const auto& r : receivers) {
        Component* c = r.get();
        if (!c || c->isDestroyed()) continue;
        World::guard(*c, "animation event", [&] { callMethod(*c, e.function, e.arg); });
    }
}

// ---- binding ----

namespace {

GameObject* resolvePath(GameObject& root, const std::string& path) {
    if (path.empty()) return &root;
    Transform* t = root.transform().find(path);
    return t ? &t->gameObject() : nullptr;
}

// Field readers cast the object pointer to their own type; give them the most derived object
// when that is exactly the registered type.
void* fieldObject(Component& c, const TypeInfo& type) {
    if (TypeRegistry::instance().of(c) == &type) return dynamic_cast<void*>(&c);
    return static_cast<void*>(&c);
}

struct NoReferences : ReadContext {
    GameObject* resolve(const nlohmann::json&) override { throw FieldError("animated values hold no references"); }
};

}  // namespace

// One dead target drops the whole pose, since removing a single group would shift the indexes held
// by the other bindings. The next bind looks everything up again. Values added but not yet applied
// are lost, so this belongs before bind, not between add and apply.
void Pose::refresh() {
    for (const Group& g : groups_) {
        if (!g.alive()) {
            clear();
            return;
        }
    }
}

void Pose::clear() {
    groups_.clear();
    clips_.clear();
    touched_.clear();
}

// Finds or creates the group for a property. The component index is not part of the match, so
// curves for color.r and color.a of one component share a group and are written together.
int Pose::groupFor(const ClipRef& clip, const CurveTarget& t, GameObject& object, Component* component) {
    for (size_t i = 0; i < groups_.size(); ++i) {
        const Group& g = groups_[i];
        if (g.kind != t.kind || g.object.get() != &object) continue;
        if (t.kind == CurveProperty::Field && (g.component.get() != component || g.target->field != t.field)) continue;
        return static_cast<int>(i);
    }
    Group g;
    g.kind = t.kind;
    g.object = &object;
    if (component) g.component = component;
    // This points into the clip's own curve list, so the group also holds the clip to keep the
    // target alive.
    g.target = &t;
    g.clipHold = clip;
    groups_.push_back(std::move(g));
    return static_cast<int>(groups_.size() - 1);
}

// Bindings are cached by clip alone, so one pose serves one root until clear() is called. Use the
// returned reference before binding another clip or clearing, as both change the list it points
// into.
const std::vector<Pose::Binding>& Pose::bind(const ClipRef& clip, GameObject& root) {
    for (ClipBindings& cb : clips_) {
        if (cb.clip == clip) return cb.bindings;
    }
    ClipBindings cb;
    cb.clip = clip;
    std::vector<const std::string*> missing;  // each missing path is reported once
    for (const ClipCurve& c : clip->curves()) {
        Binding b;
        b.index = c.target.index;
        b.discrete = c.target.discrete();
        GameObject* obj = resolvePath(root, c.target.path);
        if (!obj) {
            if (std::none_of(missing.begin(), missing.end(), [&](const std::string* p) { return *p == c.target.path; })) {
                missing.push_back(&c.target.path);
                log::warn("animation clip '{}': no object '{}' under '{}'", clip->name(), c.target.path, root.path());
            }
        } else if (c.target.kind == CurveProperty::Field) {
            Component* comp = obj->GetComponentByTypeName(c.target.component);
            if (!comp) {
                log::warn("animation clip '{}': '{}' has no {} for '{}'", clip->name(), obj->path(), c.target.component,
                          c.target.property);
            } else {
                b.group = groupFor(clip, c.target, *obj, comp);
            }
        } else {
            b.group = groupFor(clip, c.target, *obj, nullptr);
        }
        // Added even when no target was found, so that binding i still belongs to curve i of the
        // clip; add() skips those with a negative group.
        cb.bindings.push_back(b);
    }
    clips_.push_back(std::move(cb));
    return clips_.back().bindings;
}

// ---- blending and writing ----

void Pose::add(const Binding& b, float value, float weight) {
    // Letting only positive weights through means a touched component has a weight above 0, which
    // apply() relies on when it divides.
    if (b.group < 0 || !(weight > 0) || !std::isfinite(value)) return;
    Group& g = groups_[static_cast<size_t>(b.group)];
    const int i = b.index;
    const unsigned bit = 1u << i;
    // Tested before the bit is set below, so a group is listed once however many of its components
    // get values.
    if (!g.touched) touched_.push_back(b.group);
    if (b.discrete) {
        // Discrete values cannot be averaged: the largest weight wins, and on a tie the value
        // added first stays.
        if (!(g.touched & bit) || weight > g.weight[i]) {
            g.sum[i] = value;
            g.weight[i] = weight;
        }
    } else {
        // Old sums are reset here on first touch, since apply() clears only the bits. Values 2
        // with weight 1 and 5 with weight 3 add up to 17 over 4, which apply() writes as 4.25.
        if (!(g.touched & bit)) g.sum[i] = g.weight[i] = 0;
        g.sum[i] += value * weight;
        g.weight[i] += weight;
    }
    g.touched |= bit;
}

// Writes through the field's registered JSON reader. After an exception the group is marked broken
// and skipped from then on, so the error is logged once and not every frame; clear() discards the
// mark along with the group.
void Pose::writeField(Group& g, const float* values) {
    Component* comp = g.component.get();
    if (!comp || g.broken) return;
    const CurveTarget& t = *g.target;
    void* obj = fieldObject(*comp, *t.type);
    NoReferences rctx;
    WriteContext wctx;
    try {
        switch (t.fieldKind) {
            case FieldKind::Float: t.field->read(obj, nlohmann::json(values[0]), rctx); break;
            case FieldKind::Int: {
                const double r = std::round(static_cast<double>(values[0]));
                const double lim = 9.0e15;  // well inside the range of JSON integers
                // Clamped before the cast, because converting a double outside the range of long
                // long is undefined.
                t.field->read(obj, nlohmann::json(static_cast<long long>(std::clamp(r, -lim, lim))), rctx);
                break;
            }
            case FieldKind::Bool: t.field->read(obj, nlohmann::json(values[0] >= 0.5f), rctx); break;
            case FieldKind::Vector: {
                // Reads the current value first and replaces only the touched components, so a
                // clip that animates just color.a leaves the colour itself alone.
                nlohmann::json v = t.field->write(obj, wctx);
                if (!v.is_array() || v.size() < static_cast<size_t>(t.width)) throw FieldError("unexpected value " + v.dump());
                for (int i = 0; i < t.width; ++i) {
                    if (g.touched & (1u << i)) v[static_cast<size_t>(i)] = values[i];
                }
                t.field->read(obj, v, rctx);
                break;
            }
        }
    } catch (const std::exception& e) {
        g.broken = true;
        log::error("animating {}.{} on '{}' failed, no longer animated: {}", t.component, t.property,
                   comp->gameObject().path(), e.what());
    }
}

void Pose::apply() {
    std::vector<std::pair<Ref<GameObject>, bool>> activations;
    for (int gi : touched_) {
        Group& g = groups_[static_cast<size_t>(gi)];
        const bool discrete = g.kind == CurveProperty::Active ||
                              (g.kind == CurveProperty::Field && g.target->discrete());
        float v[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            if (!(g.touched & (1u << i))) continue;
            v[i] = discrete ? g.sum[i] : g.sum[i] / g.weight[i];
        }
        GameObject* go = g.object.get();
        if (go) {
            Transform& tr = go->transform();
            switch (g.kind) {
                case CurveProperty::LocalPosition:
                case CurveProperty::LocalScale: {
                    const bool pos = g.kind == CurveProperty::LocalPosition;
                    Vector3 p = pos ? tr.localPosition() : tr.localScale();
                    for (int i = 0; i < 3; ++i) {
                        if (g.touched & (1u << i)) p[i] = v[i];
                    }
                    pos ? tr.setLocalPosition(p) : tr.setLocalScale(p);
                    break;
                }
                case CurveProperty::LocalEulerAngles: {
                    // Angles read back from a rotation are folded into 0..360 and may swap at the
                    // poles; the angles written last frame are the better base while nobody else
                    // has turned the object since.
                    Vector3 e;
                    const Quaternion q = tr.localRotation();
                    // The absolute value is needed because q and -q are the same rotation. Reusing
                    // the last angles lets an axis written as 400 stay 400 while another axis is
                    // animated, where a read back would give 40.
                    if (g.haveLastEuler && std::fabs(glm::dot(q, g.lastRotation)) > 1.f - 1e-6f) e = g.lastEuler;
                    else e = tr.localEulerAngles();
                    for (int i = 0; i < 3; ++i) {
                        if (g.touched & (1u << i)) e[i] = v[i];
                    }
                    tr.setLocalEulerAngles(e);
                    g.lastEuler = e;
                    g.lastRotation = tr.localRotation();
                    g.haveLastEuler = true;
                    break;
                }
                // Held back until the other groups are written, so callbacks run by the switch see
                // the finished pose.
                case CurveProperty::Active: activations.emplace_back(go, v[0] >= 0.5f); break;
                case CurveProperty::Field: writeField(g, v); break;
            }
        }
        g.touched = 0;
    }
    // Emptied before any callback runs; from here on only the local list is used, so a callback
    // may clear or refill the pose.
    touched_.clear();
    // Switching objects on and off runs their callbacks, which may do anything to this pose.
    for (auto& [ref, on] : activations) {
        GameObject* go = ref.get();
        if (go && !go->isDestroyed() && go->activeSelf() != on) go->SetActive(on);
    }
}

}  // namespace zel::anim
