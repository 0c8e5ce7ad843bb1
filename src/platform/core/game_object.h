#pragma once
// Game objects: name, tag, active flag, a transform with parent and ordered children, and ordered
// components. "Active in hierarchy" = this object's flag and every ancestor's flag are set.
#include "platform/core/object.h"
#include "platform/math/math.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace zel {

class Component;
class GameObject;
class World;

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    GameObject& gameObject() const { return owner_; }

    // Local values, relative to the parent.
    const Vector3& localPosition() const { return localPosition_; }
    const Quaternion& localRotation() const { return localRotation_; }
    const Vector3& localScale() const { return localScale_; }
    void setLocalPosition(const Vector3& p) {
        if (sameBits(p, localPosition_)) return;
        localPosition_ = p;
        invalidateWorld();
    }
    void setLocalRotation(const Quaternion& q) { assignLocalRotation(glm::normalize(q)); }
    void setLocalScale(const Vector3& s) {
        if (sameBits(s, localScale_)) return;
        localScale_ = s;
        invalidateWorld();
    }
    Vector3 localEulerAngles() const { return quat::ToEuler(localRotation_); }
    void setLocalEulerAngles(const Vector3& e) { assignLocalRotation(quat::Euler(e)); }

    // World values.
    Vector3 position() const;
    Quaternion rotation() const {
        refreshWorld();
        return worldRotation_;
    }
    Vector3 lossyScale() const {
        refreshWorld();
        return worldScale_;
    }
    void setPosition(const Vector3& p);
    void setRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return quat::ToEuler(rotation()); }
    void setEulerAngles(const Vector3& e) { setRotation(quat::Euler(e)); }
    void setPositionAndRotation(const Vector3& p, const Quaternion& q) {
        setPosition(p);
        setRotation(q);
    }

    Vector3 forward() const { return rotation() * vec::forward; }
    Vector3 right() const { return rotation() * vec::right; }
    Vector3 up() const { return rotation() * vec::up; }

    // Changes whenever the world pose may have changed since it was last read: equal serials
    // mean the very same pose, so a caller that keeps one can skip work on an unmoved object.
    uint32_t poseSerial() const {
        refreshWorld();
        return poseSerial_;
    }
    // Changes whenever the world scale (lossyScale) changed: a moving object keeps its serial.
    uint32_t scaleSerial() const {
        refreshWorld();
        return scaleSerial_;
    }

    const glm::mat4& localToWorldMatrix() const {
        refreshWorld();
        return worldMatrix_;
    }
    // Kept until the pose changes: children placed by world pose ask for it every frame.
    const glm::mat4& worldToLocalMatrix() const;
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return glm::inverse(rotation()) * d; }

    void Translate(const Vector3& delta, bool worldSpace = false);
    void Rotate(const Vector3& eulerDegrees, bool worldSpace = false);
    void RotateAround(const Vector3& point, const Vector3& axis, float degrees);
    void LookAt(const Vector3& target, const Vector3& worldUp = vec::up);

    // Hierarchy.
    Transform* parent() const { return parent_; }
    // worldPositionStays keeps the world pose; otherwise the local values are kept.
    void setParent(Transform* newParent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* child(int i) const { return children_.at(static_cast<size_t>(i)); }
    const std::vector<Transform*>& children() const { return children_; }
    // Finds a descendant by name or by a "a/b/c" path relative to this transform (inactive ones too).
    Transform* find(const std::string& path) const;
    Transform* root();
    int siblingIndex() const;
    void setSiblingIndex(int index);
    bool isChildOf(const Transform& other) const;

private:
    // Unchanged to the bit (a signed zero counts as a change): nothing below needs marking.
    template <typename V>
    static bool sameBits(const V& a, const V& b) {
        return std::memcmp(&a, &b, sizeof(V)) == 0;
    }
    void assignLocalRotation(const Quaternion& q) {
        if (sameBits(q, localRotation_)) return;
        localRotation_ = q;
        invalidateWorld();
    }
    // The world pose is kept from one change to the next: a frame asks for it far more often
    // than anything moves. A stale pose implies stale poses below it, so marking stops at the
    // first node already marked.
    void invalidateWorld() {
        if (worldStale_) return;
        worldStale_ = true;
        for (Transform* c : children_) c->invalidateWorld();
    }
    void refreshWorld() const {
        if (worldStale_) recomputeWorld();
    }
    void recomputeWorld() const;

    GameObject& owner_;
    Vector3 localPosition_{0.f};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1.f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    mutable bool worldStale_ = true;
    mutable uint32_t poseSerial_ = 0;  // counts recomputations; 0 before the first
    mutable uint32_t scaleSerial_ = 0;  // counts changes of worldScale_
    mutable glm::mat4 worldMatrix_{1.f};
    mutable Quaternion worldRotation_{1, 0, 0, 0};
    mutable Vector3 worldScale_{1.f};
    struct Inverse {
        glm::mat4 matrix{1.f};
        uint32_t poseSerial = 0;  // the pose it was computed for (0: none yet)
    };
    mutable std::unique_ptr<Inverse> inverse_;  // made on first use
    friend class World;
};

