/*
 * Keeps local position, rotation and scale as the source of a transform's pose, and derives the
 * world matrix, rotation and scale from them through the parent chain. World-space setters convert
 * into the parent's space and store local values, so a child follows its parent without being
 * rewritten. Parent links also carry the active state: an object counts as active only if it and
 * its ancestors are. Changes to activity, layers and components are reported to the World after
 * the object's own state is updated.
 */
#include "platform/core/game_object.h"

#include "platform/core/world.h"
#include "platform/reflect/registry.h"

#include <algorithm>

namespace zel {

// ---- Transform ----

void Transform::recomputeWorld() const {
    // Translation x rotation x scale, written out: the same figures as the three matrices
    // multiplied, without two full 4 x 4 products on every recomputation.
    const glm::mat3 r = glm::mat3_cast(localRotation_);
    glm::mat4 local(1.f);
    // Scaling the rotation's columns gives rotation x scale, so scale acts along the object's own
    // axes before it is turned.
    local[0] = glm::vec4(r[0] * localScale_.x, 0.f);
    local[1] = glm::vec4(r[1] * localScale_.y, 0.f);
    local[2] = glm::vec4(r[2] * localScale_.z, 0.f);
    local[3] = glm::vec4(localPosition_, 1.f);
    Vector3 scale;
    if (parent_) {
        // The parent's world values are read directly below, so they must be brought up to date
        // first.
        parent_->refreshWorld();
        worldMatrix_ = parent_->worldMatrix_ * local;
        worldRotation_ = parent_->worldRotation_ * localRotation_;
        // World scale is a per-axis product that ignores rotation, so under a rotated, unevenly
        // scaled parent it can differ from the stretch held in the matrix.
        scale = parent_->worldScale_ * localScale_;
    } else {
        worldMatrix_ = local;
        worldRotation_ = localRotation_;
        scale = localScale_;
    }
    // The scale serial moves only when the scale's bits change, while the pose serial moves on
    // every recomputation.
    if (!sameBits(scale, worldScale_)) {
        worldScale_ = scale;
        ++scaleSerial_;
    }
    worldStale_ = false;
    // Zero is skipped on wrap-around, so no computed pose carries serial 0.
    if (++poseSerial_ == 0) poseSerial_ = 1;
}

const glm::mat4& Transform::worldToLocalMatrix() const {
    refreshWorld();
    if (!inverse_) inverse_ = std::make_unique<Inverse>();
    // The inverse is computed on demand and reused until the pose serial moves on; refreshing
    // first is what makes that comparison valid.
    if (inverse_->poseSerial != poseSerial_) {
        inverse_->matrix = glm::inverse(worldMatrix_);
        inverse_->poseSerial = poseSerial_;
    }
    return inverse_->matrix;
}

Vector3 Transform::position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::setPosition(const Vector3& p) { setLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

void Transform::setRotation(const Quaternion& q) {
    assignLocalRotation(glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q));
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
    return Vector3(localToWorldMatrix() * glm::vec4(p, 1.f));
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    return Vector3(worldToLocalMatrix() * glm::vec4(p, 1.f));
}

void Transform::Translate(const Vector3& delta, bool worldSpace) {
    // A local delta is turned by the world rotation but not scaled, so its length stays in world
    // units.
    setPosition(position() + (worldSpace ? delta : rotation() * delta));
}

void Transform::Rotate(const Vector3& e, bool worldSpace) {
    Quaternion q = quat::Euler(e);
    // Multiplying on the left turns about the world axes, on the right about the object's own.
    if (worldSpace) setRotation(q * rotation());
    else assignLocalRotation(glm::normalize(localRotation_ * q));
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float degrees) {
    Quaternion q = quat::AngleAxis(degrees, axis);
    // With point (1,0,0), an object at (3,0,0) and 180 degrees about y, the offset (2,0,0) becomes
    // (-2,0,0) and the object lands at (-1,0,0).
    setPosition(point + q * (position() - point));
    setRotation(q * rotation());
}

void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
    Vector3 d = target - position();
    // A target within about 1e-6 units gives no usable direction, so the rotation is kept.
    if (vec::SqrMagnitude(d) > 1e-12f) setRotation(quat::LookRotation(d, worldUp));
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // Runs before anything is modified, so a refused parent leaves the hierarchy intact. The
    // object itself is refused too.
    for (Transform* t = newParent; t; t = t->parent_) {
        if (t == this) throw std::logic_error("cannot parent an object under its own descendant");
    }
    // Activity and world pose must be captured while the old parent is still linked.
    bool wasActive = owner_.activeInHierarchy();
    Vector3 p = position();
    Quaternion r = rotation();
    Vector3 s = lossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    invalidateWorld();
    if (worldPositionStays) {
        setPosition(p);
        setRotation(r);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3(1.f);
        Vector3 local;
        // World scale 6 under a parent scale of 2 gives local 3. A zero parent axis cannot be
        // divided out, so the world value is stored as it is.
        for (int i = 0; i < 3; ++i) local[i] = ps[i] != 0.f ? s[i] / ps[i] : s[i];
        setLocalScale(local);
    }
    if (newParent) owner_.persistent_ = false;
    owner_.world().onActiveChanged(owner_, wasActive);
}

