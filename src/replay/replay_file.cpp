// The replay file codec (docs/replays.md): little-endian, varints for counts and changes, a
// length after the version so that a cut file reads as truncated, and a CRC-32 at the end.
#include "replay/replay_file.h"

#include "replay/bit_codes.h"

#include <array>
#include <bit>
#include <cstring>

namespace zel::replay {

namespace {

constexpr char kMagic[4] = {'Z', 'R', 'P', 'L'};
constexpr std::size_t kPreamble = 10;  // magic, version, length
constexpr std::size_t kMaxVersionBytes = 32;
// Smallest-three rotation components: +-1/sqrt(2) onto +-kRotScale.
constexpr float kRotScale = 4095.f / 0.70710678f;
// Positions further out than this are no car's (the far ground lies about 100 m below the road);
// within it a centimetre survives the trip through a float.
constexpr float kMaxCoordinate = 30000.f;

uint32_t crc32Of(std::span<const uint8_t> bytes) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

class Writer {
public:
    std::vector<uint8_t> out;
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) { le(v, 2); }
    void u32(uint32_t v) { le(v, 4); }
    void u64(uint64_t v) { le(v, 8); }
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    void f64(double v) { u64(std::bit_cast<uint64_t>(v)); }
    void varint(uint64_t v) {
        while (v >= 0x80) {
            out.push_back(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    void text(const std::string& s, std::size_t max) {
        const std::size_t n = std::min(s.size(), max);
        u8(static_cast<uint8_t>(n));
        out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    }
    void put(std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }

private:
    void le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
};

// Reads within the bytes; any read past them, or any value out of its range, fails the read with
// a reason (the first one kept).
class Reader {
public:
    explicit Reader(std::span<const uint8_t> b) : b_(b) {}
    std::string why;
    bool ok() const { return why.empty(); }
    bool fail(const std::string& w) {
        if (why.empty()) why = w;
        return false;
    }
    std::size_t left() const { return b_.size() - at_; }
    uint8_t u8() { return static_cast<uint8_t>(le(1)); }
    uint16_t u16() { return static_cast<uint16_t>(le(2)); }
    uint32_t u32() { return static_cast<uint32_t>(le(4)); }
    uint64_t u64() { return le(8); }
    float f32(const char* what) {
        float v = std::bit_cast<float>(u32());
        if (ok() && !std::isfinite(v)) fail(std::string(what) + " is not a finite number");
        return ok() ? v : 0.f;
    }
    double f64(const char* what) {
        double v = std::bit_cast<double>(u64());
        if (ok() && !std::isfinite(v)) fail(std::string(what) + " is not a finite number");
        return ok() ? v : 0.0;
    }
    // The next `n` bytes, for a section read bit by bit.
    std::span<const uint8_t> bytes(std::size_t n) {
        const std::size_t take = std::min(n, left());
        const std::span<const uint8_t> s = b_.subspan(at_, take);
        at_ += take;
        return s;
    }
    uint64_t varint(const char* what) {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at_ >= b_.size()) {
                fail(std::string("ends inside ") + what);
                return 0;
            }
            const uint8_t byte = b_[at_++];
            if (shift == 63 && byte > 1) break;
            v |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return v;
        }
        fail(std::string(what) + " is too long");
        return 0;
    }
    std::string text(std::size_t max, const char* what) {
        const std::size_t n = u8();
        if (!ok()) return {};
        if (n > max) {
            fail(std::string(what) + " is longer than " + std::to_string(max) + " bytes");
            return {};
        }
        if (n > left()) {
            fail(std::string("ends inside ") + what);
            return {};
        }
        std::string s(reinterpret_cast<const char*>(b_.data() + at_), n);
        at_ += n;
        for (unsigned char c : s) {
            if (c < 0x20 || c == 0x7F) {
                fail(std::string(what) + " holds a control character");
                return {};
            }
        }
        return s;
    }

private:
    uint64_t le(int n) {
        if (left() < static_cast<std::size_t>(n)) {
            fail("ends inside the header");
            at_ = b_.size();
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(b_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
        at_ += static_cast<std::size_t>(n);
        return v;
    }
    std::span<const uint8_t> b_;
    std::size_t at_ = 0;
};

// Where the sections' numbers come from: a varint each in format 1; in format 2 the codes of
// one bit stream, each on its channel, and small fields as bits. A read that fails fails the
// reader with a reason.
class Numbers {
public:
    explicit Numbers(Reader& r) : r_(r) {}
    Numbers(Reader& r, BitReader& bits) : r_(r), bits_(&bits) {}
    Reader& reader() { return r_; }
    bool bitStream() const { return bits_ != nullptr; }
    BitReader& bits() { return *bits_; }
    uint64_t next(Channel& c, const char* what) {
        if (!bits_) return r_.varint(what);
        uint64_t v = 0;
        if (r_.ok() && !bits_->code(c, v)) r_.fail(std::string("ends inside ") + what);
        return r_.ok() ? v : 0;
    }
    // A field of `n` bits in the bit stream, a byte in format 1.
    uint64_t field(int n, const char* what) {
        if (!bits_) return r_.ok() ? r_.u8() : 0;
        uint64_t v = 0;
        if (r_.ok() && !bits_->bits(n, v)) r_.fail(std::string("ends inside ") + what);
        return r_.ok() ? v : 0;
    }

private:
    Reader& r_;
    BitReader* bits_ = nullptr;
};

// ---- Poses ----

struct QuantRot {
    int index = 0;  // the component left out (the largest, made positive)
    int32_t c[3] = {0, 0, 0};
};

QuantRot quantise(const Quaternion& q) {
    float v[4] = {q.x, q.y, q.z, q.w};
    int big = 0;
    for (int i = 1; i < 4; ++i) {
        if (std::fabs(v[i]) > std::fabs(v[big])) big = i;
    }
    const float sign = v[big] < 0 ? -1.f : 1.f;
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    if (!(len > 1e-6f) || !std::isfinite(len)) return {3, {0, 0, 0}};
    QuantRot r;
    r.index = big;
    int k = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == big) continue;
        const float f = std::clamp(v[i] * sign / len, -0.70710678f, 0.70710678f);
        r.c[k++] = static_cast<int32_t>(std::lround(f * kRotScale));
    }
    return r;
}

Quaternion rotationOf(const QuantRot& r) {
    float v[4];
    float sum = 0;
    int k = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == r.index) continue;
        v[i] = static_cast<float>(r.c[k++]) / kRotScale;
        sum += v[i] * v[i];
    }
    v[r.index] = std::sqrt(std::max(0.f, 1.f - sum));
    Quaternion q(v[3], v[0], v[1], v[2]);
    return glm::normalize(q);
}

