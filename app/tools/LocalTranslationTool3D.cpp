/*
 * Translation tool. HitTest picks the nearest handle and remembers it. Each Drag step turns the
 * world pick ray into a point on that handle's axis line or view-facing plane, then moves the
 * target by the difference from the previous step's point. The begin step only records a point.
 */
#include "tools/LocalTranslationTool3D.h"

#include <GL/gl.h>
#include <cmath>

#include "sceneobjects/ITool3DTarget.h"

namespace vrkui {

namespace {
const Wml::ColorRGBA kGrey(0.2f, 0.2f, 0.2f, 1.0f);
const Wml::ColorRGBA kRed(1.0f, 0.0f, 0.0f, 1.0f);
const Wml::ColorRGBA kBlue(0.0f, 0.0f, 1.0f, 1.0f);
const Wml::ColorRGBA kAxisColours[3] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
}  // namespace

LocalTranslationTool3D::LocalTranslationTool3D()
    : ITool3D(kName),
      m_centreSphere(Wml::Vector3<float>::ZERO, kHandleRadius),
      m_facingCircle(Wml::Vector3<float>::ZERO, Wml::Vector3<float>::UNIT_Z, kHandleRadius, 2.0f)
{
    // Only the radius is set here. The centres follow the frame axes in UpdateFromTarget, which is
    // called next.
    for (int i = 0; i < 3; ++i) m_axisSpheres[i].SetRadius(kHandleRadius);
    UpdateFromTarget();
}

void LocalTranslationTool3D::UpdateFromTarget()
{
    ITool3D::UpdateFromTarget();
    for (int i = 0; i < 3; ++i) m_axisSpheres[i].SetCentre(m_frame.Axis(i) * kAxisLength);
}

void LocalTranslationTool3D::OnViewDirectionChanged() { m_facingCircle.SetNormal(m_towardViewer); }

void LocalTranslationTool3D::Render(const ToolViewport&)
{
    glPushAttrib(GL_ENABLE_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glPointSize(5.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_POINTS);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glEnd();
    glBegin(GL_LINES);
    for (int i = 0; i < 3; ++i) {
        const Wml::Vector3<float> end = m_frame.Axis(i) * kAxisLength;
        glColor4fv(kAxisColours[i]);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glVertex3f(end.X(), end.Y(), end.Z());
    }
    glEnd();
    m_facingCircle.Render(kGrey);
    // The picked axis sphere is red and the others are blue; the centre sphere is never drawn.
    for (int i = 0; i < 3; ++i) m_axisSpheres[i].Render(i == m_hitHandle ? kRed : kBlue);
    glPopAttrib();
}

bool LocalTranslationTool3D::HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t)
{
    int best = -1;
    float bestT = 0.0f;
    Wml::Vector3<float> bestPoint;
    auto consider = [&](const Sphere& sphere, int handle) {
        Wml::Vector3<float> p;
        float pt = 0.0f;
        if (sphere.HitTest(ray, p, pt) && (best < 0 || pt < bestT)) {
            best = handle;
            bestT = pt;
            bestPoint = p;
        }
    };
    for (int i = 0; i < 3; ++i) consider(m_axisSpheres[i], i);
    // The centre is tried last with a strict <, so an axis sphere at an equal t keeps the pick.
    consider(m_centreSphere, kCentreHandle);
    if (best < 0) return false;
    m_hitHandle = best;
    point = bestPoint;
    t = bestT;
    return true;
}

bool LocalTranslationTool3D::DragPoint(int handle, const Wml::Ray3<float>& ray, Wml::Vector3<float>& point) const
{
    const Wml::Vector3<float>& origin = m_frame.Origin();
    Wml::Vector3<float> d = ray.Direction;
    if (d.Normalize() == 0.0f) return false;
    if (handle == kCentreHandle) {
        // The plane through the origin facing the ray: the ray's point nearest the origin.
        point = ray.Origin + d * d.Dot(origin - ray.Origin);
        return true;
    }
    if (handle < 0 || handle > 2) return false;
    // Closest point of the axis line to the ray's line.
    const Wml::Vector3<float> a = m_frame.Axis(handle);
    const float b = a.Dot(d);
    const float denom = 1.0f - b * b;
    // denom is the squared sine between the axis and the ray; with kMinAxisSine 0.01, a ray within
    // about 0.57 degrees of the axis is rejected. The negated test also rejects NaN.
    if (!(denom > kMinAxisSine * kMinAxisSine)) return false;
    const Wml::Vector3<float> w = origin - ray.Origin;
    // Closest-point parameter along the axis for two lines with unit directions. For example, with
    // the origin at zero, a = (1,0,0) and a ray from (3,0,10) along (0,0,-1): b = 0, a·w = -3, s =
    // 3, so the point is (3,0,0).
    const float s = (b * d.Dot(w) - a.Dot(w)) / denom;
    if (!std::isfinite(s)) return false;
    point = origin + a * s;
    return true;
}

void LocalTranslationTool3D::Drag(const ToolRays& rays, ToolDragState& state, const ToolViewport&, bool begin)
{
    if (begin) m_haveLastPoint = false;
    Wml::Vector3<float> point;
    // A step without a drag point keeps m_lastPoint, so the next good step moves by the whole
    // difference since the last good one.
    if (!DragPoint(m_hitHandle, rays.scene, point)) return;
    if (m_haveLastPoint && m_target) {
        const Wml::Vector3<float> delta = point - m_lastPoint;
        // The delta is in world space, because DragPoint works on rays.scene; NotifyTargetsChanged
        // then rebuilds the frame copy and the axis spheres.
        m_target->Translate(delta, true);
        state.changedTarget = true;
        NotifyTargetsChanged();
    }
    m_lastPoint = point;
    m_haveLastPoint = true;
}

}  // namespace vrkui
