#include "tools/LocalRotationTool3D.h"

#include <GL/gl.h>
#include <cmath>

#include "sceneobjects/ITool3DTarget.h"
#include "wml/IntrRay3Sphere3.h"

namespace vrkui {

namespace {
const Wml::ColorRGBA kGrey(0.2f, 0.2f, 0.2f, 1.0f);
const Wml::ColorRGBA kBlack(0.0f, 0.0f, 0.0f, 1.0f);
// Around X blue, around Y red, around Z dark green.
const Wml::ColorRGBA kRingColours[3] = {{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.5f, 0.0f, 1.0f}};
// A ring point this close to the ring's axis (relative to the radius) has no angle.
constexpr float kPoleTolerance = 1e-3f;
// Directions whose cross product is this small (relative) count as parallel.
constexpr float kParallelTolerance = 1e-5f;
}  // namespace

LocalRotationTool3D::LocalRotationTool3D()
    : ITool3D(kName),
      m_occluder(Wml::Vector3<float>::ZERO, kRadius),
      m_facingCircle(Wml::Vector3<float>::ZERO, Wml::Vector3<float>::UNIT_Z, kRadius, 2.0f)
{
    for (int i = 0; i < 3; ++i) m_axisCircles[i] = Circle(Wml::Vector3<float>::ZERO, Wml::Vector3<float>::UNIT_Z, kRadius, 2.0f);
    UpdateFromTarget();
}

void LocalRotationTool3D::UpdateFromTarget()
{
    ITool3D::UpdateFromTarget();
    for (int i = 0; i < 3; ++i) m_axisCircles[i].SetNormal(m_frame.Axis(i));
}

void LocalRotationTool3D::OnViewDirectionChanged() { m_facingCircle.SetNormal(m_towardViewer); }

void LocalRotationTool3D::Render(const ToolViewport&)
{
    glPushAttrib(GL_ENABLE_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT |
                 GL_POLYGON_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glPointSize(5.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_POINTS);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glEnd();
    // The sphere goes into the depth buffer only, slightly behind its true depth, so it hides
    // the far halves of the rings but never the near halves.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 0.0f);
    m_occluder.Render(kBlack);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    m_facingCircle.Render(kGrey);
    if (depthTest) glEnable(GL_DEPTH_TEST);
    for (int i = 0; i < 3; ++i) m_axisCircles[i].Render(i == m_hitHandle ? kBlack : kRingColours[i]);
    glPopAttrib();
}

bool LocalRotationTool3D::HitTest(const Wml::Ray3<float>& ray, Wml::Vector3<float>& point, float& t)
{
    int best = -1;
    float bestT = 0.0f;
    Wml::Vector3<float> bestPoint;
    for (int i = 0; i < 3; ++i) {
        Wml::Vector3<float> p;
        float pt = 0.0f;
        if (m_axisCircles[i].HitTest(ray, p, pt) && (best < 0 || pt < bestT)) {
            best = i;
            bestT = pt;
            bestPoint = p;
        }
    }
    Wml::Vector3<float> p;
    float pt = 0.0f;
    if (m_facingCircle.HitTest(ray, p, pt) && (best < 0 || pt < bestT - kFacingPreference)) {
        best = kFacingHandle;
        bestT = pt;
        bestPoint = p;
    }
    if (best < 0) return false;
    m_hitHandle = best;
    point = bestPoint;
    t = bestT;
    return true;
}

Wml::Vector3<float> LocalRotationTool3D::SpherePoint(const Wml::Ray3<float>& ray) const
{
    int quantity = 0;
    float roots[2];
    if (Wml::FindIntersection(ray, m_occluder.GetSphere(), quantity, roots)) return ray.PointAt(roots[0]);
    // Missed: the sphere point nearest the ray's line (the line passes outside the sphere,
    // so its point nearest the centre is not the centre).
    Wml::Vector3<float> d = ray.Direction;
    d.Normalize();
    Wml::Vector3<float> nearest = ray.Origin - d * d.Dot(ray.Origin);
    nearest.Normalize();
    return nearest * kRadius;
}

bool LocalRotationTool3D::RingPoint(int axis, const Wml::Vector3<float>& onSphere, Wml::Vector3<float>& point) const
{
    const Wml::Vector3<float> f = m_frame.ToLocalVector(onSphere);
    // In-plane coordinates (u, v) of ring `axis`: X ring (y, z), Y ring (z, x), Z ring (x, y).
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    if (std::hypot(f[u], f[v]) < kPoleTolerance * kRadius) return false;
    const float angle = std::atan2(f[v], f[u]);
    Wml::Vector3<float> ring = Wml::Vector3<float>::ZERO;
    ring[u] = kRadius * std::cos(angle);
    ring[v] = kRadius * std::sin(angle);
    point = m_frame.ToWorldVector(ring);
    return true;
}

void LocalRotationTool3D::TurnTarget(const Wml::Vector3<float>& axis, float angle, ToolDragState& state)
{
    if (!m_target || !std::isfinite(angle) || std::fabs(angle) < kMinStepAngle) return;
    m_target->Rotate(Wml::Matrix3<float>(axis, angle));
    state.changedTarget = true;
    NotifyTargetsChanged();
}

void LocalRotationTool3D::Drag(const ToolRays& rays, ToolDragState& state, const ToolViewport&, bool begin)
{
    if (begin) m_haveLastPoint = false;
    const Wml::Ray3<float>& ray = rays.local;
    Wml::Vector3<float> point;
    if (m_hitHandle >= 0 && m_hitHandle < 3) {
        if (!RingPoint(m_hitHandle, SpherePoint(ray), point)) return;
        if (m_haveLastPoint) {
            // Signed turn about the ring's own axis: well defined for any two ring points.
            const Wml::Vector3<float> axis = m_frame.Axis(m_hitHandle);
            TurnTarget(axis, std::atan2(m_lastPoint.Cross(point).Dot(axis), m_lastPoint.Dot(point)), state);
        }
    } else {
        int quantity = 0;
        float roots[2];
        if (Wml::FindIntersection(ray, m_occluder.GetSphere(), quantity, roots)) {
            point = ray.PointAt(roots[0]);
        } else {
            // The plane through the centre facing the ray.
            Wml::Vector3<float> d = ray.Direction;
            if (d.Normalize() == 0.0f) return;
            point = ray.Origin - d * d.Dot(ray.Origin);
        }
        if (m_haveLastPoint) {
            Wml::Vector3<float> axis = m_lastPoint.Cross(point);
            const float sine = axis.Normalize();
            const float cosine = m_lastPoint.Dot(point);
            if (sine <= kParallelTolerance * m_lastPoint.Length() * point.Length()) {
                // (Nearly) opposite directions have no one turn between them: wait for the
                // next step. Equal ones need no turn.
                if (cosine < 0.0f) return;
            } else {
                TurnTarget(axis, std::atan2(sine, cosine), state);
            }
        }
    }
    m_lastPoint = point;
    m_haveLastPoint = true;
}

}  // namespace vrkui