// The poses as they read back: positions to the centimetre, each from the one before extrapolated
// (the car's motion carried on), so that the residuals are small and no error builds up.
struct PosePredictor {
    int64_t pos[2][3] = {};  // centimetres, the last two poses
    QuantRot rot[2];
    int seen = 0;
    int64_t predictPos(int a) const { return seen >= 2 ? 2 * pos[1][a] - pos[0][a] : pos[1][a]; }
    int64_t predictRot(int index, int k) const {
        if (seen >= 1 && rot[1].index == index) {
            if (seen >= 2 && rot[0].index == index) return 2 * static_cast<int64_t>(rot[1].c[k]) - rot[0].c[k];
            return rot[1].c[k];
        }
        return 0;
    }
    void push(const int64_t p[3], const QuantRot& q) {
        for (int a = 0; a < 3; ++a) {
            pos[0][a] = pos[1][a];
            pos[1][a] = p[a];
        }
        rot[0] = rot[1];
        rot[1] = q;
        ++seen;
    }
};

constexpr float kCentimetres = 100.f;

struct PoseChannels {
    Channel position[3], rotation[3];
};

void writePoses(BitWriter& w, const std::vector<Pose>& poses) {
    PosePredictor pred;
    PoseChannels ch;
    Vector3 last{0.f};
    for (const Pose& pose : poses) {
        int64_t cm[3];
        for (int a = 0; a < 3; ++a) {
            float v = pose.position[a];
            if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) v = last[a];
            last[a] = v;
            cm[a] = std::llround(static_cast<double>(v) * kCentimetres);
            w.code(zigzag(cm[a] - pred.predictPos(a)), ch.position[a]);
        }
        const QuantRot q = quantise(pose.rotation);
        w.bits(static_cast<uint64_t>(q.index), 2);
        for (int k = 0; k < 3; ++k) w.code(zigzag(q.c[k] - pred.predictRot(q.index, k)), ch.rotation[k]);
        pred.push(cm, q);
    }
}

