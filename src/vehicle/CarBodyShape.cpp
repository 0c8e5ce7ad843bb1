/*
 * Builds a car body as up to five flat-shaded meshes from a set of measurements. buildCarBody
 * works on the copy returned by sane(), lofts the hull by sampling hullBottom and hullTop at
 * sorted stations along z, then adds cabin, pillars, stripe and lights. Faces collect in one
 * FaceList per material and become meshes at the end. hullTop and hullBottom use the figures they
 * are called on as they stand, so outside code that wants heights matching the built body must
 * call them on a sane() copy.
 */
#include "vehicle/CarBodyShape.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zel {

namespace {

// Flat-shaded triangles, each turned to face along the hint it is given.
struct FaceList {
    std::vector<Vector3> v, n;
    std::vector<uint32_t> t;

    // The hint needs neither unit length nor exact direction, just the right side of the face.
    // Swapping b and c reverses the winding along with the normal, so the two agree; slivers
    // without area are dropped because their normal cannot be normalised.
    void tri(Vector3 a, Vector3 b, Vector3 c, Vector3 outward) {
        Vector3 nrm = glm::cross(b - a, c - a);
        float len = glm::length(nrm);
        if (len < 1e-9f) return;
        if (glm::dot(nrm, outward) < 0) {
            std::swap(b, c);
            nrm = -nrm;
        }
        nrm /= len;
        for (const Vector3& p : {a, b, c}) {
            t.push_back(static_cast<uint32_t>(v.size()));
            v.push_back(p);
            n.push_back(nrm);
        }
    }
    // Corners must follow the outline, in either direction; the split runs from a to c.
    void quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, const Vector3& outward) {
        tri(a, b, c, outward);
        tri(a, c, d, outward);
    }
    // Moves the lists out, so call it last and once per list.
    std::shared_ptr<Mesh> mesh(const char* name) {
        auto m = std::make_shared<Mesh>();
        m->name = name;
        m->setVertices(std::move(v));
        m->setNormals(std::move(n));
        m->setTriangles(std::move(t));
        return m;
    }
};

// Piecewise-linear profile through (z, height) keys sorted by z.
float profile(const std::vector<std::pair<float, float>>& keys, float z) {
    if (z <= keys.front().first) return keys.front().second;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (z <= keys[i].first) {
            float span = keys[i].first - keys[i - 1].first;
            // Keys almost at the same z would divide by next to nothing; there the later key's
            // height is taken.
            float f = span > 1e-6f ? (z - keys[i - 1].first) / span : 1.f;
            return keys[i - 1].second + (keys[i].second - keys[i - 1].second) * f;
        }
    }
    return keys.back().second;
}

// Runs from tail to nose, dropping 0.12 at the tail and 0.2 at the nose. profile() needs the keys
// in z order, so the cabin must lie between the boot and bonnet keys.
std::vector<std::pair<float, float>> topKeys(const CarBodyFigures& f) {
    float h = f.length * 0.5f;
    return {{-h, f.bootHeight - 0.12f}, {-h + 0.3f, f.bootHeight}, {f.cabinRear, f.beltHeight},
            {f.cabinFront, f.beltHeight}, {h - 0.35f, f.bonnetHeight}, {h, f.bonnetHeight - 0.2f}};
}

float archRadius(const CarBodyFigures& f) { return f.wheelRadius + f.archGap; }

}  // namespace

