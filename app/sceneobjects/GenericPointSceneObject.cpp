/*
 * Implements a point handle whose position is read from its target at every call, so the object
 * keeps no copy of it. GetTarget uses the stored target or else the object itself cast to the
 * target interface; with neither, the frame is the default one and moving, picking and drawing do
 * nothing.
 */
#include "sceneobjects/GenericPointSceneObject.h"

#include <GL/gl.h>

namespace vrkui {

GenericPointSceneObject::GenericPointSceneObject(GenericPointSceneObjectTarget* target) : m_target(target) {}

GenericPointSceneObjectTarget* GenericPointSceneObject::GetTarget()
{
    // dynamic_cast, not a stored this: the derived part is not built yet in the constructor.
    return m_target ? m_target : dynamic_cast<GenericPointSceneObjectTarget*>(this);
}

Wml::Frame3f GenericPointSceneObject::GetFrame()
{
    GenericPointSceneObjectTarget* target = GetTarget();
    return target ? Wml::Frame3f(target->GetPointPosition()) : Wml::Frame3f();
}

void GenericPointSceneObject::Translate(const Wml::Vector3f& v, bool relative)
{
    if (GenericPointSceneObjectTarget* target = GetTarget()) target->SetPointPosition(v, relative);
}

bool GenericPointSceneObject::SupportsTool(const std::string& toolName) { return toolName == "Translation3D"; }

const char* GenericPointSceneObject::GetTypeName() const { return "GenericPoint"; }

SceneObject* GenericPointSceneObject::HitTest(const Wml::Ray3f& ray, float& t)
{
    GenericPointSceneObjectTarget* target = GetTarget();
    if (!target) return nullptr;
    const Wml::Vector3f point = target->GetPointPosition();
    const float lengthSquared = ray.Direction.SquaredLength();
    // A zero-length direction would divide by zero below; such a ray picks nothing.
    if (lengthSquared <= 0.0f) return nullptr;
    // u is the ray parameter of the ray point closest to the point: origin 0, direction (2,0,0)
    // and point (4,0.05,0) give u = 8/4 = 2, closest point (4,0,0), squared distance 0.0025 <
    // 0.005, so t = 2.
    const float u = ray.Direction.Dot(point - ray.Origin) / lengthSquared;
    // Written as a negation so that a NaN u is refused along with points behind or at the origin.
    if (!(u > 0.0f)) return nullptr;
    if ((ray.PointAt(u) - point).SquaredLength() >= kHitSquaredDistance) return nullptr;
    t = u;
    return this;
}

void GenericPointSceneObject::Render(bool highlighted)
{
    GenericPointSceneObjectTarget* target = GetTarget();
    if (!target) return;
    const Wml::Vector3f point = target->GetPointPosition();
    glBegin(GL_POINTS);
    glVertex3f(point[0], point[1], point[2]);
    glEnd();
}

}  // namespace vrkui