bool readPoses(Numbers& in, uint32_t count, std::vector<Pose>& poses) {
    Reader& r = in.reader();
    PosePredictor pred;
    PoseChannels ch;
    constexpr int64_t kMaxCm = static_cast<int64_t>(kMaxCoordinate) * 100;
    poses.reserve(count);
    for (uint32_t i = 0; i < count && r.ok(); ++i) {
        Pose pose;
        int64_t cm[3];
        for (int a = 0; a < 3; ++a) {
            const uint64_t z = in.next(ch.position[a], "a pose");
            if (z > (1ull << 40)) return r.fail("a pose moves too far");
            cm[a] = pred.predictPos(a) + unzigzag(z);
            if (cm[a] > kMaxCm || cm[a] < -kMaxCm) return r.fail("a pose lies too far out");
            pose.position[a] = static_cast<float>(static_cast<double>(cm[a]) / kCentimetres);
        }
        QuantRot q;
        // Format 2: the component left out in two bits; format 1: in the low two of the first residual.
        if (in.bitStream()) q.index = static_cast<int>(in.field(2, "a pose"));
        for (int k = 0; k < 3; ++k) {
            uint64_t raw = in.next(ch.rotation[k], "a pose");
            if (k == 0 && !in.bitStream()) {
                q.index = static_cast<int>(raw & 3);
                raw >>= 2;
            }
            if (raw > (1ull << 20)) return r.fail("a rotation is out of range");
            const int64_t c = pred.predictRot(q.index, k) + unzigzag(raw);
            if (c > 4096 || c < -4096) return r.fail("a rotation is out of range");
            q.c[k] = static_cast<int32_t>(c);
        }
        if (!r.ok()) return false;
        pose.rotation = rotationOf(q);
        pred.push(cm, q);
        poses.push_back(pose);
    }
    return r.ok();
}

// ---- Inputs ----

constexpr int kFloatInputs = 5;
float& field(Inputs& in, int i) {
    float* f[kFloatInputs] = {&in.gas, &in.brake, &in.steer, &in.handbrake, &in.boost};
    return *f[i];
}
float field(const Inputs& in, int i) { return field(const_cast<Inputs&>(in), i); }
uint8_t flags(const Inputs& in) { return static_cast<uint8_t>((in.reversing ? 1 : 0) | (in.computerDriven ? 2 : 0)); }
// What the first change is compared with: every bit zero.
Inputs zeroInputs() {
    Inputs z;
    z.boost = 0;
    return z;
}

// Each float is stored as the difference of its bits from their straight-line extrapolation
// over its last two values: inputs move smoothly, so the differences are short.
struct InputPredictor {
    uint32_t bits[kFloatInputs][2] = {};  // the last two values of each input
    uint32_t predict(int i) const {
        const int64_t p = 2 * static_cast<int64_t>(bits[i][1]) - bits[i][0];
        return static_cast<uint32_t>(std::clamp<int64_t>(p, 0, 0xFFFFFFFFll));
    }
    void push(int i, uint32_t v) {
        bits[i][0] = bits[i][1];
        bits[i][1] = v;
    }
};

// A record: one byte with the changed inputs (bits 0-4 the floats, bit 5 the flags) and the taps
// since the last record in bits 6-7 (1 to 3; 0: a varint follows), then the changed floats, then
// the flags byte.
// Returns the number of records written: a change equal to the one before, or out of tap order, is left out.
// Channels of an input record's numbers: the taps since the record before (when more than 3), and
// each float's residual.
struct InputChannels {
    Channel taps, value[kFloatInputs];
};

