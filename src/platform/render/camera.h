#pragma once
// Cameras: where the world is seen from and which part of the screen it is drawn into. Nothing
// here touches a graphics device; the renderer reads the matrices and settings.
//
// Conventions. World and camera space are the game's: X right, Y up, Z forward (left-handed);
// the camera looks along its transform's forward, its scale is ignored. Viewport coordinates run
// 0..1 across the camera's rect from its bottom-left corner; screen coordinates are pixels from
// the bottom-left of the screen. In both, z is the distance in front of the camera along its
// forward axis (negative: behind it). Clip space (projectionMatrix() * worldToCameraMatrix())
// has x right, y up, w = camera-space z, and depth -1 at the near plane and +1 at the far one.
// The renderer converts to a right-handed view looking down -Z in one place:
//   viewGL = diag(1, 1, -1, 1) * worldToCameraMatrix();
//   projGL = projectionMatrix() * diag(1, 1, -1, 1);  // = the usual right-handed GL projection
//
// Scene fields: "rect" ([x, y, w, h] or {"x", "y", "width", "height"}), "fieldOfView",
// "nearClipPlane", "farClipPlane", "depth", "clearFlags" ("Skybox", "SolidColor", "Depth",
// "Nothing", or 1..4), "backgroundColor", "orthographic", "orthographicSize", "cullingMask".
#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/reflect/field_traits.h"

#include <glm/glm.hpp>

#include <vector>

namespace zel {

// A rectangle: in viewport units for Camera::rect, in pixels for Camera::pixelRect().
struct ViewRect {
    float x = 0, y = 0, width = 1, height = 1;
    bool operator==(const ViewRect&) const = default;
};

struct Ray {
    Vector3 origin{0.f};
    Vector3 direction{0, 0, 1};  // unit length
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Component {
public:
    ViewRect rect;  // normalised viewport; y from the bottom
    float fieldOfView = 60.f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    float depth = 0.f;  // draw order: lower first
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.2f, 0.3f, 0.45f, 1.f};
    bool orthographic = false;
    float orthographicSize = 5.f;  // half the view height in world units
    int cullingMask = -1;          // layers drawn, one bit per layer; -1 = all

    // Whether objects on `layer` (0..31) are drawn by this camera.
    bool drawsLayer(int layer) const {
        return layer >= 0 && layer < 32 && (static_cast<unsigned>(cullingMask) >> layer & 1u);
    }

    // The first enabled camera on an active object tagged "MainCamera" in the current world
    // (in the order cameras were enabled), or nullptr.
    static Camera* main();
    // Every enabled camera on an active object, by depth (ties: the order they were enabled).
    static std::vector<Camera*> allCameras();

    // The rect clipped to the screen, in pixels.
    ViewRect pixelRect() const;
    float pixelWidth() const { return pixelRect().width; }
    float pixelHeight() const { return pixelRect().height; }
    // Width / height of the pixel rect (1 when it is empty).
    float aspect() const;

    glm::mat4 worldToCameraMatrix() const;
    glm::mat4 cameraToWorldMatrix() const;
    glm::mat4 projectionMatrix() const;

    Vector3 ViewportToWorldPoint(const Vector3& v) const;
    Vector3 WorldToViewportPoint(const Vector3& p) const;
    Vector3 WorldToScreenPoint(const Vector3& p) const;
    Vector3 ScreenToWorldPoint(const Vector3& s) const;
    Vector3 ScreenToViewportPoint(const Vector3& s) const;
    Vector3 ViewportToScreenPoint(const Vector3& v) const;
    // From the near plane through the point, away from the camera.
    Ray ViewportPointToRay(const Vector3& v) const;
    Ray ScreenPointToRay(const Vector3& s) const;

    void onEnable() override;
    void onDisable() override;

private:
    // Clip planes and angles made usable (a zero or inverted setting would divide by zero).
    float nearPlane() const;
    float farPlane() const;
    float tanHalfFov() const;
    float orthoHalfHeight() const;
    // Camera-space point at viewport (x, y), distance z.
    Vector3 viewportToCamera(const Vector3& v) const;
};

template <>
struct FieldTraits<ViewRect> {
    static const char* name() { return "rect"; }
    static void read(ViewRect& v, const nlohmann::json& j, ReadContext&);
    static nlohmann::json write(const ViewRect& v, WriteContext&) { return {v.x, v.y, v.width, v.height}; }
    static void remap(ViewRect&, const RemapFn&) {}
};

template <>
struct FieldTraits<CameraClearFlags> {
    static const char* name() { return "clear flags"; }
    static void read(CameraClearFlags& v, const nlohmann::json& j, ReadContext&);
    static nlohmann::json write(const CameraClearFlags& v, WriteContext&);
    static void remap(CameraClearFlags&, const RemapFn&) {}
};

}  // namespace zel
