/*
 * Describes the camera's scene fields, tracks the enabled cameras of each world, and turns camera
 * settings into matrices, points and rays. onEnable and onDisable maintain the world's list, which
 * main() and allCameras() search. Settings are stored as given; the geometry code reads them
 * through pixelRect(), nearPlane(), farPlane(), tanHalfFov() and orthoHalfHeight(), which replace
 * unusable values. Conversions go from screen to viewport to camera space to world and back, so
 * each formula has one home.
 */
#include "platform/render/camera.h"

#include "platform/core/game_object.h"
#include "platform/core/screen.h"
#include "platform/core/world.h"
#include "platform/reflect/registry.h"

#include <algorithm>
#include <cmath>

namespace zel {

ZEL_COMPONENT(Camera, "Camera") {
    t.field("rect", &Camera::rect);
    // The only field here with a range check on reading. Code can still assign the member
    // directly, so tanHalfFov() clamps to the same limits; keep the two in step.
    t.field("fieldOfView", &Camera::fieldOfView).range(0.01, 179);
    t.field("nearClipPlane", &Camera::nearClipPlane);
    t.field("farClipPlane", &Camera::farClipPlane);
    t.field("depth", &Camera::depth);
    t.field("clearFlags", &Camera::clearFlags);
    t.field("backgroundColor", &Camera::backgroundColor);
    t.field("orthographic", &Camera::orthographic);
    t.field("orthographicSize", &Camera::orthographicSize);
    t.field("cullingMask", &Camera::cullingMask);
}

// ---- field values ----

namespace {
float rectNumber(const nlohmann::json& j, const char* what) {
    if (!j.is_number()) throw FieldError(std::string("rect ") + what + " must be a number, got " + jsonKind(j));
    try {
        return zel::detail::toFloat(j);
    } catch (const FieldError& e) {
        throw FieldError(std::string("rect ") + what + ": " + e.what());
    }
}
}  // namespace

void FieldTraits<ViewRect>::read(ViewRect& v, const nlohmann::json& j, ReadContext&) {
    static const char* names[] = {"x", "y", "width", "height"};
    // Works on a copy so that an error part way leaves v untouched. Keys absent from the object
    // form keep their current values: {"width": 0.5} changes the width alone.
    ViewRect r = v;
    float* slots[] = {&r.x, &r.y, &r.width, &r.height};
    if (j.is_array()) {
        if (j.size() != 4) throw FieldError("expected [x, y, width, height]");
        for (size_t i = 0; i < 4; ++i) *slots[i] = rectNumber(j[i], names[i]);
    } else if (j.is_object()) {
        for (auto& [key, value] : j.items()) {
            size_t i = 0;
            while (i < 4 && key != names[i]) ++i;
            if (i == 4) throw FieldError("unknown rect key '" + key + "' (x, y, width, height)");
            *slots[i] = rectNumber(value, names[i]);
        }
    } else {
        detail::wrongType("[x, y, width, height]", j);
    }
    v = r;
}

namespace {
// In enum order, starting from value 1: index 1, "SolidColor", is value 2. Both read and write
// rely on this offset.
const char* const kClearNames[] = {"Skybox", "SolidColor", "Depth", "Nothing"};
}

void FieldTraits<CameraClearFlags>::read(CameraClearFlags& v, const nlohmann::json& j, ReadContext&) {
    if (j.is_string()) {
        for (int i = 0; i < 4; ++i) {
            if (j.get<std::string>() == kClearNames[i]) {
                v = static_cast<CameraClearFlags>(i + 1);
                return;
            }
        }
        throw FieldError("unknown clear flags '" + j.get<std::string>() + "' (Skybox, SolidColor, Depth, Nothing)");
    }
    if (j.is_number_integer()) {
        const long long n = j.get<long long>();
        // The range is tested before the cast, so no number outside the enum is stored.
        if (n >= 1 && n <= 4) {
            v = static_cast<CameraClearFlags>(n);
            return;
        }
        throw FieldError("clear flags " + std::to_string(n) + " out of range 1..4");
    }
    detail::wrongType("a clear flags name", j);
}

nlohmann::json FieldTraits<CameraClearFlags>::write(const CameraClearFlags& v, WriteContext&) {
    const int i = static_cast<int>(v) - 1;
    // A value with no name is written as its plain number, which keeps the index inside the table.
    return i >= 0 && i < 4 ? nlohmann::json(kClearNames[i]) : nlohmann::json(static_cast<int>(v));
}

// ---- the world's cameras ----

namespace {

// Cameras of one world in the order they were enabled.
class CameraList : public WorldService {
public:
    explicit CameraList(World&) {}
    std::vector<Ref<Camera>> cameras;