// Returns the number of records written: a change equal to the one before, or out of tap order, is left out.
uint32_t writeInputs(BitWriter& w, const std::vector<InputChange>& changes) {
    uint32_t written = 0;
    Inputs prev = zeroInputs();
    InputPredictor pred;
    InputChannels ch;
    RecentSymbols heads;
    uint32_t prevTap = 0;
    bool first = true;
    for (const InputChange& c : changes) {
        uint8_t mask = 0;
        for (int i = 0; i < kFloatInputs; ++i) {
            if (std::bit_cast<uint32_t>(field(c.inputs, i)) != std::bit_cast<uint32_t>(field(prev, i))) mask |= 1 << i;
        }
        if (flags(c.inputs) != flags(prev)) mask |= 1 << 5;
        if (!mask || (!first && c.tap <= prevTap)) continue;  // nothing new, or out of order
        const uint32_t delta = c.tap - (first ? 0 : prevTap);
        const bool shortDelta = delta >= 1 && delta <= 3;
        heads.write(w, static_cast<uint8_t>(mask | (shortDelta ? delta << 6 : 0)));
        if (!shortDelta) w.code(delta, ch.taps);
        for (int i = 0; i < kFloatInputs; ++i) {
            if (!(mask & (1 << i))) continue;
            const uint32_t v = std::bit_cast<uint32_t>(field(c.inputs, i));
            if (v == 0) {
                w.code(0, ch.value[i]);  // let go (a pedal, the handbrake): the predictor keeps the values before
                continue;
            }
            w.code(zigzag(static_cast<int64_t>(v) - pred.predict(i)) + 1, ch.value[i]);
            pred.push(i, v);
        }
        if (mask & (1 << 5)) w.bits(flags(c.inputs), 2);
        prev = c.inputs;
        prevTap = c.tap;
        first = false;
        ++written;
    }
    return written;
}

bool readInputs(Numbers& src, uint32_t count, uint32_t taps, std::vector<InputChange>& out) {
    Reader& r = src.reader();
    const bool v2 = src.bitStream();
    Inputs prev = zeroInputs();
    InputPredictor pred;
    InputChannels ch;
    RecentSymbols heads;
    uint64_t tap = 0;
    out.reserve(count);
    for (uint32_t n = 0; n < count && r.ok(); ++n) {
        uint8_t head = 0;
        if (!v2) head = r.u8();
        else if (!heads.read(src.bits(), head)) return r.fail("a damaged input record");
        if (!r.ok()) return r.fail("ends inside the inputs");
        const uint8_t mask = head & 0x3F;
        const uint64_t delta = (head >> 6) ? head >> 6 : src.next(ch.taps, "the inputs");
        if (n > 0 && delta == 0) return r.fail("two input changes at one tap");
        tap += delta;
        if (tap >= taps) return r.fail("an input change lies after the last tap");
        if (mask == 0) return r.fail("an input change changes nothing");
        Inputs in = prev;
        for (int i = 0; i < kFloatInputs; ++i) {
            if (!(mask & (1 << i))) continue;
            uint64_t code = src.next(ch.value[i], "the inputs");
            // Format 2: 0 is a zero, the residuals come one up; format 1 has only residuals.
            const bool zero = v2 && code == 0;
            if (v2 && !zero) --code;
            const int64_t v = zero ? 0 : static_cast<int64_t>(pred.predict(i)) + unzigzag(code);
            if (v < 0 || v > 0xFFFFFFFFll) return r.fail("an input value is out of range");
            const float f = std::bit_cast<float>(static_cast<uint32_t>(v));
            if (!std::isfinite(f) || std::fabs(f) > 100.f) return r.fail("an input value is out of range");
            if (std::bit_cast<uint32_t>(field(prev, i)) == static_cast<uint32_t>(v)) return r.fail("an input change changes nothing");
            field(in, i) = f;
            if (!zero) pred.push(i, static_cast<uint32_t>(v));
        }
        if (mask & (1 << 5)) {
            const uint64_t f = src.field(2, "the inputs");
            if (f > 3) return r.fail("unknown input flags");
            if (f == flags(prev)) return r.fail("an input change changes nothing");
            in.reversing = f & 1;
            in.computerDriven = f & 2;
        }
        if (!r.ok()) return false;
        out.push_back({static_cast<uint32_t>(tap), in});
        prev = in;
    }
    return r.ok();
}

