#pragma once
// Shared playback machinery of Animation and Animator: binding a clip's curves to the objects and
// fields under the animated object, blending the values of the clips sampled in a frame and
// writing them, and the playhead rules (wrap modes, which events a step passes).
#include "platform/anim/clip.h"
#include "platform/core/game_object.h"

#include <vector>

namespace zel::anim {

// A clip's own wrap mode stands in for a state's Default; a clip's Default plays Once.
WrapMode effectiveWrap(WrapMode stateMode, const AnimationClip& clip);

// The clip time shown when the unwrapped playhead is at t (Default counts as Once).
double wrapTime(WrapMode mode, double length, double t);

struct EventHit {
    double at;  // unwrapped playhead time of the crossing
    int index;  // into clip.events()
};
// Appends the events the playhead passes moving from `from` to `to` (either direction): each
// crossing of an event's time counts once, so every loop or ping-pong pass fires it once. `from`
// itself counts only with includeFrom (the first sample after a start). Hits come in the order
// they are passed.
void collectEvents(const AnimationClip& clip, WrapMode mode, double from, double to, bool includeFrom,
                   std::vector<EventHit>& out);

// Calls the event's method, with its argument, on every component of `go` that has it; logs an
// error when none does. Exceptions are logged with the component, and the next receiver runs.
void fireEvent(GameObject& go, const AnimationEvent& e, const std::string& clipName);

// The resolved targets of the clips one component plays, and the blend of one frame.
class Pose {
public:
    struct Binding {
        int group = -1;  // -1: the curve's target is missing
        int index = 0;
        bool discrete = false;
    };

    // Call at the start of a frame, before any bind or add: when a bound object or component
    // has been freed, every target is looked up again.
    void refresh();
    // One binding per curve of `clip`, in curve order, resolved under `root` once and cached
    // (a missing target is logged when looked up). The reference lasts until the next bind.
    const std::vector<Binding>& bind(const ClipRef& clip, GameObject& root);
    // Forgets every binding: targets are looked up afresh on the next bind.
    void clear();

    // Adds one sampled value. Continuous values blend by weight (normalised over the clips that
    // animate the value this frame); discrete ones take the value of the heaviest clip.
    void add(const Binding& b, float value, float weight);
    // Writes the values added since the last apply; active flags change last.
    void apply();

private:
    struct Group {
        CurveProperty kind = CurveProperty::Field;
        Ref<GameObject> object;
        Ref<Component> component;
        const CurveTarget* target = nullptr;  // field type information (Field only)
        ClipRef clipHold;                     // keeps `target` alive
        float sum[4] = {0, 0, 0, 0};
        float weight[4] = {0, 0, 0, 0};
        unsigned touched = 0;
        Vector3 lastEuler{0.f};
        Quaternion lastRotation{1, 0, 0, 0};  // the rotation those angles made
        bool haveLastEuler = false;
        bool broken = false;
        bool alive() const { return object && (kind != CurveProperty::Field || component); }
    };
    struct ClipBindings {
        ClipRef clip;
        std::vector<Binding> bindings;
    };

    int groupFor(const ClipRef& clip, const CurveTarget& t, GameObject& object, Component* component);
    void writeField(Group& g, const float* values);

    std::vector<Group> groups_;
    std::vector<ClipBindings> clips_;
    std::vector<int> touched_;
};

}  // namespace zel::anim