Transform* Transform::find(const std::string& path) const {
    size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (Transform* c : children_) {
        if (c->owner_.isDestroyed() || c->owner_.name() != head) continue;
        if (slash == std::string::npos) return c;
        // If the rest of the path fails here, the search goes on to later siblings of the same
        // name.
        if (Transform* deeper = c->find(path.substr(slash + 1))) return deeper;
    }
    return nullptr;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

int Transform::siblingIndex() const {
    if (!parent_) return 0;
    auto& sib = parent_->children_;
    return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::setSiblingIndex(int index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    // The index counts positions after removal: moving A to 1 in A, B, C gives B, A, C. Larger
    // values clamp to the end.
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, this);
}

bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_) {
        // A transform counts as a child of itself.
        if (t == &other) return true;
    }
    return false;
}

// ---- GameObject ----

GameObject::GameObject(World& world, std::string name) : world_(world), transform_(*this) {
    name_ = std::move(name);
}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent()) {
        if (!t->gameObject().active_) return false;
    }
    return true;
}

void GameObject::setLayer(int l) {
    if (l == layer_) return;
    layer_ = l;
    world_.layersChanged();
}

void GameObject::SetActive(bool value) {
    if (value == active_ || isDestroyed()) {
        // Neither case notifies the world, and a destroyed object keeps its flag.
        active_ = isDestroyed() ? active_ : value;
        return;
    }
    bool was = activeInHierarchy();
    active_ = value;
    world_.onActiveChanged(*this, was);
}

Component& GameObject::AddComponent(std::unique_ptr<Component> c) {
    Component& ref = *c;
    // The owner must be set before the world is told, because gameObject() dereferences it.
    ref.gameObject_ = this;
    components_.push_back(std::move(c));
    world_.onComponentAdded(*this, ref);
    return ref;
}

Component* GameObject::GetComponentByTypeName(const std::string& typeName) const {
    const TypeInfo* want = TypeRegistry::instance().find(typeName);
    for (auto& c : components_) {
        if (c->isDestroyed()) continue;
        // An unregistered name falls back to an exact comparison of type names.
        if (want ? want->isInstance(*c) : c->typeName() == typeName) return c.get();
    }
    return nullptr;
}

std::string GameObject::path() const {
    std::string p = name_;
    for (const Transform* t = transform_.parent(); t; t = t->parent()) p = t->gameObject().name() + "/" + p;
    return p;
}

void GameObject::forEachInHierarchy(const std::function<void(GameObject&)>& fn) {
    fn(*this);
    // Copy: the callback may reparent.
    auto kids = transform_.children();
    for (Transform* c : kids) c->gameObject().forEachInHierarchy(fn);
}

}  // namespace zel