// ---- Events ----

void writeEvents(Writer& w, const std::vector<Event>& events) {
    uint32_t prevTap = 0, prevStep = 0;
    for (const Event& e : events) {
        w.varint(e.tap >= prevTap ? e.tap - prevTap : 0);
        w.varint(e.step >= prevStep ? e.step - prevStep : 0);
        prevStep = std::max(prevStep, e.step);
        w.u8(static_cast<uint8_t>(static_cast<uint8_t>(e.kind) | static_cast<uint8_t>(e.phase) << 4));
        if (e.kind == EventKind::Button) w.text(e.target, kMaxButtonPathBytes);
        prevTap = std::max(prevTap, e.tap);
    }
}

bool readEvents(Reader& r, uint32_t count, uint32_t taps, uint32_t steps, std::vector<Event>& out) {
    uint64_t tap = 0, step = 0;
    out.reserve(count);
    for (uint32_t n = 0; n < count && r.ok(); ++n) {
        tap += r.varint("the actions");
        if (tap > taps) return r.fail("an action lies after the last tap");
        step += r.varint("the actions");
        if (step > steps) return r.fail("an action lies after the last step");
        const uint8_t b = r.u8();
        if (!r.ok()) return r.fail("ends inside the actions");
        Event e;
        e.tap = static_cast<uint32_t>(tap);
        e.step = static_cast<uint32_t>(step);
        const int kind = b & 0x0F, phase = b >> 4;
        if (kind < 1 || kind > 3) return r.fail("unknown action " + std::to_string(kind));
        if (phase > 2) return r.fail("unknown action phase " + std::to_string(phase));
        e.kind = static_cast<EventKind>(kind);
        e.phase = static_cast<EventPhase>(phase);
        if (e.kind == EventKind::Button) {
            e.target = r.text(kMaxButtonPathBytes, "a button's path");
            if (r.ok() && e.target.empty()) return r.fail("a button action names no button");
        }
        if (!r.ok()) return false;
        out.push_back(std::move(e));
    }
    return r.ok();
}

// ---- Frames ----

// Each frame's length is told from the median of the three before it (the one before, for the
// second and third): a screen's frames keep to its rate, give or take the jitter, and one long
// frame does not throw off the next ones.
struct FramePredictor {
    uint32_t last[3] = {};
    uint32_t seen = 0;
    int64_t predict() const {
        if (seen < 3) return last[0];
        const uint32_t a = last[0], b = last[1], c = last[2];
        return std::max(std::min(a, b), std::min(std::max(a, b), c));
    }
    void push(uint32_t v) {
        last[2] = last[1];
        last[1] = last[0];
        last[0] = v;
        ++seen;
    }
};

void writeFrames(BitWriter& w, const std::vector<uint32_t>& frames) {
    FramePredictor pred;
    Channel ch;
    for (uint32_t f : frames) {
        w.code(zigzag(static_cast<int64_t>(f) - pred.predict()), ch);
        pred.push(f);
    }
}

bool readFrames(Numbers& src, uint32_t count, std::vector<uint32_t>& out) {
    Reader& r = src.reader();
    FramePredictor pred;
    Channel ch;
    out.reserve(count);
    for (uint32_t n = 0; n < count && r.ok(); ++n) {
        const uint64_t z = src.next(ch, "the frames");
        if (z > (uint64_t{1} << 34)) return r.fail("a frame is out of range");
        const int64_t v = pred.predict() + unzigzag(z);
        if (!r.ok()) return false;
        if (v < 1 || v > 0xFFFFFFFFll) return r.fail("a frame is out of range");
        out.push_back(static_cast<uint32_t>(v));
        pred.push(static_cast<uint32_t>(v));
    }
    return r.ok();
}

void writeClock(Writer& w, const LevelClock& c) {
    for (double v : {c.time, c.unscaledTime, c.fixedTime, c.fixedAccumulator}) w.f64(std::isfinite(v) ? v : 0.0);
    w.u64(static_cast<uint64_t>(std::max<int64_t>(0, c.frameCount)));
    w.f32(std::isfinite(c.timeScale) ? c.timeScale : 1.f);
}