// Order matters: later limits use figures already clamped, such as wheel radius and gap before
// wheel base, and wheel base before axle offset.
CarBodyFigures CarBodyFigures::sane() const {
    CarBodyFigures f = *this;
    f.length = std::clamp(f.length, 2.5f, 8.f);
    f.width = std::clamp(f.width, 1.2f, 3.f);
    f.wheelRadius = std::clamp(f.wheelRadius, 0.2f, 0.8f);
    f.wheelWidth = std::clamp(f.wheelWidth, 0.1f, 0.6f);
    f.archGap = std::clamp(f.archGap, 0.f, 0.3f);
    f.track = std::clamp(f.track, 0.8f, f.width);
    // Both arches inside the body, a little metal ahead of and behind them.
    float maxBase = f.length - 2.f * (archRadius(f) + 0.25f);
    f.wheelBase = std::clamp(f.wheelBase, 1.2f, std::max(1.2f, maxBase));
    // With the default figures, (4.2 - 2.65) / 2 - 0.41 - 0.25 lets the axles shift 0.115 either
    // way.
    float slack = std::max(0.f, (f.length - f.wheelBase) * 0.5f - archRadius(f) - 0.25f);
    f.axleOffset = std::clamp(f.axleOffset, -slack, slack);
    f.groundClearance = std::clamp(f.groundClearance, 0.05f, f.wheelRadius * 2.f);
    // The hull rises above the arches everywhere.
    float archTop = f.wheelRadius + archRadius(f);
    // The default figures are raised here too: the arch top is 0.35 + 0.41 = 0.76, so low is 0.86
    // and both bonnet and boot end up at 0.96, while the belt stays at 0.9.
    float low = std::max(f.groundClearance, archTop) + 0.1f;
    f.bonnetHeight = std::max(f.bonnetHeight, low + 0.1f);
    f.bootHeight = std::max(f.bootHeight, low + 0.1f);
    f.beltHeight = std::max(f.beltHeight, low);
    f.roofHeight = std::max(f.roofHeight, f.beltHeight + 0.25f);
    float h = f.length * 0.5f;
    f.cabinFront = std::clamp(f.cabinFront, -h + 1.2f, h - 0.6f);
    f.cabinRear = std::clamp(f.cabinRear, -h + 0.45f, f.cabinFront - 0.8f);
    float cabin = f.cabinFront - f.cabinRear;
    f.windscreenRun = std::clamp(f.windscreenRun, 0.f, cabin * 0.6f);
    // Keeps at least 0.2 of flat roof between the two sloped windows.
    f.rearWindowRun = std::clamp(f.rearWindowRun, 0.f, cabin - f.windscreenRun - 0.2f);
    f.roofInset = std::clamp(f.roofInset, 0.f, f.width * 0.3f);
    f.stripeWidth = std::clamp(f.stripeWidth, 0.05f, f.width * 0.5f);
    return f;
}

float CarBodyFigures::hullTop(float z) const { return profile(topKeys(*this), z); }

float CarBodyFigures::hullBottom(float z) const {
    float h = length * 0.5f;
    float bottom = profile({{-h, groundClearance + 0.12f}, {-h + 0.25f, groundClearance},
                            {h - 0.25f, groundClearance}, {h, groundClearance + 0.15f}},
                           z);
    float ra = archRadius(*this);
    for (float axle : {frontAxleZ(), rearAxleZ()}) {
        float dz = z - axle;
        // The arch is the upper half of a circle around the wheel centre, which sits at
        // wheelRadius above the ground. Taking the larger height means an arch can lift the
        // underside but not lower it. It spans the full width of the hull.
        if (std::fabs(dz) < ra) bottom = std::max(bottom, wheelRadius + std::sqrt(ra * ra - dz * dz));
    }
    // Keeps the hull at least 0.08 thick, even where an arch would reach the top.
    return std::min(bottom, hullTop(z) - 0.08f);
}

