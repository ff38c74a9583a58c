/*
 * Implements the camera's view frame, frustum, OpenGL matrices, pick rays and navigation moves.
 * SetTargetFrame turns an eye, target and hint vectors into an orthonormal frame: direction, up,
 * and left = up x direction. The projection, view and pick-ray code read that frame together with
 * the frustum fields. Dolly and pan move the eye, or the eye and target, along the current axes.
 * Orbit turns the axes and then passes them back through SetTargetFrame, so the frame stays
 * orthonormal after repeated turns.
 */
#include "wml/ExtendedWmlCamera.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>

#include "wml/Matrix3.h"

namespace Wml {

ExtendedWmlCamera::ExtendedWmlCamera(int width, int height)
{
    SetViewPort(0, 0, width, height);
    // Aspect is taken from the size only when both sides are positive, so 800 by 600 gives 1.333;
    // an empty window keeps 1.
    if (width > 0 && height > 0) m_aspect = float(width) / float(height);
}

void ExtendedWmlCamera::SetTargetFrame(const Vector3<float>& eye, const Vector3<float>& left, const Vector3<float>& up,
                                       const Vector3<float>& target)
{
    Vector3<float> dir = target - eye;
    // A zero-length direction means the eye sits on the target; left x up then supplies it.
    if (dir.Normalize() == 0.0f) {
        dir = left.Cross(up);
        if (dir.Normalize() == 0.0f) return;  // nothing usable: keep the old frame
    }
    // up perpendicular to the direction; fall back to the old up, then any perpendicular.
    Vector3<float> u = up - dir * dir.Dot(up);
    // If up lies along the direction, the previous up is tried; failing that, any perpendicular is
    // used.
    if (u.Normalize() == 0.0f) {
        u = m_up - dir * dir.Dot(m_up);
        if (u.Normalize() == 0.0f) {
            // Crossing with a world axis not nearly parallel to dir always gives a nonzero vector.
            u = std::fabs(dir.X()) < 0.9f ? dir.Cross(Vector3<float>::UNIT_X) : dir.Cross(Vector3<float>::UNIT_Y);
            u.Normalize();
        }
    }
    m_eye = eye;
    m_target = target;
    m_direction = dir;
    m_up = u;
    // With dir = -Z and up = +Y this gives left = -X, the default frame.
    m_left = u.Cross(dir);
}

bool ExtendedWmlCamera::SetFrustum(float fovDegrees, float aspect, float nearPlane, float farPlane)
{
    // The conditions are written as negations so that NaN arguments fail too; a refused call
    // changes nothing.
    if (!(fovDegrees > 0.0f && fovDegrees < 180.0f) || !(aspect > 0.0f) || !(nearPlane > 0.0f) ||
        !(farPlane > nearPlane) || !std::isfinite(aspect) || !std::isfinite(farPlane))
        return false;
    m_fovDegrees = fovDegrees;
    m_aspect = aspect;
    m_near = nearPlane;
    m_far = farPlane;
    return true;
}

void ExtendedWmlCamera::SetViewPort(int x, int y, int width, int height)
{
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = std::max(width, 0);
    m_viewport[3] = std::max(height, 0);
}

void ExtendedWmlCamera::GetViewPort(int& x, int& y, int& width, int& height) const
{
    x = m_viewport[0];
    y = m_viewport[1];
    width = m_viewport[2];
    height = m_viewport[3];
}

float ExtendedWmlCamera::OrthoHalfHeight() const
{
    // This is the perspective frustum's half height at the target: distance 5 with 30 degrees
    // gives 5 * tan(15) = 1.34.
    return GetTargetDistance() * std::tan(0.5f * m_fovDegrees * Math<float>::DEG_TO_RAD);
}

void ExtendedWmlCamera::GetProjectionMatrix(float m[16]) const
{
    std::fill(m, m + 16, 0.0f);
    const float n = m_near, f = m_far;
    if (m_perspective) {
        const float cot = 1.0f / std::tan(0.5f * m_fovDegrees * Math<float>::DEG_TO_RAD);
        m[0] = cot / m_aspect;
        m[5] = cot;
        // Near maps to -1 and far to +1 in depth; with n = 0.1 and f = 100, m[10] = -1.002 and
        // m[14] = -0.2002.
        m[10] = (f + n) / (n - f);
        // Column-major order puts -z_eye into w here, which gives the perspective divide.
        m[11] = -1.0f;
        m[14] = 2.0f * f * n / (n - f);
    } else {
        // The floor keeps 1 / halfH finite when the eye is on the target.
        const float halfH = std::max(OrthoHalfHeight(), Math<float>::ZERO_TOLERANCE);
        const float halfW = halfH * m_aspect;
        m[0] = 1.0f / halfW;
        m[5] = 1.0f / halfH;
        m[10] = -2.0f / (f - n);
        m[14] = -(f + n) / (f - n);
        m[15] = 1.0f;
    }
}

void ExtendedWmlCamera::GetViewMatrix(float m[16]) const
{
    // The rows are right, up and back, and each translation is -axis . eye, so the eye maps to the
    // origin.
    const Vector3<float> r = -m_left, u = m_up, b = -m_direction;
    m[0] = r.X(); m[4] = r.Y(); m[8] = r.Z(); m[12] = -r.Dot(m_eye);
    m[1] = u.X(); m[5] = u.Y(); m[9] = u.Z(); m[13] = -u.Dot(m_eye);
    m[2] = b.X(); m[6] = b.Y(); m[10] = b.Z(); m[14] = -b.Dot(m_eye);
    m[3] = 0.0f; m[7] = 0.0f; m[11] = 0.0f; m[15] = 1.0f;
}

void ExtendedWmlCamera::GetFrameMatrix(float m[16]) const
{
    // World to camera frame, the rigid part of the view; its inverse takes directions given
    // in the camera frame (lights) to the world.
    GetViewMatrix(m);
}

Frame3<float> ExtendedWmlCamera::GetFrame() const
{
    return Frame3<float>(m_eye, -m_left, m_up, -m_direction);
}

void ExtendedWmlCamera::Update() const
{
    float m[16];
    glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    glMatrixMode(GL_PROJECTION);
    GetProjectionMatrix(m);
    glLoadMatrixf(m);
    glMatrixMode(GL_MODELVIEW);
    GetViewMatrix(m);
    glLoadMatrixf(m);
}

bool ExtendedWmlCamera::GetPickRay(int x, int y, int w, int h, Vector3<float>& origin, Vector3<float>& direction) const
{
    if (w <= 0 || h <= 0) return false;
    // Pixel x = 0 gives -1 and x = w gives +1; y is flipped because window rows count from the
    // top.
    const float ndcX = 2.0f * float(x) / float(w) - 1.0f;
    const float ndcY = 1.0f - 2.0f * float(y) / float(h);
    const Vector3<float> right = -m_left;
    if (m_perspective) {
        const float tanHalf = std::tan(0.5f * m_fovDegrees * Math<float>::DEG_TO_RAD);
        // This is the ray through the pixel on the plane one unit along the view; tanHalf * aspect
        // sets the horizontal extent.
        Vector3<float> d = m_direction + right * (ndcX * tanHalf * m_aspect) + m_up * (ndcY * tanHalf);
        d.Normalize();
        origin = m_eye;
        direction = d;
    } else {
        const float halfH = OrthoHalfHeight();
        // Orthographic rays are parallel and start on the eye's plane, offset by the half extents
        // at the target.
        origin = m_eye + right * (ndcX * halfH * m_aspect) + m_up * (ndcY * halfH);
        direction = m_direction;
    }
    return true;
}

void ExtendedWmlCamera::DollyZoom(float amount)
{
    if (!std::isfinite(amount)) return;
    const float distance = GetTargetDistance();
    // An amount of 1 gives distance * 0.905 and -1 gives * 1.105, and the two multiply to 1.
    float wanted = distance * std::exp(-DOLLY_RATE * amount);
    // Never through the target, and never so far that the scene leaves the far plane.
    wanted = std::clamp(wanted, MIN_DISTANCE, std::max(MIN_DISTANCE, 0.9f * m_far));
    // Only the eye moves; the target and direction stay fixed.
    m_eye = m_target - m_direction * wanted;
}

void ExtendedWmlCamera::PanLateral(float amount)
{
    if (!std::isfinite(amount)) return;
    // At distance 5 an amount of 1 moves both points 0.5 along left, so the view direction is
    // unchanged.
    const Vector3<float> offset = m_left * (amount * PAN_RATE * GetTargetDistance());
    m_eye += offset;
    m_target += offset;
}

void ExtendedWmlCamera::PanVertical(float amount)
{
    if (!std::isfinite(amount)) return;
    const Vector3<float> offset = m_up * (amount * PAN_RATE * GetTargetDistance());
    m_eye += offset;
    m_target += offset;
}

void ExtendedWmlCamera::Orbit(const Vector3<float>& axis, float angle)
{
    if (!std::isfinite(angle) || angle == 0.0f) return;
    const Matrix3<float> rot(axis, angle);
    const Vector3<float> back = m_eye - m_target;
    // The eye is turned about the target by rotating the target-to-eye offset.
    const Vector3<float> eye = m_target + rot * back;
    const Vector3<float> up = rot * m_up;
    const Vector3<float> left = rot * m_left;
    // The frame is rebuilt through SetTargetFrame rather than assigned, so rounding in the rotated
    // axes does not pile up.
    SetTargetFrame(eye, left, up, m_target);
}

// An amount of 1 turns by 0.3 radians.
void ExtendedWmlCamera::OrbitLateral(float amount) { Orbit(m_up, amount * ORBIT_RATE); }

void ExtendedWmlCamera::OrbitVertical(float amount) { Orbit(m_left, amount * ORBIT_RATE); }

}  // namespace Wml
