#pragma once
// Animation clips: keyframed curves over transform values, the active flag and registered
// component fields, plus events that call registered methods by name. Clips are immutable once
// built and shared between every component that plays them.
//
// A clip file is assets/anim/<name>.json (see AnimationClip::fromJson for the format); scene
// fields of type ClipRef name the clip, or carry one inline as an object.
#include "platform/reflect/field_traits.h"
#include "platform/reflect/registry.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zel {

// What happens when the playhead runs past the end of a clip. The numbers are the ones scene
// files may use in place of the names.
enum class WrapMode {
    Default = 0,       // the clip's own mode; a clip's Default plays Once
    Once = 1,          // stop at the end (the last pose stays on the objects)
    Loop = 2,          // start again from the beginning
    PingPong = 4,      // run back and forth
    ClampForever = 8,  // keep playing, holding the last pose
};
const char* wrapModeName(WrapMode m);
// Accepts the names above (any letter case); false when unknown.
bool parseWrapMode(const std::string& s, WrapMode& out);

// How the value moves from one key to the next.
enum class Interpolation { Linear, Constant, Hermite };

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;   // slope arriving at this key (Hermite)
    float outTangent = 0;  // slope leaving this key (Hermite)
    Interpolation interpolation = Interpolation::Linear;  // of the segment leaving this key
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);  // keys must be in time order

    const std::vector<Keyframe>& keys() const { return keys_; }
    // Value at time t; before the first key the first value, after the last key the last value.
    // `stepped` forces constant interpolation (discrete properties).
    float evaluate(float t, bool stepped = false) const;

private:
    std::vector<Keyframe> keys_;
};

// What a curve animates on its target object.
enum class CurveProperty { LocalPosition, LocalEulerAngles, LocalScale, Active, Field };
// The value kind of an animated component field.
enum class FieldKind { Float, Int, Bool, Vector };

struct CurveTarget {
    std::string path;       // relative object path; "" = the animated object itself
    std::string component;  // registered type name (Field only)
    std::string property;   // as written: "localPosition.x", "active", "fillAmount", "color.a"
    CurveProperty kind = CurveProperty::Field;
    int index = 0;  // vector component (x/r = 0, y/g = 1, z/b = 2, a = 3); 0 for scalars
    // Field only, looked up once when the clip is built.
    const TypeInfo* type = nullptr;
    const FieldInfo* field = nullptr;
    FieldKind fieldKind = FieldKind::Float;
    int width = 1;  // number of floats in the field's value (1 for scalars)

    // Active flag, bool and int fields only ever take key values.
    bool discrete() const {
        return kind == CurveProperty::Active ||
               (kind == CurveProperty::Field && (fieldKind == FieldKind::Bool || fieldKind == FieldKind::Int));
    }
};

struct ClipCurve {
    CurveTarget target;
    AnimationCurve curve;
};

struct AnimationEvent {
    float time = 0;
    std::string function;  // registered method on the animated object's components
    MethodArg arg;         // none, bool, int, float or string
};

struct ClipError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class AnimationClip;
using ClipRef = std::shared_ptr<const AnimationClip>;

class AnimationClip {
public:
    const std::string& name() const { return name_; }
    float length() const { return length_; }
    float frameRate() const { return frameRate_; }
    WrapMode wrapMode() const { return wrapMode_; }
    const std::vector<ClipCurve>& curves() const { return curves_; }
    // In time order.
    const std::vector<AnimationEvent>& events() const { return events_; }
    // True when the clip came from assets/anim/<name>.json (a field then writes just the name).
    bool fromFile() const { return fromFile_; }

    // Builds a clip from its JSON form. Throws ClipError naming what is wrong.
    //   {
    //     "name": "splash",              name (inline clips must have one; files default to theirs)
    //     "length": 2.0,                 seconds; default: the last key or event time
    //     "frameRate": 60,               default 60
    //     "wrapMode": "Once",            Once | Loop | PingPong | ClampForever | Default
    //     "curves": [
    //       {"path": "Panel/Title", "property": "localPosition.x", "keys": [[0, 0], [1, 5]]},
    //       {"component": "Image", "property": "color.a", "interpolation": "constant",
    //        "keys": [[0, 0], {"time": 1, "value": 1, "inTangent": 0, "outTangent": 0}]},
    //       {"path": "Logo", "property": "active", "keys": [[0, 0], [0.5, 1]]}
    //     ],
    //     "events": [{"time": 1.5, "function": "OnShown", "arg": "intro"}]
    //   }
    // Keys are [time, value], [time, value, inTangent, outTangent] or objects with those names
    // and an optional "interpolation" (linear, constant, hermite). A curve's "interpolation" is
    // the default of its keys; without one, keys that give tangents are hermite, others linear.
    // Transform properties: localPosition, localEulerAngles, localScale, each .x/.y/.z
    // ("component": "Transform" may be given). "active" sets the object's own active flag.
    // Component fields: float, int, bool and enum fields, or .x/.y/.z of vector fields and
    // .r/.g/.b/.a of colour fields. Times must not decrease within a curve.
    static ClipRef fromJson(const nlohmann::json& j, const std::string& defaultName = {});
    nlohmann::json toJson() const;

    // Loads assets/anim/<name>.json once per assets folder and keeps it for later loads.
    // Names are relative paths of letters, digits, '_', '-', '.' and ' ' ("menus/splash" is
    // fine, ".." and absolute paths are not). Throws ClipError.
    static ClipRef load(const std::string& name);
    static void clearCache();

private:
    static std::shared_ptr<AnimationClip> build(const nlohmann::json& j, const std::string& defaultName);

    std::string name_;
    float length_ = 0;
    float frameRate_ = 60;
    WrapMode wrapMode_ = WrapMode::Default;
    std::vector<ClipCurve> curves_;
    std::vector<AnimationEvent> events_;
    bool fromFile_ = false;
};

// A clip field is written as the clip's name (loaded from assets/anim/), or as an inline clip
// object, or null.
template <>
struct FieldTraits<ClipRef> {
    static const char* name() { return "animation clip"; }
    static void read(ClipRef& v, const nlohmann::json& j, ReadContext& ctx);
    static nlohmann::json write(const ClipRef& v, WriteContext& ctx);
    static void remap(ClipRef&, const RemapFn&) {}
};

}  // namespace zel