bool readClock(Reader& r, LevelClock& c) {
    c.time = r.f64("the clock");
    c.unscaledTime = r.f64("the clock");
    c.fixedTime = r.f64("the clock");
    c.fixedAccumulator = r.f64("the clock");
    const uint64_t frames = r.u64();
    c.timeScale = r.f32("the time scale");
    if (!r.ok()) return false;
    // A game runs for years at most: some 10^10 seconds, 10^13 frames.
    for (double v : {c.time, c.unscaledTime, c.fixedTime}) {
        if (v < 0 || v > 1e10) return r.fail("the clock is out of range");
    }
    if (c.fixedAccumulator < -1 || c.fixedAccumulator > 1) return r.fail("the clock is out of range");
    if (frames > (uint64_t{1} << 43)) return r.fail("the clock is out of range");
    if (c.timeScale < 0 || c.timeScale > 100) return r.fail("the time scale is out of range");
    c.frameCount = static_cast<int64_t>(frames);
    return true;
}

void writePose(Writer& w, const Pose& p) {
    for (int a = 0; a < 3; ++a) w.f32(std::isfinite(p.position[a]) ? p.position[a] : 0.f);
    for (float c : {p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w}) w.f32(std::isfinite(c) ? c : 0.f);
}

bool readPose(Reader& r, Pose& p) {
    for (int a = 0; a < 3; ++a) p.position[a] = r.f32("the final position");
    float c[4];
    for (float& v : c) v = r.f32("the final rotation");
    if (!r.ok()) return false;
    for (int a = 0; a < 3; ++a) {
        if (!(std::fabs(p.position[a]) <= kMaxCoordinate)) return r.fail("the final pose lies too far out");
    }
    const float len2 = c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3];
    if (!(std::fabs(len2 - 1.f) < 1e-3f)) return r.fail("the final rotation is not a rotation");
    p.rotation = Quaternion(c[3], c[0], c[1], c[2]);
    return true;
}