    // Drops references that no longer lead to a camera, so the list does not keep growing as
    // cameras come and go.
    void prune() {
        cameras.erase(std::remove_if(cameras.begin(), cameras.end(), [](const Ref<Camera>& c) { return !c; }),
                      cameras.end());
    }
};

// Only looks the list up and may return null, as when no world is current. onEnable and onDisable
// use the camera's own world() instead.
CameraList* listOfCurrentWorld() {
    World* w = World::currentOrNull();
    return w ? w->findService<CameraList>() : nullptr;
}

}  // namespace

void Camera::onEnable() {
    CameraList& list = world().service<CameraList>();
    list.prune();
    for (auto& c : list.cameras) {
        // A camera already listed keeps its place, because the order decides main() and ties in
        // depth.
        if (c.get() == this) return;
    }
    list.cameras.emplace_back(this);
}

// Re-enabling appends at the end, so it can change main(): with A and B both tagged, disabling and
// re-enabling A leaves B first.
void Camera::onDisable() {
    if (auto* list = world().findService<CameraList>()) {
        list->cameras.erase(std::remove_if(list->cameras.begin(), list->cameras.end(),
                                           [&](const Ref<Camera>& c) { return !c || c.get() == this; }),
                            list->cameras.end());
    }
}

Camera* Camera::main() {
    CameraList* list = listOfCurrentWorld();
    if (!list) return nullptr;
    for (auto& r : list->cameras) {
        Camera* c = r.get();
        // Destroyed cameras stay listed until the end of the frame; the flag check skips them.
        if (c && c->isActiveAndEnabled() && c->CompareTag("MainCamera")) return c;
    }
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    if (CameraList* list = listOfCurrentWorld()) {
        for (auto& r : list->cameras) {
            Camera* c = r.get();
            if (c && c->isActiveAndEnabled()) out.push_back(c);
        }
    }
    // The sort must be stable to keep enabling order among equals: A, B, C with depths 1, 0, 1
    // come out as B, A, C.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

// ---- viewport ----

ViewRect Camera::pixelRect() const {
    auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; };
    const float x0 = unit(rect.x), y0 = unit(rect.y);
    // The edges are clamped, not the size, so a part hanging off the screen is cut away: x = -0.25
    // with width 0.5 leaves 0..0.25. A negative size puts this edge before the first and ends as 0
    // below.
    const float x1 = unit(rect.x + rect.width), y1 = unit(rect.y + rect.height);
    const float W = static_cast<float>(Screen::width()), H = static_cast<float>(Screen::height());
    return {x0 * W, y0 * H, std::max(0.f, x1 - x0) * W, std::max(0.f, y1 - y0) * H};
}

float Camera::aspect() const {
    const ViewRect p = pixelRect();
    // Other methods divide by the aspect, so an empty rect must not give 0. The clipped rect
    // counts: half the width of a 1920x1080 screen gives 960 / 1080, about 0.89.
    return p.width > 0 && p.height > 0 ? p.width / p.height : 1.f;
}

float Camera::nearPlane() const {
    if (!std::isfinite(nearClipPlane)) return orthographic ? 0.f : 0.01f;
    // Perspective needs a near plane in front of the eye, as at 0 the projection's depth would be
    // the same for every distance. An orthographic view may start at or behind the camera.
    return orthographic ? nearClipPlane : std::max(nearClipPlane, 0.01f);
}

float Camera::farPlane() const {
    const float n = nearPlane();
    const float f = std::isfinite(farClipPlane) ? farClipPlane : 1000.f;
    // projectionMatrix() divides by far minus near, so an inverted pair is pushed apart: near 5
    // and far 2 give a far plane of 5.01.
    return std::max(f, n + 0.01f);
}

float Camera::tanHalfFov() const {
    // The tangent grows without bound as the half angle nears 90 degrees, hence the upper limit.
    // The fallback of 60 gives tan 30, about 0.577.
    const float fov = std::isfinite(fieldOfView) ? std::clamp(fieldOfView, 0.01f, 179.f) : 60.f;
    return std::tan(fov * 0.5f * mathf::Deg2Rad);
}

float Camera::orthoHalfHeight() const {
    // The sign is dropped, so -5 acts as 5, and the minimum below keeps this usable as a divisor.
    const float s = std::isfinite(orthographicSize) ? std::fabs(orthographicSize) : 5.f;
    return std::max(s, 1e-5f);
}

// ---- matrices ----

glm::mat4 Camera::worldToCameraMatrix() const {
    // Normalised because the conjugate is the inverse rotation only for a unit quaternion.
    const Quaternion r = glm::normalize(transform().rotation());
    // The right-hand factor applies first: move the camera to the origin, then undo its rotation.
    // cameraToWorldMatrix() does the opposite steps in the opposite order.
    return glm::mat4_cast(glm::conjugate(r)) * glm::translate(glm::mat4(1.f), -transform().position());
}

glm::mat4 Camera::cameraToWorldMatrix() const {
    return glm::translate(glm::mat4(1.f), transform().position()) * glm::mat4_cast(glm::normalize(transform().rotation()));
}

glm::mat4 Camera::projectionMatrix() const {
    const float n = nearPlane(), f = farPlane(), a = aspect();
    glm::mat4 m(0.f);  // m[column][row]
    if (orthographic) {
        const float h = orthoHalfHeight();
        m[0][0] = 1.f / (h * a);
        m[1][1] = 1.f / h;
        m[2][2] = 2.f / (f - n);
        m[3][2] = -(f + n) / (f - n);
        m[3][3] = 1.f;
    } else {
        const float t = tanHalfFov();
        m[0][0] = 1.f / (t * a);
        m[1][1] = 1.f / t;
        // With near 1 and far 3 this is 2 and m[3][2] is -3. Depth 1 gives (2 - 3) / 1 = -1 and
        // depth 3 gives (6 - 3) / 3 = 1.
        m[2][2] = (f + n) / (f - n);
        m[2][3] = 1.f;  // w = camera-space z
        m[3][2] = -2.f * f * n / (f - n);
    }
    return m;
}

// ---- conversions ----

Vector3 Camera::viewportToCamera(const Vector3& v) const {
    const float nx = 2.f * v.x - 1.f, ny = 2.f * v.y - 1.f;
    // In perspective the visible half height grows with distance: 60 degrees at z = 10 gives about
    // 5.77. At z = 0 every viewport point falls on the camera's position.
    const float halfH = orthographic ? orthoHalfHeight() : v.z * tanHalfFov();
    return {nx * halfH * aspect(), ny * halfH, v.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& v) const {
    return transform().position() + glm::normalize(transform().rotation()) * viewportToCamera(v);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& p) const {
    const Vector3 c = glm::conjugate(glm::normalize(transform().rotation())) * (p - transform().position());
    float halfH;
    if (orthographic) {
        halfH = orthoHalfHeight();
    } else {
        // A point in the camera's own plane has no place on the viewport; keep it finite.
        const float z = std::fabs(c.z) < 1e-7f ? std::copysign(1e-7f, c.z) : c.z;
        halfH = z * tanHalfFov();
    }
    // The inverse of viewportToCamera(). Behind a perspective camera halfH is negative, so x and y
    // come out mirrored; check the sign of z before using them. The z returned is the true
    // distance, not the nudged one.
    return {(c.x / (halfH * aspect()) + 1.f) * 0.5f, (c.y / halfH + 1.f) * 0.5f, c.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& v) const {
    const ViewRect r = pixelRect();
    // For a camera on the right half of a 1920 pixel wide screen, x = 0.5 becomes 960 + 0.5 * 960
    // = 1440.
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& s) const {
    const ViewRect r = pixelRect();
    // An empty rect divides by 1 to avoid a division by zero.
    const float w = r.width > 0 ? r.width : 1.f, h = r.height > 0 ? r.height : 1.f;
    return {(s.x - r.x) / w, (s.y - r.y) / h, s.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& p) const { return ViewportToScreenPoint(WorldToViewportPoint(p)); }

Vector3 Camera::ScreenToWorldPoint(const Vector3& s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Ray Camera::ViewportPointToRay(const Vector3& v) const {
    const Quaternion r = glm::normalize(transform().rotation());
    Ray ray;
    ray.origin = ViewportToWorldPoint({v.x, v.y, nearPlane()});
    // Orthographic rays are parallel and differ only in origin. In perspective any positive
    // distance gives the same direction, so 1 will do; normalising makes GetPoint() distances
    // world units.
    ray.direction = orthographic ? r * vec::forward : r * vec::Normalized(viewportToCamera({v.x, v.y, 1.f}));
    return ray;
}

Ray Camera::ScreenPointToRay(const Vector3& s) const { return ViewportPointToRay(ScreenToViewportPoint(s)); }

}  // namespace zel