class GameObject final : public Object {
public:
    explicit GameObject(World& world, std::string name = "GameObject");
    ~GameObject() override;

    World& world() const { return world_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(const std::string& t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void setLayer(int l);

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void SetActive(bool value);

    // Which loaded scene the object belongs to (0 = the survivors of scene loads).
    int scene() const { return scene_; }
    // A loaded template: never receives callbacks, is never found, and survives scene loads;
    // it exists to be copied.
    bool isTemplate() const { return template_; }
    // Whether lifecycle callbacks have begun for this object (false while a scene is being built).
    bool born() const { return born_; }

    // Components, in the order they were added.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <typename T, typename... Args>
    T& AddComponent(Args&&... args);
    Component& AddComponent(std::unique_ptr<Component> c);

    template <typename T>
    T* GetComponent() const;
    template <typename T>
    std::vector<T*> GetComponents() const;
    // Self first, then descendants in hierarchy order.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // Self first, then ancestors.
    template <typename T>
    T* GetComponentInParent(bool includeInactive = false) const;

    // Untyped look-up by registered type name (scene tools, tests, the report).
    Component* GetComponentByTypeName(const std::string& typeName) const;

    // "Parent/Child" path from the root, for error messages and reports.
    std::string path() const;

    // Visits self and every descendant, pre-order.
    void forEachInHierarchy(const std::function<void(GameObject&)>& fn);

private:
    template <typename T>
    void collectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;
    template <typename T>
    void collectBelow(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;  // this one known active

    World& world_;
    Transform transform_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_ = true;
    int scene_ = 0;
    bool persistent_ = false;
    bool born_ = true;
    bool template_ = false;
    std::vector<std::unique_ptr<Component>> components_;
    friend class World;
    friend class Transform;
};

}  // namespace zel

#include "platform/core/component.h"

namespace zel {

template <typename T, typename... Args>
T& GameObject::AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    c->callbacks_ = detail::callbackMask<T>();
    T& ref = *c;
    AddComponent(std::unique_ptr<Component>(std::move(c)));
    return ref;
}

namespace detail {
// The component as a T, or null. A type nothing derives from is recognised by its exact type,
// which is quicker than a cast through the class tree.
template <typename T>
T* componentAs(Component* c) {
    if constexpr (std::is_final_v<T>) {
        return typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
    } else {
        return dynamic_cast<T*>(c);
    }
}
}  // namespace detail

template <typename T>
T* GameObject::GetComponent() const {
    for (auto& c : components_) {
        if (c->isDestroyed()) continue;
        if (auto* t = detail::componentAs<T>(c.get())) return t;
    }
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_) {
        if (c->isDestroyed()) continue;
        if (auto* t = detail::componentAs<T>(c.get())) out.push_back(t);
    }
    return out;
}

template <typename T>
void GameObject::collectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
    if (!includeInactive && !activeInHierarchy()) return;
    collectBelow(out, includeInactive, firstOnly);
}

template <typename T>
void GameObject::collectBelow(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
    for (auto& c : components_) {
        if (c->isDestroyed()) continue;
        if (auto* t = detail::componentAs<T>(c.get())) {
            out.push_back(t);
            if (firstOnly) return;
        }
    }
    for (Transform* ch : transform_.children()) {
        const GameObject& g = ch->gameObject();
        if (!includeInactive && !g.active_) continue;  // under an active parent: active when set so
        g.collectBelow(out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

template <typename T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    collectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    collectInChildren(out, includeInactive, false);
    return out;
}

template <typename T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
    for (const Transform* t = &transform_; t; t = t->parent()) {
        const GameObject& go = t->gameObject();
        if (!includeInactive && !go.activeInHierarchy()) continue;
        if (T* c = go.GetComponent<T>()) return c;
    }
    return nullptr;
}

}  // namespace zel
