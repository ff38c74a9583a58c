/*
 * Picking and drawing of the handle shapes. Sphere picks by ray–sphere intersection, and Circle
 * picks by the squared distance between the ray's line and the ring. Circle keeps an orientation
 * matrix that takes Z onto its normal, with the ring's U, V and N equal to its columns. Drawing
 * translates to the centre, applies that rotation scaled by the radius and calls the shared unit
 * model; Chevron adds a turn about local Z.
 */
#include "tools/Shapes.h"

#include <GL/gl.h>

#include "tools/ShapeDisplayLists.h"
#include "wml/DistLine3.h"
#include "wml/Frame3.h"
#include "wml/IntrRay3Sphere3.h"

namespace vrkui {

namespace {

// Column-major 4x4 of a rotation (rows of m map model to world as m * v) and a uniform scale.
void MultRotationScale(const Wml::Matrix3<float>& m, float scale)
{
    // The scaled rotation columns fill the first three GL columns, because OpenGL reads the 16
    // floats column by column.
    const float g[16] = {m(0, 0) * scale, m(1, 0) * scale, m(2, 0) * scale, 0.0f,
                         m(0, 1) * scale, m(1, 1) * scale, m(2, 1) * scale, 0.0f,
                         m(0, 2) * scale, m(1, 2) * scale, m(2, 2) * scale, 0.0f,
                         0.0f, 0.0f, 0.0f, 1.0f};
    glMultMatrixf(g);
}

}  // namespace

bool Sphere::HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t) const
{
    int quantity = 0;
    float roots[2];
    if (!Wml::FindIntersection(ray, m_sphere, quantity, roots)) return false;
    point = ray.PointAt(roots[0]);
    // t is the projection of the hit offset onto the ray direction, as in Circle::HitTest, so
    // sphere and ring hits compare by t.
    t = ray.Direction.Dot(point - ray.Origin);
    return true;
}

void Sphere::Render(const Wml::ColorRGBA& colour) const
{
    glColor4fv(colour);
    glPushMatrix();
    glTranslatef(m_sphere.Center.X(), m_sphere.Center.Y(), m_sphere.Center.Z());
    glScalef(m_sphere.Radius, m_sphere.Radius, m_sphere.Radius);
    ShapeDisplayLists::Draw(UnitShape::Sphere);
    glPopMatrix();
}

Circle::Circle(const Wml::Vector3<float>& centre, const Wml::Vector3<float>& normal, float radius, float lineWidth)
    : m_circle(centre, Wml::Vector3<float>::UNIT_X, Wml::Vector3<float>::UNIT_Y, Wml::Vector3<float>::UNIT_Z, radius),
      m_lineWidth(lineWidth)
{
    SetNormal(normal);
}

void Circle::SetNormal(const Wml::Vector3<float>& normal)
{
    Wml::Vector3<float> n = normal;
    if (n.Normalize() == 0.0f) return;
    // Exactly -Z has no unique minimal rotation from +Z, so a half turn about X is used instead.
    const bool oppositeZ = n.Z() < 0.0f && n.X() * n.X() + n.Y() * n.Y() == 0.0f;
    m_orientation = oppositeZ ? Wml::Matrix3<float>(Wml::Vector3<float>::UNIT_X, Wml::Math<float>::PI)
                              : Wml::Frame3<float>::ComputeMinimalRotation(Wml::Vector3<float>::UNIT_Z, n);
    // The in-plane axes are the turned X and Y, so U x V = N exactly as drawn.
    m_circle.U = m_orientation.GetColumn(0);
    m_circle.V = m_orientation.GetColumn(1);
    m_circle.N = m_orientation.GetColumn(2);
}

bool Circle::HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t) const
{
    float lineParam = 0.0f;
    Wml::Vector3<float> closest;
    const float distance2 = Wml::SqrDistance(Wml::Line3<float>(ray.Origin, ray.Direction), m_circle, &lineParam, &closest);
    // The negated < also rejects a NaN distance.
    if (!(distance2 < kPickDistance * kPickDistance)) return false;
    const float along = ray.Direction.Dot(closest - ray.Origin);
    // The line–circle distance ignores where the ray starts, so a ring point behind or at the
    // origin is dropped here.
    if (!(along > 0.0f)) return false;
    point = closest;
    t = along;
    return true;
}

void Circle::Render(const Wml::ColorRGBA& colour) const
{
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glLineWidth(m_lineWidth);
    glColor4fv(colour);
    glPushMatrix();
    glTranslatef(m_circle.Center.X(), m_circle.Center.Y(), m_circle.Center.Z());
    MultRotationScale(m_orientation, m_circle.Radius);
    ShapeDisplayLists::Draw(UnitShape::Circle);
    glPopMatrix();
    glPopAttrib();
}

void Chevron::Render(const Wml::ColorRGBA& colour) const
{
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glLineWidth(m_lineWidth);
    glColor4fv(colour);
    glPushMatrix();
    glTranslatef(m_circle.Center.X(), m_circle.Center.Y(), m_circle.Center.Z());
    // The chevron's own angle turns it about local Z before the circle's orientation applies, so
    // it rotates within the ring's plane.
    MultRotationScale(m_orientation * Wml::Matrix3<float>(Wml::Vector3<float>::UNIT_Z, m_angle), m_circle.Radius);
    ShapeDisplayLists::Draw(UnitShape::Chevron);
    glPopMatrix();
    glPopAttrib();
}

}  // namespace vrkui
