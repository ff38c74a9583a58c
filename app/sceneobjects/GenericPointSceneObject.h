// A handle that is a single 3D point stored by its owner (a control point, a slice anchor).
// Concrete handles usually derive from both classes and are their own target.
#pragma once
#include "sceneobjects/SceneObject.h"

namespace vrkui {

class GenericPointSceneObjectTarget {
public:
    virtual ~GenericPointSceneObjectTarget() = default;
    virtual Wml::Vector3f GetPointPosition() = 0;
    // Moves the point by v (relative) or to v (absolute).
    virtual void SetPointPosition(const Wml::Vector3f& v, bool relative) = 0;
};

// Picked when the ray passes the point in front of its origin at a distance below
// sqrt(kHitSquaredDistance); drawn as one GL point in the current colour and point size.
class GenericPointSceneObject : public SceneObject {
public:
    static constexpr float kHitSquaredDistance = 0.005f;

    // The target is not owned; null means the object is its own target (it must then derive
    // from GenericPointSceneObjectTarget).
    explicit GenericPointSceneObject(GenericPointSceneObjectTarget* target = nullptr);

    // Identity axes at the point.
    Wml::Frame3f GetFrame() override;
    void Translate(const Wml::Vector3f& v, bool relative) override;
    // "Translation3D" only.
    bool SupportsTool(const std::string& toolName) override;
    const char* GetTypeName() const override;
    // A hit (this object, t = ray parameter of the closest ray point) when that parameter is
    // positive and the point is closer than the threshold; activity does not matter.
    SceneObject* HitTest(const Wml::Ray3f& ray, float& t) override;
    void Render(bool highlighted) override;

    GenericPointSceneObjectTarget* GetTarget();

private:
    GenericPointSceneObjectTarget* m_target;
};

}  // namespace vrkui