bool printable(const std::string& s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

uint32_t checksum(std::span<const uint8_t> bytes) { return crc32Of(bytes); }

bool sameBits(const Inputs& a, const Inputs& b) {
    for (int i = 0; i < kFloatInputs; ++i) {
        if (std::bit_cast<uint32_t>(field(a, i)) != std::bit_cast<uint32_t>(field(b, i))) return false;
    }
    return flags(a) == flags(b);
}

uint64_t hashBytes(std::string_view bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

Pose Replay::poseAt(float seconds) const {
    if (poses.empty()) return finalPose;
    const float sample = stepSeconds * static_cast<float>(kPoseEvery);
    // The samples, then the final pose at the end of the recording.
    const float endTime = static_cast<float>(steps) * stepSeconds;
    const size_t n = poses.size();
    auto point = [&](size_t i) -> const Pose& { return i < n ? poses[i] : finalPose; };
    auto timeOf = [&](size_t i) { return i < n ? static_cast<float>(i) * sample : endTime; };
    if (!(seconds > 0)) return poses.front();
    if (seconds >= endTime) return finalPose;
    size_t i = std::min(static_cast<size_t>(seconds / sample), n - 1);
    if (i + 1 >= n && endTime <= timeOf(i)) return point(i);
    const float t0 = timeOf(i), t1 = timeOf(i + 1);
    const float u = t1 > t0 ? mathf::Clamp01((seconds - t0) / (t1 - t0)) : 1.f;
    const Pose& a = point(i);
    const Pose& b = point(i + 1);
    Pose out;
    out.rotation = glm::slerp(a.rotation, b.rotation, u);
    // A put-back moves the car in one step: no curve through it.
    if (vec::Distance(a.position, b.position) > 40.f) {
        out.position = u < 1.f ? a.position : b.position;
        return out;
    }
    // Catmull-Rom through the neighbours, where they are no jump away.
    const Pose& pa = i > 0 ? point(i - 1) : a;
    const Pose& pb = i + 2 <= n ? point(i + 2) : b;
    const Vector3 p0 = vec::Distance(pa.position, a.position) > 40.f ? a.position : pa.position;
    const Vector3 p3 = vec::Distance(pb.position, b.position) > 40.f ? b.position : pb.position;
    const Vector3 p1 = a.position, p2 = b.position;
    const float u2 = u * u, u3 = u2 * u;
    out.position = 0.5f * (2.f * p1 + (p2 - p0) * u + (2.f * p0 - 5.f * p1 + 4.f * p2 - p3) * u2 +
                           (3.f * p1 - p0 - 3.f * p2 + p3) * u3);
    return out;
}

std::vector<uint8_t> encode(const Replay& r) {
    Writer w;
    // About what a run takes: a few bytes a pose and an input change, a byte or two a frame.
    w.out.reserve(256 + 8 * r.poses.size() + 6 * r.inputs.size() + 2 * r.frameMicros.size());
    for (char c : kMagic) w.u8(static_cast<uint8_t>(c));
    w.u16(kFormatVersion);
    const std::size_t lengthAt = w.out.size();
    w.u32(0);
    w.text(r.gameVersion, kMaxVersionBytes);
    w.text(r.level, kMaxNameBytes);
    w.u8(static_cast<uint8_t>(std::clamp(r.car, 0, 255)));
    w.u64(r.trackHash);
    w.f32(r.stepSeconds);
    w.u8(kPoseEvery);
    w.u32(r.steps);
    w.u32(static_cast<uint32_t>(r.finishStep));
    w.u32(r.taps);
    writePose(w, r.finalPose);
    writeClock(w, r.clock);
    // The counts, then the sections; the input count is filled in once the records are written.
    w.u32(static_cast<uint32_t>(r.poses.size()));
    const std::size_t inputCountAt = w.out.size();
    w.u32(0);
    w.u32(static_cast<uint32_t>(r.events.size()));
    w.u32(static_cast<uint32_t>(r.frameMicros.size()));
    // The actions in bytes, then poses, inputs and frames in one bit stream.
    writeEvents(w, r.events);
    BitWriter bits(w.out);
    writePoses(bits, r.poses);
    const uint32_t inputs = writeInputs(bits, r.inputs);
    writeFrames(bits, r.frameMicros);
    bits.flush();
    w.put(inputCountAt, inputs);
    w.put(lengthAt, static_cast<uint32_t>(w.out.size() + 4 - kPreamble));
    w.u32(crc32Of(w.out));
    return w.out;
}

bool decode(std::span<const uint8_t> bytes, Replay& out, std::string& why) {
    if (bytes.size() < kPreamble) {
        const bool prefix = !bytes.empty() && std::memcmp(bytes.data(), kMagic, std::min<std::size_t>(bytes.size(), 4)) == 0;
        why = prefix ? "truncated (" + std::to_string(bytes.size()) + " bytes)" : "not a replay file";
        return false;
    }
    if (std::memcmp(bytes.data(), kMagic, 4) != 0) {
        why = "not a replay file";
        return false;
    }
    const uint16_t version = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
    if (version == 0) {
        why = "not a replay file (format 0)";
        return false;
    }
    if (version > kFormatVersion) {
        why = "made by a newer version of the game (format " + std::to_string(version) + ")";
        return false;
    }
    if (bytes.size() > kMaxReplayBytes) {
        why = "larger than " + std::to_string(kMaxReplayBytes) + " bytes";
        return false;
    }
    const uint64_t length = static_cast<uint64_t>(bytes[6]) | static_cast<uint64_t>(bytes[7]) << 8 |
                            static_cast<uint64_t>(bytes[8]) << 16 | static_cast<uint64_t>(bytes[9]) << 24;
    const uint64_t have = bytes.size() - kPreamble;
    if (have < length) {
        why = "truncated (" + std::to_string(bytes.size()) + " of " + std::to_string(length + kPreamble) + " bytes)";
        return false;
    }
    if (have > length) {
        why = std::to_string(have - length) + " bytes after its end";
        return false;
    }
    if (length < 4) {
        why = "damaged (no checksum)";
        return false;
    }
    const std::span<const uint8_t> body = bytes.first(bytes.size() - 4);
    const std::span<const uint8_t> tail = bytes.last(4);
    const uint32_t stored = static_cast<uint32_t>(tail[0] | tail[1] << 8 | tail[2] << 16) | static_cast<uint32_t>(tail[3]) << 24;
    if (crc32Of(body) != stored) {
        why = "damaged (checksum mismatch)";
        return false;
    }

    Reader r(body.subspan(kPreamble));
    Replay rep;
    rep.gameVersion = r.text(kMaxVersionBytes, "the game version");
    rep.level = r.text(kMaxNameBytes, "the level name");
    rep.car = r.u8();
    rep.trackHash = r.u64();
    rep.stepSeconds = r.f32("the step");
    const uint8_t poseEvery = r.u8();
    rep.steps = r.u32();
    rep.finishStep = static_cast<int32_t>(r.u32());
    rep.taps = r.u32();
    readPose(r, rep.finalPose);
    if (version >= 2 && r.ok()) readClock(r, rep.clock);
    const uint32_t poseCount = r.u32(), inputCount = r.u32(), eventCount = r.u32();
    const uint32_t frameCount = version >= 2 ? r.u32() : 0;
    auto damaged = [&](const std::string& w) {
        why = "damaged (" + w + ")";
        return false;
    };
    if (!r.ok()) return damaged(r.why);
    if (rep.level.empty() || !printable(rep.level)) return damaged("no level name");
    if (rep.stepSeconds != 0.02f) return damaged("recorded with a physics step of " + std::to_string(rep.stepSeconds) + " s");
    if (poseEvery != kPoseEvery) return damaged("a pose every " + std::to_string(poseEvery) + " steps");
    if (rep.steps > kMaxSteps) return damaged(std::to_string(rep.steps) + " steps, more than " + std::to_string(kMaxSteps));
    if (rep.finishStep < -1 || rep.finishStep > static_cast<int32_t>(rep.steps)) return damaged("the finish lies outside the run");
    if (rep.taps > 0x7FFFFFFFu) return damaged("too many taps");
    if (poseCount > rep.steps / kPoseEvery + 1 || (rep.steps > 0 && poseCount == 0)) return damaged("the pose count does not fit the steps");
    // Every record takes at least a byte or two: counts beyond what is left are damage, not a reason to allocate.
    if (frameCount > kMaxFrames) return damaged(std::to_string(frameCount) + " frames, more than " + std::to_string(kMaxFrames));
    // (In format 2 a pose takes 8 bits at least, an input change 2 and a frame 1.)
    const std::size_t poseRoom = version == 1 ? r.left() / 3 : r.left(), inputRoom = version == 1 ? r.left() / 2 : r.left() * 4;
    if (poseCount > poseRoom || inputCount > inputRoom || eventCount > r.left() / 2 || frameCount / 8 > r.left())
        return damaged("counts larger than the file");
    if (version == 1) {
        Numbers varints(r);
        if (!readPoses(varints, poseCount, rep.poses) || !readInputs(varints, inputCount, rep.taps, rep.inputs) ||
            !readEvents(r, eventCount, rep.taps, rep.steps, rep.events))
            return damaged(r.why);
    } else {
        if (!readEvents(r, eventCount, rep.taps, rep.steps, rep.events)) return damaged(r.why);
        const std::span<const uint8_t> stream = r.bytes(r.left());
        BitReader bits(stream);
        Numbers codes(r, bits);
        if (!readPoses(codes, poseCount, rep.poses) || !readInputs(codes, inputCount, rep.taps, rep.inputs) ||
            !readFrames(codes, frameCount, rep.frameMicros))
            return damaged(r.why);
        if (bits.bytesUsed() != stream.size()) return damaged(std::to_string(stream.size() - bits.bytesUsed()) + " stray bytes before the checksum");
        if (!bits.paddedWithZeros()) return damaged("stray bits before the checksum");
    }
    if (r.left() != 0) return damaged(std::to_string(r.left()) + " stray bytes before the checksum");
    out = std::move(rep);
    return true;
}

}  // namespace zel::replay