CarBodyParts buildCarBody(const CarBodyFigures& input) {
    const CarBodyFigures f = input.sane();
    const float hl = f.length * 0.5f, hw = f.width * 0.5f;

    // Stations along the car: regular ones, the profile's keys and a fan around each arch.
    std::vector<float> zs;
    for (float z = -hl; z < hl; z += 0.25f) zs.push_back(z);
    zs.push_back(hl);
    for (auto& k : topKeys(f)) zs.push_back(k.first);
    const float ra = archRadius(f);
    for (float axle : {f.frontAxleZ(), f.rearAxleZ()}) {
        // Equal angles, not equal distances: stations crowd towards the arch's ends, where its
        // outline is steepest. For a radius of 0.41 the steps grow from about 0.014 to 0.106.
        for (int i = 0; i <= 12; ++i) zs.push_back(axle + ra * std::cos(3.14159265f * static_cast<float>(i) / 12.f));
    }
    // Fan points can fall beyond the body's ends. Clamp before sorting, and sort before
    // std::unique, which compares neighbours; near-equal stations would give sliver slices.
    for (float& z : zs) z = std::clamp(z, -hl, hl);
    std::sort(zs.begin(), zs.end());
    zs.erase(std::unique(zs.begin(), zs.end(), [](float a, float b) { return std::fabs(a - b) < 1e-3f; }), zs.end());

    // Six points from bottom left over the bevelled shoulders to bottom right. The order is the
    // same at every station, so equal indices can be joined.
    auto section = [&](float z) {
        float bot = f.hullBottom(z), top = f.hullTop(z);
        float c = std::min(0.1f, 0.35f * (top - bot));
        return std::vector<Vector3>{{-hw, bot, z}, {-hw, top - c, z}, {-hw + c, top, z},
                                    {hw - c, top, z},  {hw, top - c, z}, {hw, bot, z}};
    };

    FaceList paint, glass, head, tail, stripe;
    std::vector<Vector3> prev = section(zs.front());
    for (size_t i = 1; i < zs.size(); ++i) {
        std::vector<Vector3> cur = section(zs[i]);
        for (size_t j = 0; j < prev.size(); ++j) {
            // Wraps from the last point to the first, which closes the underside.
            size_t k = (j + 1) % prev.size();
            Vector3 mid = (prev[j] + prev[k]) * 0.5f;
            float centreY = (prev[0].y + prev[2].y) * 0.5f;
            Vector3 outward(mid.x, mid.y - centreY, 0.f);
            paint.quad(prev[j], prev[k], cur[k], cur[j], outward);
        }
        // Skips slices beneath the cabin, where the stripe runs over glass and roof instead. Both
        // cabin ends are stations, so slices break there.
        bool underCabin = zs[i] > f.cabinRear + 1e-3f && zs[i - 1] < f.cabinFront - 1e-3f;
        if (f.stripe && !underCabin) {
            float s = f.stripeWidth * 0.5f, lift = 0.004f;
            Vector3 a(-s, f.hullTop(zs[i - 1]) + lift, zs[i - 1]), b(s, a.y, zs[i - 1]);
            Vector3 c(s, f.hullTop(zs[i]) + lift, zs[i]), d(-s, c.y, zs[i]);
            stripe.quad(a, b, c, d, Vector3(0, 1, 0));
        }
        prev = std::move(cur);
    }
    for (float end : {-hl, hl}) {
        std::vector<Vector3> s = section(end);
        Vector3 centre(0.f);
        for (const Vector3& p : s) centre += p;
        centre /= static_cast<float>(s.size());
        for (size_t j = 0; j < s.size(); ++j) paint.tri(centre, s[j], s[(j + 1) % s.size()], Vector3(0, 0, end));
    }

    // The cabin on the belt line.
    const float wc = hw - 0.06f, wt = wc - f.roofInset;
    const float zr = f.cabinRear, zf = f.cabinFront, yb = f.beltHeight, yr = f.roofHeight;
    const Vector3 bl0(-wc, yb, zr), br0(wc, yb, zr), bl1(-wc, yb, zf), br1(wc, yb, zf);
    const Vector3 tl0(-wt, yr, zr + f.rearWindowRun), tr0(wt, yr, zr + f.rearWindowRun);
    const Vector3 tl1(-wt, yr, zf - f.windscreenRun), tr1(wt, yr, zf - f.windscreenRun);
    glass.quad(bl1, br1, tr1, tl1, Vector3(0, 0.5f, 1));
    glass.quad(bl0, br0, tr0, tl0, Vector3(0, 0.5f, -1));
    glass.quad(bl0, bl1, tl1, tl0, Vector3(-1, 0, 0));
    glass.quad(br0, br1, tr1, tr0, Vector3(1, 0, 0));
    paint.quad(tl0, tr0, tr1, tl1, Vector3(0, 1, 0));
    // Pillars: strips of paint just outside the side windows (rear, middle, front).
    for (float side : {-1.f, 1.f}) {
        Vector3 b0(side * wc, yb, zr), b1(side * wc, yb, zf), t0(side * wt, yr, tl0.z), t1(side * wt, yr, tl1.z);
        // Normal of the leaning side window: by default a rise of 0.45 and an inset of 0.15 give
        // about (0.95, 0.32, 0) on the right.
        Vector3 outward = glm::normalize(Vector3(side * (yr - yb), wc - wt, 0));
        // u runs rear to front and v from belt to roof. Interpolating along both edges makes the
        // end pillars follow the slanted window edges; the 0.006 offset keeps paint from
        // flickering against the glass.
        auto at = [&](float u, float v) {
            Vector3 lo = b0 + (b1 - b0) * u, hi = t0 + (t1 - t0) * u;
            return lo + (hi - lo) * v + outward * 0.006f;
        };
        for (auto [u0, u1] : {std::pair{0.f, 0.09f}, std::pair{0.48f, 0.54f}, std::pair{0.93f, 1.f}})
            paint.quad(at(u0, 0), at(u1, 0), at(u1, 1), at(u0, 1), outward);
    }
    if (f.stripe) {
        float s = f.stripeWidth * 0.5f;
        auto lift = [](Vector3 p, const Vector3& n) { return p + n * 0.004f; };
        auto strip = [&](Vector3 lo, Vector3 hi, Vector3 n) {
            stripe.quad(lift(Vector3(-s, lo.y, lo.z), n), lift(Vector3(s, lo.y, lo.z), n),
                        lift(Vector3(s, hi.y, hi.z), n), lift(Vector3(-s, hi.y, hi.z), n), n);
        };
        // Swapping run and rise gives the glass's normal; with no run it points straight ahead.
        strip(Vector3(0, yb, zf), Vector3(0, yr, tl1.z), glm::normalize(Vector3(0, f.windscreenRun, yr - yb)));
        strip(Vector3(0, yr, tl1.z), Vector3(0, yr, tl0.z), Vector3(0, 1, 0));
        strip(Vector3(0, yr, tl0.z), Vector3(0, yb, zr), glm::normalize(Vector3(0, f.rearWindowRun, -(yr - yb))));
    }

    // Lights on the end faces.
    for (float end : {hl, -hl}) {
        FaceList& lights = end > 0 ? head : tail;
        float bot = f.hullBottom(end), top = f.hullTop(end);
        // At the default nose the face spans 0.45 to 0.76, so the lights centre on about 0.64 and
        // their half height is 0.062 rather than 0.07.
        float y = bot + (top - bot) * 0.62f, hh = std::min(0.07f, (top - bot) * 0.2f);
        float z = end + (end > 0 ? 0.01f : -0.01f);
        for (float side : {-1.f, 1.f}) {
            float x0 = side * (hw - 0.14f), x1 = side * (hw - 0.48f);
            lights.quad(Vector3(x0, y - hh, z), Vector3(x1, y - hh, z), Vector3(x1, y + hh, z), Vector3(x0, y + hh, z),
                        Vector3(0, 0, end));
        }
    }

    CarBodyParts parts;
    parts.paint = paint.mesh("CarPaint");
    parts.glass = glass.mesh("CarGlass");
    parts.headLights = head.mesh("CarHeadLights");
    parts.tailLights = tail.mesh("CarTailLights");
    if (f.stripe) parts.stripe = stripe.mesh("CarStripe");
    return parts;
}

}  // namespace zel
