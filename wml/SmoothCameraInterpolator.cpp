/*
 * Records the camera's starting eye, target and orientation at construction and derives the end
 * orientation from the new eye and target. Each RunSlerpStep call advances t by 1/steps, moves eye
 * and target linearly, slerps between the two orientation quaternions, and applies the result to
 * the camera. With a null camera the interpolator starts finished, so RunSlerpStep returns before
 * it would reach the camera.
 */
#include "wml/SmoothCameraInterpolator.h"

#include "wml/ExtendedWmlCamera.h"
#include "wml/Matrix3.h"

namespace Wml {
namespace {

// Columns left, up, direction: a proper rotation because left = up x direction.
Quaternion<float> OrientationOf(const Vector3<float>& left, const Vector3<float>& up, const Vector3<float>& dir)
{
    return Quaternion<float>(Matrix3<float>(left, up, dir, true));
}

}  // namespace

SmoothCameraInterpolator::SmoothCameraInterpolator(ExtendedWmlCamera* camera, const Vector3<float>& eye,
                                                   const Vector3<float>& target, int steps)
    : m_camera(camera), m_endEye(eye), m_endTarget(target), m_steps(steps < 1 ? 1 : steps)
{
    if (!m_camera) {
        m_step = m_steps;
        return;
    }
    m_startEye = m_camera->GetEye();
    m_startTarget = m_camera->GetTarget();
    m_startRotation = OrientationOf(m_camera->GetLeft(), m_camera->GetUp(), m_camera->GetDirection());

    Vector3<float> dir = m_endTarget - m_endEye;
    // When the eye equals the target, Normalize returns 0, so the camera keeps its current
    // direction.
    if (dir.Normalize() == 0.0f) dir = m_camera->GetDirection();
    // Removes from the old up its component along the new direction, leaving the part
    // perpendicular to it.
    Vector3<float> up = m_camera->GetUp() - dir * dir.Dot(m_camera->GetUp());
    // This is zero when the new direction is parallel to the old up; looking straight up from
    // level then gives the old backward direction as the new up.
    if (up.Normalize() == 0.0f) {
        // Looking along the old up: keep the old direction's opposite as the new up.
        up = -m_camera->GetDirection();
        up -= dir * dir.Dot(up);
        if (up.Normalize() == 0.0f) up = m_camera->GetLeft().Cross(dir);
    }
    // up × dir gives left, matching the column order that OrientationOf expects.
    m_endRotation = OrientationOf(up.Cross(dir), up, dir);
}

bool SmoothCameraInterpolator::RunSlerpStep()
{
    if (m_step >= m_steps) return false;
    ++m_step;
    // With steps = 4, t takes the values 0.25, 0.5, 0.75 and 1, so the last step lands exactly on
    // the end values.
    const float t = float(m_step) / float(m_steps);
    const Matrix3<float> rot = Quaternion<float>::SlerpOf(t, m_startRotation, m_endRotation).ToRotationMatrix();
    const Vector3<float> eye = m_startEye * (1.0f - t) + m_endEye * t;
    const Vector3<float> target = m_startTarget * (1.0f - t) + m_endTarget * t;
    m_camera->SetTargetFrame(eye, rot.GetColumn(0), rot.GetColumn(1), target);
    return m_step < m_steps;
}

}  // namespace Wml
