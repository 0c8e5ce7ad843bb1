/*
 * Turns clip JSON into AnimationClip objects and back, and evaluates their curves. A clip comes
 * from a named file, through a cache shared by the whole process, or from an inline object in a
 * field; both ways lead through build, which throws ClipError naming the curve, key or event at
 * fault. Curve targets are resolved against the type registry while parsing, so a component type
 * must be registered before a clip that animates it is loaded. The field reader passes these
 * errors on as FieldError, and the field writer saves a file clip as its name and an inline clip
 * in full.
 */
#include "platform/anim/clip.h"

#include "platform/core/assets.h"
#include "platform/scene/json_file.h"
#include "platform/store/atomic_file.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <limits>
#include <fstream>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace zel {

using nlohmann::json;

// ---- wrap modes ----

const char* wrapModeName(WrapMode m) {
    // These names are what parseWrapMode compares with and what toJson writes, so changing one
    // changes the clip format.
    switch (m) {
        case WrapMode::Default: return "Default";
        case WrapMode::Once: return "Once";
        case WrapMode::Loop: return "Loop";
        case WrapMode::PingPong: return "PingPong";
        case WrapMode::ClampForever: return "ClampForever";
    }
    return "Default";
}

namespace {
std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

// Letter case does not matter, so "loop" and "Loop" both match. When nothing matches, the output
// is left untouched.
bool parseWrapMode(const std::string& s, WrapMode& out) {
    static const WrapMode all[] = {WrapMode::Default, WrapMode::Once, WrapMode::Loop, WrapMode::PingPong,
                                   WrapMode::ClampForever};
    const std::string l = lower(s);
    for (WrapMode m : all) {
        if (lower(wrapModeName(m)) == l) {
            out = m;
            return true;
        }
    }
    return false;
}

// ---- curves ----

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {}

// Holds the first value before the first key and the last value after the last one, and
// interpolates in between. The search needs the keys in time order; build checks that, while the
// constructor takes them as they come.
float AnimationCurve::evaluate(float t, bool stepped) const {
    if (keys_.empty()) return 0.f;
    if (!(t > keys_.front().time)) return keys_.front().value;  // also NaN
    if (t >= keys_.back().time) return keys_.back().value;
    // The checks above leave t between the first and the last key, so the search finds a key that
    // has another before it. With keys at 0, 1 and 3, t = 1 gives b at 3 and a at 1.
    auto it = std::upper_bound(keys_.begin(), keys_.end(), t, [](float x, const Keyframe& k) { return x < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    // A stepped or constant segment holds the left key's value right up to the time of the next
    // key.
    if (stepped || a.interpolation == Interpolation::Constant) return a.value;
    const float dt = b.time - a.time;
    if (dt <= 0.f) return b.value;
    const float s = (t - a.time) / dt;
    if (a.interpolation == Interpolation::Linear) return a.value + (b.value - a.value) * s;
    const float s2 = s * s, s3 = s2 * s;
    // These are the cubic Hermite weights. The tangents are slopes over time, so they are scaled
    // by the segment's duration dt. Halfway, at s = 0.5, the weights are 0.5, 0.125, 0.5 and
    // -0.125, so with zero tangents the result is the mean of the two values.
    const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

// ---- building from JSON ----

namespace {

const char* interpolationName(Interpolation i) {
    switch (i) {
        case Interpolation::Linear: return "linear";
        case Interpolation::Constant: return "constant";
        case Interpolation::Hermite: return "hermite";
    }
    return "linear";
}

// A value of another JSON type falls through to the same error as an unknown name.
Interpolation parseInterpolation(const json& j, const std::string& where) {
    if (j.is_string()) {
        const std::string s = lower(j.get<std::string>());
        if (s == "linear") return Interpolation::Linear;
        if (s == "constant") return Interpolation::Constant;
        if (s == "hermite") return Interpolation::Hermite;
    }
    throw ClipError(where + ": interpolation must be \"linear\", \"constant\" or \"hermite\", got " + j.dump());
}

float finite(const json& j, const std::string& where) {
    if (!j.is_number()) throw ClipError(where + " must be a number, got " + jsonKind(j));
    // Read as a double first so that the range can be tested: 1e39 is a fine double but lies above
    // the largest float, about 3.4e38, and is refused.
    const double d = j.get<double>();
    // Past the float range the cast itself is undefined: check before it.
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
        throw ClipError(where + " must be a finite number within the float range");
    return static_cast<float>(d);
}

// A misspelt key such as "lenght" becomes an error here instead of a setting that quietly has no
// effect.
void onlyKeys(const json& obj, std::initializer_list<const char*> allowed, const std::string& where) {
    for (auto& [key, value] : obj.items()) {
        bool ok = false;
        for (const char* a : allowed) ok = ok || key == a;
        if (!ok) throw ClipError(where + ": unknown key '" + key + "'");
    }
}

// A missing optional key reads as an empty string, but a key that is present with another type,
// null included, is an error even when optional.
std::string str(const json& obj, const char* key, const std::string& where, bool required) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        if (required) throw ClipError(where + ": '" + key + "' is missing");
        return {};
    }
    if (!it->is_string()) throw ClipError(where + ": '" + key + "' must be a string, got " + jsonKind(*it));
    return it->get<std::string>();
}

// Maps a single letter to its place among the first `width` names: b is 2 for a colour, while z on
// a two-part vector gives -1. An empty or longer suffix gives -1 too.
int axisIndex(const std::string& suffix, int width, bool colour) {
    static const char* xyz = "xyzw";
    static const char* rgba = "rgba";
    if (suffix.size() != 1) return -1;
    const char* names = colour ? rgba : xyz;
    for (int i = 0; i < width; ++i) {
        if (suffix[0] == names[i]) return i;
    }
    return -1;
}

// Splits the property at its first dot into a base name and a channel, then tries the transform
// values, the object's active switch and finally a field of a registered component. The order
// matters, because an empty component name stands for both of the first two.
CurveTarget parseTarget(const json& c, const std::string& where) {
    CurveTarget t;
    t.path = str(c, "path", where, false);
    t.component = str(c, "component", where, false);
    t.property = str(c, "property", where, true);
    const size_t dot = t.property.find('.');
    const std::string base = t.property.substr(0, dot);
    const std::string suffix = dot == std::string::npos ? std::string() : t.property.substr(dot + 1);
    const bool transform = t.component.empty() || t.component == "Transform";

    if (transform && (base == "localPosition" || base == "localEulerAngles" || base == "localScale")) {
        t.kind = base == "localPosition"      ? CurveProperty::LocalPosition
                 : base == "localEulerAngles" ? CurveProperty::LocalEulerAngles
                                              : CurveProperty::LocalScale;
        t.index = axisIndex(suffix, 3, false);
        if (t.index < 0) throw ClipError(where + ": property '" + t.property + "' needs .x, .y or .z");
        // Cleared so that an omitted component and an explicit "Transform" give the same target.
        t.component.clear();
        return t;
    }
    if (t.component.empty()) {
        // The whole property is compared, not just its base, so "active" with a suffix ends in the
        // error below.
        if (t.property == "active") {
            t.kind = CurveProperty::Active;
            return t;
        }
        throw ClipError(where + ": unknown property '" + t.property +
                        "' (transform values, \"active\", or a field with its \"component\")");
    }
    if (t.component == "Transform") throw ClipError(where + ": Transform has no animatable property '" + t.property + "'");

    t.kind = CurveProperty::Field;
    t.type = TypeRegistry::instance().find(t.component);
    if (!t.type || !t.type->isComponent) throw ClipError(where + ": unknown component type '" + t.component + "'");
    t.field = t.type->field(base);
    if (!t.field) throw ClipError(where + ": " + t.component + " has no field '" + base + "'");
    const std::string& ft = t.field->type;
    bool colour = false;
    // Enums are animated as integers. Vectors and colours are animated one channel per curve, and
    // the width set here limits which channel letters are accepted below.
    if (ft == "float") t.fieldKind = FieldKind::Float;
    else if (ft == "int" || ft == "enum") t.fieldKind = FieldKind::Int;
    else if (ft == "bool") t.fieldKind = FieldKind::Bool;
    else if (ft == "vector2") t.fieldKind = FieldKind::Vector, t.width = 2;
    else if (ft == "vector3") t.fieldKind = FieldKind::Vector, t.width = 3;
    else if (ft == "color") t.fieldKind = FieldKind::Vector, t.width = 4, colour = true;
    else throw ClipError(where + ": field '" + base + "' of " + t.component + " is a " + ft + ", which cannot be animated");

    // For a colour field called tint, "tint.g" gives index 1 and plain "tint" is refused. For
    // single-valued fields it is the other way round: a suffix is the error.
    if (t.fieldKind == FieldKind::Vector) {
        t.index = axisIndex(suffix, t.width, colour);
        if (t.index < 0) {
            throw ClipError(where + ": property '" + t.property + "' needs " +
                            (colour ? ".r, .g, .b or .a" : t.width == 2 ? ".x or .y" : ".x, .y or .z"));
        }
    } else if (!suffix.empty()) {
        throw ClipError(where + ": field '" + base + "' of " + t.component + " is a " + ft + " and has no '." + suffix + "'");
    }
    return t;
}

// Reads one key in its list or object form. A key's own interpolation wins, then one named by the
// curve, then Hermite if the key gives a tangent, and otherwise the default passed in.
Keyframe parseKey(const json& k, Interpolation curveDefault, bool curveGaveInterpolation, const std::string& where) {
    Keyframe key;
    bool tangents = false;
    bool explicitInterp = false;
    if (k.is_array()) {
        // Three entries are refused, so a key with only one tangent has to use the object form.
        if (k.size() != 2 && k.size() != 4)
            throw ClipError(where + ": a key is [time, value] or [time, value, inTangent, outTangent]");
        key.time = finite(k[0], where + " time");
        key.value = finite(k[1], where + " value");
        if (k.size() == 4) {
            key.inTangent = finite(k[2], where + " inTangent");
            key.outTangent = finite(k[3], where + " outTangent");
            tangents = true;
        }
    } else if (k.is_object()) {
        onlyKeys(k, {"time", "value", "inTangent", "outTangent", "interpolation"}, where);
        if (!k.contains("time") || !k.contains("value")) throw ClipError(where + ": a key needs \"time\" and \"value\"");
        key.time = finite(k["time"], where + " time");
        key.value = finite(k["value"], where + " value");
        if (k.contains("inTangent")) key.inTangent = finite(k["inTangent"], where + " inTangent"), tangents = true;
        if (k.contains("outTangent")) key.outTangent = finite(k["outTangent"], where + " outTangent"), tangents = true;
        if (k.contains("interpolation")) {
            key.interpolation = parseInterpolation(k["interpolation"], where);
            explicitInterp = true;
        }
    } else {
        throw ClipError(where + ": a key must be a list or an object, got " + jsonKind(k));
    }
    if (!explicitInterp) {
        // The key [0, 1, 0, 0] becomes Hermite when its curve names no interpolation, but stays
        // linear when the curve says "linear".
        key.interpolation = (tangents && !curveGaveInterpolation) ? Interpolation::Hermite : curveDefault;
    }
    return key;
}

MethodArg parseArg(const json& a, const std::string& where) {
    if (a.is_null()) return std::monostate{};
    if (a.is_boolean()) return a.get<bool>();
    // Integers must be tested before numbers in general, because is_number is true for them as
    // well. So 3 arrives as an int and 3.0 as a float, which decides the type of the argument the
    // event carries.
    if (a.is_number_integer()) {
        const long long n = a.get<long long>();
        if (n < INT_MIN || n > INT_MAX) throw ClipError(where + ": arg is out of the int range");
        return static_cast<int>(n);
    }
    if (a.is_number()) return finite(a, where + " arg");
    if (a.is_string()) return a.get<std::string>();
    throw ClipError(where + ": arg must be a bool, number or string, got " + jsonKind(a));
}

json argJson(const MethodArg& a) {
    if (auto* b = std::get_if<bool>(&a)) return *b;
    if (auto* i = std::get_if<int>(&a)) return *i;
    if (auto* f = std::get_if<float>(&a)) return *f;
    if (auto* s = std::get_if<std::string>(&a)) return *s;
    // Reached only for an empty argument; toJson skips those before calling.
    return nullptr;
}

// A name that stays inside the anim folder.
bool validClipName(const std::string& name) {
    // The name becomes part of a file path, so it is checked segment by segment before any file is
    // touched.
    if (name.empty() || name.size() > 200) return false;
    std::stringstream parts(name);
    std::string seg;
    int segments = 0;
    while (std::getline(parts, seg, '/')) {
        ++segments;
        // With these tests "ui/menu" passes, while "../menu", "/menu" and "ui//menu" fail on a
        // parent or an empty segment.
        if (seg.empty() || seg == "." || seg == ".." || seg.front() == ' ' || seg.back() == ' ') return false;
        for (char c : seg) {
            // A backslash or a colon is refused here, so the name cannot bring in another kind of
            // separator or a drive.
            const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ' ';
            if (!ok) return false;
        }
    }
    // getline gives no empty last segment after a trailing slash, so that case needs its own test.
    return segments > 0 && name.back() != '/';
}

}  // namespace

ClipRef AnimationClip::fromJson(const json& j, const std::string& defaultName) { return build(j, defaultName); }

// Stops at the first error by throwing, and the half-built clip is freed with its pointer, so
// callers get a fully read clip or none.
std::shared_ptr<AnimationClip> AnimationClip::build(const json& j, const std::string& defaultName) {
    if (!j.is_object()) throw ClipError("a clip must be an object, got " + jsonKind(j));
    onlyKeys(j, {"name", "length", "frameRate", "wrapMode", "curves", "events"}, "clip");
    auto clip = std::make_shared<AnimationClip>();
    clip->name_ = str(j, "name", "clip", false);
    // A file clip may leave its name out and takes the one it was loaded by. With no default
    // either, the clip is refused, since animation states are found by name.
    if (clip->name_.empty()) clip->name_ = defaultName;
    if (clip->name_.empty()) throw ClipError("clip: 'name' is missing");
    const std::string where = "clip '" + clip->name_ + "'";

    if (j.contains("frameRate")) {
        clip->frameRate_ = finite(j["frameRate"], where + ": frameRate");
        if (clip->frameRate_ <= 0) throw ClipError(where + ": frameRate must be above 0");
    }
    if (j.contains("wrapMode")) {
        const json& w = j["wrapMode"];
        if (!w.is_string() || !parseWrapMode(w.get<std::string>(), clip->wrapMode_))
            throw ClipError(where + ": unknown wrapMode " + w.dump());
    }

    // The latest key or event time, used as the length when the clip gives none. It starts at 0,
    // so keys at negative times alone leave the length at 0.
    float lastTime = 0;
    if (j.contains("curves")) {
        const json& cs = j["curves"];
        if (!cs.is_array()) throw ClipError(where + ": 'curves' must be a list");
        for (size_t ci = 0; ci < cs.size(); ++ci) {
            const json& c = cs[ci];
            const std::string cw = where + " curve " + std::to_string(ci);
            if (!c.is_object()) throw ClipError(cw + " must be an object");
            onlyKeys(c, {"path", "component", "property", "interpolation", "keys"}, cw);
            ClipCurve curve;
            curve.target = parseTarget(c, cw);
            const std::string kw = cw + " (" + curve.target.property + ")";
            // Remembered apart from the value, because naming "linear" outright and leaving the
            // interpolation out treat keys with tangents differently.
            const bool gave = c.contains("interpolation");
            const Interpolation def = gave ? parseInterpolation(c["interpolation"], kw) : Interpolation::Linear;
            if (!c.contains("keys") || !c["keys"].is_array() || c["keys"].empty())
                throw ClipError(kw + ": 'keys' must be a non-empty list");
            std::vector<Keyframe> keys;
            for (size_t ki = 0; ki < c["keys"].size(); ++ki) {
                keys.push_back(parseKey(c["keys"][ki], def, gave, kw + " key " + std::to_string(ki)));
                // Equal times are allowed and make a jump: with keys at 0, 1 and 1 holding 0, 0
                // and 5, the curve climbs nowhere before 1 and evaluates to 5 at exactly 1.
                if (ki > 0 && keys[ki].time < keys[ki - 1].time)
                    throw ClipError(kw + " key " + std::to_string(ki) + ": key times must not decrease");
            }
            // Must be read before the next line moves the keys away.
            lastTime = std::max(lastTime, keys.back().time);
            curve.curve = AnimationCurve(std::move(keys));
            clip->curves_.push_back(std::move(curve));
        }
    }

    if (j.contains("events")) {
        const json& es = j["events"];
        if (!es.is_array()) throw ClipError(where + ": 'events' must be a list");
        for (size_t ei = 0; ei < es.size(); ++ei) {
            const json& e = es[ei];
            const std::string ew = where + " event " + std::to_string(ei);
            if (!e.is_object()) throw ClipError(ew + " must be an object");
            onlyKeys(e, {"time", "function", "arg"}, ew);
            AnimationEvent ev;
            if (!e.contains("time")) throw ClipError(ew + ": 'time' is missing");
            ev.time = finite(e["time"], ew + " time");
            if (ev.time < 0) throw ClipError(ew + ": time must not be negative");
            ev.function = str(e, "function", ew, true);
            if (ev.function.empty()) throw ClipError(ew + ": 'function' is empty");
            if (e.contains("arg")) ev.arg = parseArg(e["arg"], ew);
            lastTime = std::max(lastTime, ev.time);
            clip->events_.push_back(std::move(ev));
        }
        // Events may be listed in any order, unlike keys. Sorting comes after parsing, so error
        // texts count events as the clip lists them, and the stable sort keeps events at the same
        // time in that order.
        std::stable_sort(clip->events_.begin(), clip->events_.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }

    if (j.contains("length")) {
        clip->length_ = finite(j["length"], where + ": length");
        if (clip->length_ < 0) throw ClipError(where + ": length must not be negative");
        // A given length may cut curves short but not events: with length 1, a key at 2 is
        // accepted and an event at 2 is an error.
        for (const AnimationEvent& e : clip->events_) {
            if (e.time > clip->length_)
                throw ClipError(where + ": event '" + e.function + "' at " + std::to_string(e.time) +
                                " s lies past the clip's length");
        }
    } else {
        clip->length_ = lastTime;
    }
    return clip;
}

// Writes each key with its tangents and its interpolation spelled out, so reading the result back
// does not depend on the defaults that build would otherwise choose.
json AnimationClip::toJson() const {
    json curves = json::array();
    for (const ClipCurve& c : curves_) {
        json keys = json::array();
        for (const Keyframe& k : c.curve.keys()) {
            keys.push_back({{"time", k.time},
                            {"value", k.value},
                            {"inTangent", k.inTangent},
                            {"outTangent", k.outTangent},
                            {"interpolation", interpolationName(k.interpolation)}});
        }
        json cj = {{"path", c.target.path}, {"property", c.target.property}, {"keys", std::move(keys)}};
        // Transform and active targets have an empty component, and build reads a missing key back
        // as empty.
        if (!c.target.component.empty()) cj["component"] = c.target.component;
        curves.push_back(std::move(cj));
    }
    json events = json::array();
    for (const AnimationEvent& e : events_) {
        json ej = {{"time", e.time}, {"function", e.function}};
        if (!std::holds_alternative<std::monostate>(e.arg)) ej["arg"] = argJson(e.arg);
        events.push_back(std::move(ej));
    }
    return {{"name", name_},
            {"length", length_},
            {"frameRate", frameRate_},
            {"wrapMode", wrapModeName(wrapMode_)},
            {"curves", std::move(curves)},
            {"events", std::move(events)}};
}

// ---- files ----

namespace {
// Guards the cache below. It is held only around access to the map, not while a file is read and
// parsed, so a slow load does not block others.
std::mutex g_cacheMutex;
// A static inside a function is built on first use, so the map exists even if a clip is loaded
// while other static objects are being set up.
std::map<std::string, ClipRef>& cache() {
    static std::map<std::string, ClipRef> c;
    return c;
}
// 16 shifted left by 20 bits is 16,777,216 bytes, or 16 MiB.
constexpr std::uintmax_t kMaxClipFileBytes = 16u << 20;
}  // namespace

// Returns the shared clip for a name given without folder prefix or extension. A clip once loaded
// is returned from the cache even if its file changes, until clearCache is called. Failures are
// not cached, so the next call tries the file again.
ClipRef AnimationClip::load(const std::string& name) {
    if (!validClipName(name)) throw ClipError("invalid clip name '" + name + "'");
    const std::filesystem::path file = (assetsDir() / "anim" / (name + ".json")).lexically_normal();
    // The key is the full normalised path, so the same name under another assets folder is a
    // separate entry.
    const std::string key = file.string();
    {
        std::lock_guard lock(g_cacheMutex);
        auto it = cache().find(key);
        if (it != cache().end()) return it->second;
    }
    if (fileKind(file) == FileKind::Missing) throw ClipError("no clip file anim/" + name + ".json in " + assetsDir().string());
    json j;
    try {
        j = readJsonFile(file, kMaxClipFileBytes);
    } catch (const SceneError& e) {
        // Passed on as ClipError because that is the type the field reader catches and reports.
        throw ClipError(e.what());
    }
    // A name inside the file must equal the one it was loaded by, subfolder included. The field
    // writer saves only the clip's name, so a different one would lead to another file on the next
    // read.
    if (j.is_object() && j.contains("name") && j["name"] != name)
        throw ClipError("clip file anim/" + name + ".json names its clip " + j["name"].dump() + ", not '" + name + "'");
    std::shared_ptr<AnimationClip> clip;
    try {
        clip = build(j, name);
    } catch (const ClipError& e) {
        throw ClipError("anim/" + name + ".json: " + e.what());
    }
    // This mark makes the field writer save the name instead of the whole clip.
    clip->fromFile_ = true;
    std::lock_guard lock(g_cacheMutex);
    // Two threads may have read the same file at once. emplace keeps the clip that got in first,
    // both callers receive that one, and the later copy is dropped.
    auto [it, inserted] = cache().emplace(key, std::move(clip));
    return it->second;
}

// Clips in use live on through their own references; later loads read the files again and give new
// objects.
void AnimationClip::clearCache() {
    std::lock_guard lock(g_cacheMutex);
    cache().clear();
}

// ---- the clip field ----

void FieldTraits<ClipRef>::read(ClipRef& v, const json& j, ReadContext&) {
    // A null clears the field. On an error the field keeps its former clip, since the assignments
    // below happen only after a clip was made.
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (j.is_string()) {
        const std::string name = j.get<std::string>();
        try {
            v = AnimationClip::load(name);
        } catch (const ClipError& e) {
            throw FieldError("animation clip '" + name + "': " + e.what());
        }
        return;
    }
    if (j.is_object()) {
        try {
            // Inline clips bypass the cache, so two fields with the same inline object hold two
            // separate clips.
            v = AnimationClip::fromJson(j);
        } catch (const ClipError& e) {
            throw FieldError(std::string("inline animation clip: ") + e.what());
        }
        return;
    }
    detail::wrongType("a clip name or an inline clip object", j);
}

json FieldTraits<ClipRef>::write(const ClipRef& v, WriteContext&) {
    // Writes the same three forms that read accepts: null, a name or a full object.
    if (!v) return nullptr;
    if (v->fromFile()) return v->name();
    return v->toJson();
}

}  // namespace zel
